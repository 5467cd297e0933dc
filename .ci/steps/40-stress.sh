#!/usr/bin/env bash
# The stress run: 10,000 generated screens with random switches, converted
# in parallel and each compared with the reference conversion. (The fault
# tests, tests/fault_test.cpp, are part of the suite of the steps before.)
set -euo pipefail
source .ci/lib/packages.sh
bash .ci/need $suite_packages
cmake --preset default
cmake --build --preset default --target tavo stress_cases
bash tests/stress.sh build/default/tavo build/default/tests/stress_cases 10000
