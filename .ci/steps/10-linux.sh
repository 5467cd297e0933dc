#!/usr/bin/env bash
# The Linux suite, unit and end-to-end, under g++ and under clang.
set -euo pipefail
bash .ci/need cmake ninja-build g++ clang libgtest-dev libstb-dev strace
cmake --workflow --preset test
cmake --workflow --preset clang
