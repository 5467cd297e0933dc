#!/usr/bin/env bash
# The stress run: many generated screens with random switches, converted by
# parallel processes into one folder; every output must be the reference
# conversion byte for byte (or empty after a failure), every exit status
# right, nothing missing and nothing extra.
#
#   tests/stress.sh <tavo> <stress_cases> [count] [seed]
set -euo pipefail
tavo=$(realpath "$1")
generate=$(realpath "$2")
count=${3:-10000}
seed=${4:-$RANDOM}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "stress: $count cases, seed $seed"
"$generate" . "$count" "$seed"
mkdir out

# Each job prints its exit status and its arguments, as the cases file has them.
export tavo
cut -d' ' -f2- cases |
    xargs -P "$(nproc)" -L 1 bash -c '"$tavo" "$@" >/dev/null; echo "$? $*"' job |
    sort >statuses

status=0
if ! diff <(sort cases) statuses >status.diff; then
    echo "stress: wrong exit status:"; head -20 status.diff; status=1
fi
if ! diff -rq expected out >out.diff; then
    echo "stress: outputs differ from the reference:"
    head -20 out.diff
    # Where and how, for the first few that differ.
    sed -n 's/^Files expected\/\(.*\) and out\/.* differ$/\1/p' out.diff | head -5 |
        while read -r name; do "$generate" compare "expected/$name" "out/$name" || true; done
    status=1
fi
converted=$(grep -c '^0 ' cases || true)
echo "stress: $(wc -l <statuses) runs, $converted converted, $((count - converted)) failing as they must; outputs $(ls out | wc -l)"
exit $status
