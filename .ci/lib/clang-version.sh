#!/usr/bin/env bash
# Prints the major version of the clang on the path (14 on Debian 12, 19 on
# Debian 13), for a step that needs the llvm tools made for it:
#   bash .ci/need clang && v=$(bash .ci/lib/clang-version.sh)
#   bash .ci/need "llvm-$v" "libclang-rt-$v-dev"
set -euo pipefail
version=$(clang --version | sed -n '1s/.*clang version \([0-9][0-9]*\)\..*/\1/p')
[ -n "$version" ] || { echo "no clang version in: $(clang --version | head -1)" >&2; exit 1; }
echo "$version"
