#!/usr/bin/env bash
# The Linux suite, unit and end-to-end, under each compiler, warnings as
# errors (the presets turn them on), the legs side by side: this system's
# g++, and the oldest the project supports, g++ 11 and clang 13 (Debian 12
# has both). This system's clang builds and runs the suite in 20-asan, the
# newest g++ and clang in 90-fresh (Debian 13's). Then a user's plain
# build, which must not treat warnings as errors.
set -euo pipefail
source .ci/lib/packages.sh
bash .ci/need $suite_packages g++-11 clang-13 strace pkg-config libfuse3-dev fuse3 zip xfsprogs btrfs-progs bindfs

leg() {
    if [ "$1" = g++ ]; then
        cmake --workflow --preset test
    else
        cmake --workflow --preset "$1"
    fi
}
source .ci/lib/legs.sh
run_legs leg g++ gcc-11 clang-13

cmake -S . -B build/plain -G Ninja -DTAVO_TESTS=OFF >/dev/null
if grep -q -- '-Werror' build/plain/build.ninja; then
    echo "10-linux: a plain build treats warnings as errors" >&2
    exit 1
fi
echo "plain build: warnings, not errors"
