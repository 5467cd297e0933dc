# Cross build for 64-bit ARM Linux (aarch64, arm64) with Debian's
# g++-aarch64-linux-gnu; run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tavo_linux_triplet aarch64-linux-gnu)
set(tavo_linux_debian_architecture arm64)
set(tavo_linux_multiarch aarch64-linux-gnu)
set(tavo_linux_emulator qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
