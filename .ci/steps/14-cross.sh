#!/usr/bin/env bash
# The whole suite, unit and end-to-end, cross-built for the other Linux
# targets, each through its preset and the legs side by side: 32-bit x86
# (i686, run natively), 32-bit and 64-bit ARM (armhf, aarch64) and
# big-endian s390x, run under qemu-user. The 32-bit legs also show that the
# POSIX layer calls the 64-bit file functions. tavo-screens is built and
# tested beside tavo in every leg.
set -euo pipefail
bash .ci/need cmake ninja-build googletest libstb-dev opense-basic \
    g++-i686-linux-gnu g++-arm-linux-gnueabihf g++-aarch64-linux-gnu g++-s390x-linux-gnu
# qemu-user alone, without the binfmt_misc handlers it recommends: those
# would change how this machine starts every foreign program. The tests
# name the emulator themselves.
bash .ci/need --no-recommends qemu-user

# zlib for each target, for tavo-screens, unpacked rather than installed
# (tools/cross-zlib.sh says why). apt fetches each architecture's package
# once it knows the architecture, which is added to dpkg when missing and
# then stays (.ci/run says why).
architectures=(i386 armhf arm64 s390x)
added=0
for architecture in "${architectures[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
        echo "adding the $architecture architecture, for zlib1g-dev:$architecture"
        dpkg --add-architecture "$architecture"
        added=1
    fi
done
((added)) && apt-get update -qq -o DPkg::Lock::Timeout=900
tools/cross-zlib.sh "${architectures[@]}"

leg() { cmake --workflow --preset "$1"; }
source .ci/lib/legs.sh
run_legs leg linux-i686 linux-armhf linux-aarch64 linux-s390x

# 64-bit file offsets on the 32-bit targets: the calls that take or give a
# size or an offset are the ...64 ones, never the 32-bit forms.
for target in i686:i686-linux-gnu armhf:arm-linux-gnueabihf; do
    object=build/linux-${target%%:*}/CMakeFiles/tavo_platform.dir/platform/posix.cpp.o
    calls=$("${target#*:}-nm" -u "$object" | awk '{ print $2 }')
    short=$(grep -xE '(open|fstat|stat|lstat|ftruncate|truncate|lseek|pread|pwrite|fcntl)' <<<"$calls" || true)
    if [ -n "$short" ]; then
        echo "linux-${target%%:*}: platform/posix.cpp calls 32-bit file functions: $(echo $short)" >&2
        exit 1
    fi
    echo "linux-${target%%:*}: file calls $(grep -E '64$' <<<"$calls" | tr '\n' ' ')"
done
