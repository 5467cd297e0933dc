#!/usr/bin/env bash
# tavo against the floor program (the same system calls, no conversion), and
# the conversion against the per-pixel reference and a memset: every figure a
# ratio of two things measured side by side in the same run.
#
#   bench/run.sh            everything: instruction counts, whole runs timed
#                           on tmpfs and on the disk, batches of 10,000
#                           screens, peak memory, executable size
#   bench/run.sh --counts   instruction counts only; they do not depend on
#                           how busy the machine is (CI runs this)
#
# Exits 1 when any measured figure misses its target.
#
# Knobs, for a quicker look: PAIRS (whole-run pairs, 40), RUNS (runs of each
# program per pair, 300), SCREENS (batch size, 10000), BATCH_PAIRS (pairs of
# one-worker batches, 5; fanned-out batches get three times as many),
# REPETITIONS (benchmark repetitions, 40); TAVO (the program measured,
# build/bench/tavo by default).
#
# Whole runs and one-worker batches are pinned to one core (the last), so
# that both programs meet the same cache and the same neighbours; on a busy
# machine that is most of the difference between a steady figure and noise.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=full
case "${1:-}" in
    "") ;;
    --counts) mode=counts ;;
    *) echo "usage: bench/run.sh [--counts]"; exit 2 ;;
esac

PAIRS=${PAIRS:-40}
RUNS=${RUNS:-300}
SCREENS=${SCREENS:-10000}
BATCH_PAIRS=${BATCH_PAIRS:-5}
REPETITIONS=${REPETITIONS:-40}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

build=$PWD/build/bench
tavo=${TAVO:-$build/tavo}
floor=$build/bench/tavo_floor
conversion=$build/bench/tavo_conversion_benchmark
work=$(mktemp -d "$build/run.XXXXXX")
shm=""
cleanup() { rm -rf "$work" ${shm:+"$shm"}; }
trap cleanup EXIT

# shellcheck source=bench/lib.sh
. bench/lib.sh

# Counts are taken in one fixed, small environment, the same for both
# programs: a static program's start-up reads every variable, so the count
# of a run, and the ratio of two, would move with the caller's environment.
counted=(env -i PATH=/usr/bin:/bin "$(command -v valgrind)" --tool=callgrind --callgrind-out-file=/dev/null)

# instructions PROGRAM ARGS...: instructions the whole process executes.
instructions() {
    "${counted[@]}" "$@" 2>&1 >/dev/null | awk '/Collected :/ { print $NF }'
}

# conversion_instructions bmp|reference: instructions of one call of build_bmp.
conversion_instructions() {
    "${counted[@]}" --toggle-collect='*build_bmp(*' "$conversion" --once="$1" 2>&1 >/dev/null |
        awk '/Collected :/ { print $NF }'
}

echo "Machine: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores, $(uname -sr)"
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo

cp examples/testcard.scr "$work/screen.scr"

echo "Instruction counts (valgrind --tool=callgrind, environment: PATH=/usr/bin:/bin alone)"
(cd "$work" && "$tavo" screen.scr >/dev/null && "$floor" screen.scr >/dev/null)
tavo_count=$(cd "$work" && instructions "$tavo" screen.scr)
floor_count=$(cd "$work" && instructions "$floor" screen.scr)
echo "  whole run: tavo $tavo_count, floor $floor_count"
# A guard against a change that makes every run do more: a little above
# today's count. The time the user waits is the timed whole run below.
check "whole run, tavo / floor instructions" "$(ratio "$tavo_count" "$floor_count")" 4.0
bmp_count=$(conversion_instructions bmp)
reference_count=$(conversion_instructions reference)
echo "  one conversion: build_bmp $bmp_count, per-pixel reference $reference_count"
check "conversion, reference / build_bmp instructions" "$(ratio "$reference_count" "$bmp_count")" 30 min
echo

if [ "$mode" = full ]; then
    echo "Conversion timed (Google Benchmark, $REPETITIONS interleaved repetitions, medians)"
    "$conversion" --benchmark_repetitions="$REPETITIONS" --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true --benchmark_out="$work/conversion.json" \
        --benchmark_out_format=json >"$work/conversion.txt" 2>&1 || { cat "$work/conversion.txt"; exit 1; }
    median_of() {
        awk -v want="\"$1_median\"," '$1 == "\"name\":" { name = $2 } $1 == "\"real_time\":" && name == want { print $2 + 0 }' \
            "$work/conversion.json"
    }
    bmp_ns=$(median_of build_bmp)
    reference_ns=$(median_of reference_build_bmp)
    memset_ns=$(median_of memset_output_size)
    echo "  build_bmp $bmp_ns ns, per-pixel reference $reference_ns ns, memset of 24,694 bytes $memset_ns ns"
    echo "  per-pixel reference / memset: $(ratio "$reference_ns" "$memset_ns")"
    # A figure, not a target: the conversion is a few microseconds of a run
    # of about a millisecond, and the whole run is what is held to one.
    echo "  build_bmp / memset: $(ratio "$bmp_ns" "$memset_ns")"
    echo

    # whole_runs LABEL FOLDER: PAIRS pairs of hyperfine runs, the order of
    # the two programs alternating; the median of the pairs' ratios.
    whole_runs() {
        local label=$1 folder=$2 pair csv ratios=()
        cp examples/testcard.scr "$folder/screen.scr"
        cd "$folder"
        for ((pair = 0; pair < PAIRS; pair++)); do
            csv=$folder/pair.csv
            if ((pair % 2)); then
                "${pin[@]}" hyperfine -N --warmup 20 --runs "$RUNS" --export-csv "$csv" "$tavo screen.scr" "$floor screen.scr" >/dev/null 2>&1
            else
                "${pin[@]}" hyperfine -N --warmup 20 --runs "$RUNS" --export-csv "$csv" "$floor screen.scr" "$tavo screen.scr" >/dev/null 2>&1
            fi
            ratios+=("$(awk -F, -v t="$tavo screen.scr" 'NR > 1 { if ($1 == t) a = $4; else b = $4 } END { printf "%.4f", a / b }' "$csv")")
        done
        cd - >/dev/null
        local result
        result=$(printf '%s\n' "${ratios[@]}" | median)
        echo "  $label: pair ratios from $(printf '%s\n' "${ratios[@]}" | sort -g | head -1) to $(printf '%s\n' "${ratios[@]}" | sort -g | tail -1)"
        check "whole run on $label, tavo / floor median time" "$(printf '%.3f' "$result")" 1.05
    }
    echo "Whole runs timed (hyperfine, $PAIRS pairs of $RUNS runs each, ${pin[*]:-not pinned})"
    if [ -d /dev/shm ] && shm=$(mktemp -d /dev/shm/tavo-bench.XXXXXX 2>/dev/null); then
        whole_runs tmpfs "$shm"
    else
        shm=""
        echo "  tmpfs: no /dev/shm here, skipped"
    fi
    disk="disk ($(findmnt -no FSTYPE -T "$work" 2>/dev/null || echo "file system unknown"))"
    mkdir -p "$work/disk"
    whole_runs "$disk" "$work/disk"
    echo

    # batch FOLDER PROGRAM WORKERS: seconds for one process per screen in
    # FOLDER, fanned out over WORKERS. The previous batch's outputs are
    # written back to the disk first, so that no batch is timed while the
    # system still writes out the one before it.
    batch() {
        local folder=$1 program=$2 workers=$3 per_worker start end on=()
        per_worker=$(( (SCREENS + workers * 4 - 1) / (workers * 4) ))
        ((workers == 1)) && on=("${pin[@]}")
        sync
        start=$(date +%s%N)
        find "$folder" -name '*.scr' -print0 |
            "${on[@]}" xargs -0 -n "$per_worker" -P "$workers" sh -c 'p=$1; shift; for f do "$p" "$f" >/dev/null || exit 255; done' sh "$program"
        end=$(date +%s%N)
        awk -v n=$((end - start)) 'BEGIN { printf "%.4f", n / 1e9 }'
    }
    # batches LABEL FOLDER: the batch pairs over one worker and over all.
    batches() {
        local label=$1 folder=$2 workers pairs pair f t ratios
        mkdir -p "$folder"
        "$build/bench/tavo_make_screens" "$folder" "$SCREENS"
        for workers in 1 "$(nproc)"; do
            # The first runs create the outputs; every timed run replaces them.
            batch "$folder" "$floor" "$workers" >/dev/null
            batch "$folder" "$tavo" "$workers" >/dev/null
            # Fanned-out batches are short and swing most: three times the pairs.
            pairs=$BATCH_PAIRS
            ((workers > 1)) && pairs=$((BATCH_PAIRS * 3))
            ratios=()
            for ((pair = 0; pair < pairs; pair++)); do
                if ((pair % 2)); then
                    t=$(batch "$folder" "$tavo" "$workers"); f=$(batch "$folder" "$floor" "$workers")
                else
                    f=$(batch "$folder" "$floor" "$workers"); t=$(batch "$folder" "$tavo" "$workers")
                fi
                echo "  $label, $workers worker(s): floor $f s, tavo $t s"
                ratios+=("$(ratio "$t" "$f")")
            done
            check "batch on $label over $workers worker(s), tavo / floor median" "$(printf '%s\n' "${ratios[@]}" | median | xargs printf '%.3f')" 1.05
        done
        rm -rf "$folder"
    }
    echo "Batches ($SCREENS screens, one process each; $BATCH_PAIRS pairs over 1 worker, $((BATCH_PAIRS * 3)) over $(nproc))"
    if [ -n "$shm" ]; then
        batches tmpfs "$shm/screens"
    fi
    batches "$disk" "$work/screens"
    echo

    echo "Memory and size"
    peak() {
        local program=$1 run values=()
        for run in 1 2 3 4 5; do
            values+=("$(cd "$work" && "$build/bench/tavo_peak_memory" "$program" screen.scr)")
        done
        printf '%s\n' "${values[@]}" | median
    }
    tavo_peak=$(peak "$tavo")
    floor_peak=$(peak "$floor")
    echo "  peak resident memory: tavo $tavo_peak KiB, floor $floor_peak KiB"
    check "peak resident memory, tavo / floor" "$(ratio "$tavo_peak" "$floor_peak")" 1.1
    size=$(stat -c %s "$tavo")
    check "executable size, bytes" "$size" 1048576
    echo
fi

summary
