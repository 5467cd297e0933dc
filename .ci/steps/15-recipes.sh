#!/usr/bin/env bash
# The README's commands as a user runs them: its build command, exactly as
# it stands there, in this tree; then the recipe tests (tests/recipes) with
# every tool they use installed, so that none of them is skipped.
set -euo pipefail
source .ci/lib/packages.sh
bash .ci/need $suite_packages dash zsh lowdown imagemagick fuse-emulator-utils bash-completion man-db

# The build command: it converts the test card beside itself.
TAVO_SOURCE=$PWD
. tests/recipes/lib.sh
script=$(mktemp)
trap 'rm -f "$script" examples/testcard.scr.bmp' EXIT
readme_block recipe build >"$script"
rm -f examples/testcard.scr.bmp
bash "$script" >/dev/null
[ "$(head -c 2 examples/testcard.scr.bmp)" = BM ] && [ "$(wc -c <examples/testcard.scr.bmp)" -eq 24694 ] ||
    fail "the README's build command wrote no 24,694-byte BMP of the test card"
echo "ok: the README's build command"

cmake --preset default >/dev/null
cmake --build --preset default
TAVO_RECIPES_REQUIRE_TOOLS=1 ctest --preset default -L recipes
