# Cross build for IBM Z Linux (s390x), the big-endian target, with Debian's
# g++-s390x-linux-gnu; run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(tavo_linux_triplet s390x-linux-gnu)
set(tavo_linux_debian_architecture s390x)
set(tavo_linux_multiarch s390x-linux-gnu)
set(tavo_linux_emulator qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
