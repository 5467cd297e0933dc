# Cross build for 32-bit ARM Linux (armhf: ARMv7, hardware floating point,
# as on a Raspberry Pi running a 32-bit system) with Debian's
# g++-arm-linux-gnueabihf; run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(tavo_linux_triplet arm-linux-gnueabihf)
set(tavo_linux_debian_architecture armhf)
set(tavo_linux_multiarch arm-linux-gnueabihf)
set(tavo_linux_emulator qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
