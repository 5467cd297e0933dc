#!/usr/bin/env bash
# The Linux suite, unit and end-to-end, under g++ and under clang, warnings
# as errors (the presets turn them on); and a user's plain build, which
# must not have them.
set -euo pipefail
bash .ci/need cmake ninja-build g++ clang libgtest-dev libstb-dev strace pkg-config libfuse3-dev fuse3
cmake --workflow --preset test
cmake --workflow --preset clang

cmake -S . -B build/plain -G Ninja -DTAVO_TESTS=OFF >/dev/null
if grep -q -- '-Werror' build/plain/build.ninja; then
    echo "10-linux: a plain build treats warnings as errors" >&2
    exit 1
fi
echo "plain build: warnings, not errors"
