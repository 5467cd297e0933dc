#!/usr/bin/env bash
# Speed, as instruction counts: the whole run against the floor program and
# the conversion against the per-pixel reference. Counts do not depend on
# how busy the machine is, so a regression fails here; the timed figures
# come from a full `bench/run.sh`.
set -euo pipefail
source .ci/lib/packages.sh
bash .ci/need $build_packages libbenchmark-dev valgrind hyperfine
bash bench/run.sh --counts
