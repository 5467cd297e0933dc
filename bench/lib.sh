# shellcheck shell=bash disable=SC2034 # pin, results and misses are the callers'
# What the benchmark scripts share; sourced by each of them (bash), after
# `set -euo pipefail`.
#
#   pin          the command that pins a run to one core (the last), or
#                nothing where taskset cannot
#   ratio A B    A / B to three places
#   median       the median of the numbers on standard input (the mean of
#                the middle two when there are an even number)
#   check WHAT VALUE LIMIT [min]
#                VALUE must be at most LIMIT (at least, with min); a line
#                now and a line of the summary, a miss counted
#   figure WHAT VALUE
#                a figure, not a target: a line now and one of the summary
#   summary      the summary; exits 1 when a target was missed
#
# RESULT_WIDTH (62) is the width of a summary line's name; a script may
# set it after sourcing this.

pin=()
core=$(($(nproc) - 1))
if command -v taskset >/dev/null && taskset -c "$core" true 2>/dev/null; then
    pin=(taskset -c "$core")
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

misses=0
results=()
RESULT_WIDTH=62

check() {
    local what=$1 value=$2 limit=$3 sense=${4:-max} verdict=met bound="<= $3"
    [ "$sense" = min ] && bound=">= $3"
    awk -v v="$value" -v l="$limit" -v s="$sense" 'BEGIN { exit !(s == "max" ? v <= l : v >= l) }' ||
        { verdict=MISSED; misses=$((misses + 1)); }
    results+=("$(printf '%-*s %10s   target %-10s %s' "$RESULT_WIDTH" "$what" "$value" "$bound" "$verdict")")
    printf '  %s: %s (target %s) %s\n' "$what" "$value" "$bound" "$verdict"
}

figure() {
    results+=("$(printf '%-*s %10s   a figure' "$RESULT_WIDTH" "$1" "$2")")
    printf '  %s: %s\n' "$1" "$2"
}

summary() {
    echo "Summary"
    printf '%s\n' "${results[@]}"
    if ((misses)); then
        echo "$misses target(s) missed"
        exit 1
    fi
    echo "every target met"
}
