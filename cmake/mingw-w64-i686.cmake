# Cross build for 32-bit Windows with MinGW-w64 on Debian
# (g++-mingw-w64-i686-posix); the tests run under 32-bit Wine (Debian's
# wine32:i386, whose loader is the one `wine` starts when it is there).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(tavo_mingw_triplet i686-w64-mingw32)
set(tavo_mingw_wine wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)
