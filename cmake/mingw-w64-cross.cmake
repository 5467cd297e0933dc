# What the Windows cross builds share; mingw-w64-x86_64.cmake and
# mingw-w64-i686.cmake name the target and its Wine, then include this.
#
# The -posix compilers are used: the default win32-thread variant has no
# std::thread or std::mutex, which GoogleTest needs. Everything is linked
# statically, so the executables import only system DLLs (otherwise they look
# for libstdc++ and libgcc DLLs that a Windows machine does not have, and under
# Wine exit with status 53 and no message).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${tavo_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tavo_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${tavo_mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${tavo_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The tests run the .exe files through Wine, unless told otherwise.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(TAVO_WINE NAMES ${tavo_mingw_wine})
    if(TAVO_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVO_WINE})
    endif()
endif()
