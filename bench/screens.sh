#!/usr/bin/env bash
# tavo-screens over 10,000 one-screen tapes in one run, against others over
# the same screens, each a ratio of medians of runs side by side:
#
# - the floor (bench/screens_floor.cpp --beside): one process that reads the
#   same files and writes the same bytes, checking nothing, and makes the
#   system calls that tavo-screens' promises on what a run leaves behind
#   need (each output written beside and renamed into place, a new one
#   without replacing, an existing one flushed first, the folder flushed
#   once); target: tavo-screens within 1.1 times its time for new outputs
#   and 1.5 times for outputs that exist (a second run over a folder), on
#   tmpfs and on the disk; and `tavo-screens --list` over the same tapes,
#   which writes nothing, within 1.1 times the floor's time for new
#   outputs. Printed beside, as figures: the same floor writing in place
#   (each output created, or cut and written over), against which the
#   floor's own ratio is what the promises cost, and for existing outputs
#   the floor in place flushing each one, what a flush alone costs;
# - the README's whole-folder recipe, tavo once a screen, over the same
#   screens as .scr files; target: tavo-screens at least 20 times faster,
#   for new outputs.
#
#   bench/screens.sh
#
# Knobs: TAPES (10000), PAIRS (pairs against the floor, 7), RECIPE_PAIRS
# (pairs against the recipe, 3). Runs are pinned to one core (the last) and
# each starts after `sync`, so that no run is timed while the disk still
# takes the one before; the recipe ends with its own sync, so tavo-screens'
# run against it does too. The files and lines of tavo-screens and of both
# floors are compared after their runs: the same bytes, or the benchmark
# fails.
# Exits 1 when a figure misses its target.
set -euo pipefail
cd "$(dirname "$0")/.."

TAPES=${TAPES:-10000}
PAIRS=${PAIRS:-7}
RECIPE_PAIRS=${RECIPE_PAIRS:-3}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

build=$PWD/build/bench
screens=$build/tavo-screens
floor=$build/bench/tavo_screens_floor
work=$(mktemp -d "$build/screens.XXXXXX")
shm=""
cleanup() { rm -rf "$work" ${shm:+"$shm"}; }
trap cleanup EXIT

# shellcheck source=bench/lib.sh
. bench/lib.sh

# timed FOLDER COMMAND...: seconds of one run of COMMAND in FOLDER, its
# standard output to FOLDER/../lines, after a sync.
timed() {
    local folder=$1 start end
    shift
    sync
    start=$(date +%s%N)
    (cd "$folder" && "${pin[@]}" "$@" >../lines)
    end=$(date +%s%N)
    awk -v n=$((end - start)) 'BEGIN { printf "%.4f", n / 1e9 }'
}
# The tapes' names, in order, as both programs are given them.
names() { (cd "$1" && printf '%s\n' *.tap); }

# against_floor LABEL FOLDER: the pairs for new outputs and for existing ones.
against_floor() {
    local label=$1 folder=$2 state pair turn run s f placed flushed="" ratios inplace flushes
    floor_new=()
    mkdir -p "$folder/tapes" "$folder/screens"
    "$build/bench/tavo_make_tapes" "$folder/tapes" "$folder/screens" "$TAPES"
    mapfile -t tapes < <(names "$folder/tapes")
    # The same bytes and lines from all, first of all.
    timed "$folder/tapes" "$floor" "${tapes[@]}" >/dev/null
    sum_floor=$(cd "$folder/tapes" && cat -- *.bmp | sha256sum)
    cp "$folder/lines" "$folder/floor-lines"
    for run in "$floor --beside" "$screens"; do
        rm -f "$folder/tapes/"*.bmp
        # shellcheck disable=SC2086 # the floor's switch, split off
        timed "$folder/tapes" $run "${tapes[@]}" >/dev/null
        if [ "$sum_floor" != "$(cd "$folder/tapes" && cat -- *.bmp | sha256sum)" ] ||
            ! cmp -s "$folder/lines" "$folder/floor-lines"; then
            echo "  $label: ${run##*/} and the floor did not write the same bytes" >&2
            exit 1
        fi
    done
    # Each pair times the floor writing beside, tavo-screens, and the floor
    # writing in place (and, for existing outputs, flushing them in place),
    # in an order that turns over from pair to pair.
    for state in new existing; do
        ratios=() inplace=() flushes=()
        local -a order=(beside screens inplace)
        [ "$state" = existing ] && order+=(flushing)
        for ((pair = 0; pair < PAIRS; pair++)); do
            for ((turn = 0; turn < ${#order[@]}; turn++)); do
                run=${order[(pair + turn) % ${#order[@]}]}
                [ "$state" = new ] && rm -f "$folder/tapes/"*.bmp
                case $run in
                beside) f=$(timed "$folder/tapes" "$floor" --beside "${tapes[@]}") ;;
                screens) s=$(timed "$folder/tapes" "$screens" "${tapes[@]}") ;;
                inplace) placed=$(timed "$folder/tapes" "$floor" "${tapes[@]}") ;;
                flushing) flushed=$(timed "$folder/tapes" "$floor" --flush-existing "${tapes[@]}") ;;
                esac
            done
            echo "  $label, $state outputs: floor $f s, tavo-screens $s s, floor in place $placed s${flushed:+, flushing $flushed s}"
            ratios+=("$(ratio "$s" "$f")")
            inplace+=("$(ratio "$f" "$placed")")
            [ "$state" = existing ] &&
                flushes+=("$(awk -v a="$flushed" -v b="$placed" -v n="$TAPES" 'BEGIN { printf "%.4f", (a - b) * 1000 / n }')")
            [ "$state" = new ] && floor_new+=("$placed")
        done
        local limit=1.5
        [ "$state" = new ] && limit=1.1
        echo "  $label, $state outputs, tavo-screens / floor, the pairs from least to most: $(printf '%s\n' "${ratios[@]}" | sort -g | xargs)"
        check "$TAPES tapes on $label, $state outputs, tavo-screens / floor" \
            "$(printf '%s\n' "${ratios[@]}" | median | xargs printf '%.3f')" "$limit"
        echo "  $label, $state outputs: what the promises cost, the floor / the floor writing in place: $(printf '%s\n' "${inplace[@]}" | median | xargs printf '%.3f')"
        [ "$state" = existing ] &&
            echo "  $label: the flush of an existing output costs the floor writing in place $(printf '%s\n' "${flushes[@]}" | median) ms each"
        flushed=""
    done
    # --list against the floor writing the outputs anew.
    ratios=()
    for ((pair = 0; pair < PAIRS; pair++)); do
        rm -f "$folder/tapes/"*.bmp
        f=$(timed "$folder/tapes" "$floor" --beside "${tapes[@]}")
        s=$(timed "$folder/tapes" "$screens" --list "${tapes[@]}")
        echo "  $label, --list: floor $f s, tavo-screens --list $s s"
        ratios+=("$(ratio "$s" "$f")")
    done
    check "$TAPES tapes on $label, tavo-screens --list / floor (new outputs)" \
        "$(printf '%s\n' "${ratios[@]}" | median | xargs printf '%.3f')" 1.1
}

# The README's whole-folder recipe, exactly as it stands, with this build's
# tavo first on PATH.
recipe=$work/recipe.sh
awk '/^<!-- recipe: tree -->$/ { take = 1; next } take && /^```/ { if (inside) exit; inside = 1; next } take && inside' README.md >"$recipe"
grep -q tavo "$recipe" || { echo "no whole-folder recipe in README.md" >&2; exit 1; }

# For new outputs, each run's taken away before the next: where they exist,
# ext4 writes a replaced file out at once (whoever replaces it: the floor
# too), which the runs would then wait for rather than for the programs.
against_recipe() {
    local label=$1 folder=$2 pair s r ratios=()
    recipe_times=()
    mapfile -t tapes < <(names "$folder/tapes")
    for ((pair = 0; pair < RECIPE_PAIRS; pair++)); do
        rm -f "$folder/screens/"*.bmp
        r=$(PATH=$build:$PATH timed "$folder/screens" sh "$recipe")
        rm -f "$folder/tapes/"*.bmp
        s=$(timed "$folder/tapes" sh -c '"$0" "$@" && sync' "$screens" "${tapes[@]}")
        echo "  $label: README recipe with tavo $r s, tavo-screens $s s"
        recipe_times+=("$r")
        ratios+=("$(ratio "$r" "$s")")
    done
    check "$TAPES screens on $label, new outputs, README recipe / tavo-screens" \
        "$(printf '%s\n' "${ratios[@]}" | median | xargs printf '%.1f')" 20 min
    # A figure, not a target: how far the floor itself is from the recipe
    # here, the most any program that reads and writes these files gains.
    echo "  $label: README recipe / floor (the floor's runs for new outputs above, without a sync): $(ratio "$(printf '%s\n' "${recipe_times[@]}" | median)" "$(printf '%s\n' "${floor_new[@]}" | median)")"
}

echo "Machine: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores, $(uname -sr)"
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); ${pin[*]:-not pinned}"
echo
disk="disk ($(findmnt -no FSTYPE -T "$work" 2>/dev/null || echo "file system unknown"))"
if [ -d /dev/shm ] && shm=$(mktemp -d /dev/shm/tavo-screens-bench.XXXXXX 2>/dev/null); then
    echo "tmpfs"
    against_floor tmpfs "$shm"
    against_recipe tmpfs "$shm"
    rm -rf "${shm:?}"/*
fi
echo "$disk"
against_floor "$disk" "$work/disk"
against_recipe "$disk" "$work/disk"
echo
summary
