# Cross build for 64-bit Windows with MinGW-w64 on Debian
# (g++-mingw-w64-x86-64-posix); the tests run under 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tavo_mingw_triplet x86_64-w64-mingw32)
set(tavo_mingw_wine wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-cross.cmake)
