# What the Linux cross builds share; each target's file (linux-i686.cmake,
# linux-armhf.cmake, linux-aarch64.cmake, linux-s390x.cmake) names its
# processor, compiler triplet and emulator, then includes this.
#
# Each names its Debian architecture and multiarch folder too, for zlib.
#
# The compilers are Debian's g++-<triplet> packages. Everything is linked
# statically, so that the programs and the tests run without the target's
# loader and libraries: natively where the machine can (i686 on x86-64),
# otherwise under qemu-user, which CTest puts in front of each test and the
# tests in front of each tavo they start (CMAKE_CROSSCOMPILING_EMULATOR).
# GoogleTest is built for the target from Debian's sources (tests/).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${tavo_linux_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${tavo_linux_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${tavo_linux_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# zlib, for tavo-screens: Debian's zlib1g-dev of the target's architecture,
# unpacked (not installed) into build/cross-zlib/<architecture> by
# tools/cross-zlib.sh, so that the target's headers are its own and not
# this machine's /usr/include, where an installed one would put them.
set(tavo_cross_zlib ${CMAKE_CURRENT_LIST_DIR}/../build/cross-zlib/${tavo_linux_debian_architecture}/usr)
set(ZLIB_INCLUDE_DIR ${tavo_cross_zlib}/include CACHE PATH "zlib's headers for the target")
set(ZLIB_LIBRARY ${tavo_cross_zlib}/lib/${tavo_linux_multiarch}/libz.a CACHE FILEPATH "zlib for the target")

# The emulator, unless told otherwise or not needed.
if(tavo_linux_emulator AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(TAVO_QEMU NAMES ${tavo_linux_emulator})
    if(TAVO_QEMU)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVO_QEMU})
    endif()
endif()
