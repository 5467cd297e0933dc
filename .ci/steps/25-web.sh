#!/usr/bin/env bash
# The browser page on this machine: its rules under `node --test`, the
# release program, the web preset's build and the page's test in headless
# Chromium against that program (.ci/lib/web.sh, which installs what it
# needs). The fresh systems of 90-fresh run the same script again, to prove
# that the packages it names are all it needs.
set -euo pipefail
bash .ci/lib/web.sh
