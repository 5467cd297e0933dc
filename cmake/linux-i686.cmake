# Cross build for 32-bit x86 Linux (i686) with Debian's g++-i686-linux-gnu.
# An x86-64 machine runs the result itself: no emulator.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(tavo_linux_triplet i686-linux-gnu)
set(tavo_linux_debian_architecture i386)
set(tavo_linux_multiarch i386-linux-gnu)
set(tavo_linux_emulator "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
