#!/usr/bin/env bash
# The README's pictures and the sample screen are what the program and the
# sample generator make now: tools/make-pictures.sh --check.
set -euo pipefail
bash .ci/need cmake ninja-build g++ zlib1g-dev imagemagick
tools/make-pictures.sh --check
