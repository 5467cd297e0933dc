#!/usr/bin/env bash
# tavo-screens over a folder of tapes that each need an emulated load
# (bench/make_load_tapes.cpp), on 1, 2, 4 and all the processors it may
# use (taskset, processors 0 to n - 1: the run counts those its affinity
# allows): the
# wall time and the CPU time (user and system) of each run, the median of
# RUNS runs, and the speed-up of the wall time against one processor. Every
# run's lines and BMPs are compared with the first's: the same, or the
# benchmark fails.
#
#   bench/load.sh [ROM]
#
# Knobs: TAPES (200), RUNS (3). ROM: Debian's opense.rom by default.
set -euo pipefail
cd "$(dirname "$0")/.."

TAPES=${TAPES:-200}
RUNS=${RUNS:-3}
rom=${1:-/usr/share/spectrum-roms/opense.rom}

cmake --preset bench >/dev/null
cmake --build --preset bench --target tavo-screens tavo_make_load_tapes >/dev/null

build=$PWD/build/bench
work=$(mktemp -d "$build/load.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/tapes"
"$build/bench/tavo_make_load_tapes" "$work/tapes" "$TAPES"

all=$(taskset -c -p $$ | sed 's/.*: //')
count=$(nproc)
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
TIMEFORMAT='%R %U %S'
printf '%-12s %9s %9s %9s\n' processors wall cpu speed-up
one=""
for n in 1 2 4 "$count"; do
    [ "$n" -le "$count" ] || continue
    [ "$n" = "$count" ] && set=$all || set=0-$((n - 1))
    walls=() cpus_used=()
    for ((r = 0; r < RUNS; r++)); do
        rm -f "$work/tapes"/*.bmp
        times=$( { time taskset -c "$set" "$build/tavo-screens" --rom "$rom" "$work/tapes"/*.tzx >"$work/lines" 2>"$work/errors"; } 2>&1 )
        read -r wall user system <<<"$times"
        walls+=("$wall")
        cpus_used+=("$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')")
        cat "$work/lines" "$work/errors" "$work/tapes"/*.bmp | md5sum >"$work/sum"
        if [ -z "${first_sum:-}" ]; then
            first_sum=$(cat "$work/sum")
            [ "$(grep -c 'From an emulated load' "$work/lines")" = "$TAPES" ] ||
                { echo "not every tape was loaded:"; cat "$work/errors"; exit 1; }
        elif [ "$(cat "$work/sum")" != "$first_sum" ]; then
            echo "the run on $n processors said or wrote something else"; exit 1
        fi
    done
    wall=$(printf '%s\n' "${walls[@]}" | median)
    cpu=$(printf '%s\n' "${cpus_used[@]}" | median)
    [ -n "$one" ] || one=$wall
    printf '%-12s %8.2fs %8.2fs %9.2f\n' "$n" "$wall" "$cpu" "$(awk -v a="$one" -v b="$wall" 'BEGIN { print a / b }')"
done
