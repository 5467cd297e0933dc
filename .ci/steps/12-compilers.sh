#!/usr/bin/env bash
# The Linux suite, unit and end-to-end, under the oldest compilers the
# project supports, g++ 11 and clang 13 (Debian 12 has both), the two legs
# side by side. g++ 11 has no __builtin_shufflevector: its leg runs the
# plain form of the conversion on x86-64.
set -euo pipefail
bash .ci/need cmake ninja-build g++-11 clang-13 libgtest-dev libstb-dev

leg() {
    local compiler=$1 build=build/compiler-$1
    cmake --preset default -B "$build" -DCMAKE_CXX_COMPILER="$compiler" &&
        cmake --build "$build" &&
        ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 300
}
source .ci/lib/legs.sh
run_legs leg g++-11 clang++-13
