#!/usr/bin/env bash
# Speed, as instruction counts: the whole run against the floor program and
# the conversion against the per-pixel reference. Counts do not depend on
# how busy the machine is, so a regression fails here; the timed figures
# come from a full `bench/run.sh`.
set -euo pipefail
bash .ci/need cmake ninja-build g++ zlib1g-dev libbenchmark-dev valgrind hyperfine
bash bench/run.sh --counts
