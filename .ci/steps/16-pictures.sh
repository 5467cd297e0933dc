#!/usr/bin/env bash
# The README's pictures and the sample screen are what the program and the
# sample generator make now: tools/make-pictures.sh --check.
set -euo pipefail
source .ci/lib/packages.sh
bash .ci/need $build_packages imagemagick
tools/make-pictures.sh --check
