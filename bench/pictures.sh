#!/usr/bin/env bash
# tavo-screens' PNGs and thumbnails, timed:
#
# - the writer in memory (bench/png_benchmark.cpp): microseconds and bytes
#   a picture, at 256 and 768 wide, against zlib's deflate of the same rows
#   at levels 1 and 6, over noise, scenes made to look like games' and the
#   SCREENS folder;
# - --png over 10,000 one-screen tapes in one run, against the same run
#   writing BMPs: target, at most 1.5 times its time; the tapes of
#   bench/make_tapes.cpp (random screens: deflate's worst case, and about
#   half their cells flash, so each PNG is a two-frame animation), and the
#   same screens with the flash bit cleared (still PNGs);
# - a PNG per picture against ImageMagick's convert of the BMP to a PNG,
#   one run a file: target, at least 50 times faster;
# - the thumbnailer as a file manager runs it, once a file over a folder:
#   a figure per file, beside tavo-screens and convert -resize doing the
#   same (a figure too).
#
#   bench/pictures.sh
#
# Knobs: TAPES (10000), PAIRS (7), FILES (files for the per-file runs,
# 300), CONVERT (ImageMagick's convert, `convert`), SCREENS (a folder of
# screen dumps of 6912 bytes, games' own screens, say: the tapes are made
# of those, over and over, in place of the random ones; "flash" then means
# the screens as they are). Runs are pinned to one
# core and each starts after `sync`, on tmpfs where there is one. Exits 1
# when a target is missed.
set -euo pipefail
cd "$(dirname "$0")/.."

TAPES=${TAPES:-10000}
PAIRS=${PAIRS:-7}
FILES=${FILES:-300}
CONVERT=${CONVERT:-convert}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null

build=$PWD/build/bench
screens=$build/tavo-screens
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base=$build
work=$(mktemp -d "$base/tavo-pictures-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/lib.sh
. bench/lib.sh
RESULT_WIDTH=66

# timed FOLDER COMMAND...: seconds of one run of COMMAND in FOLDER, after a
# sync, its standard output thrown away.
timed() {
    local folder=$1 start end
    shift
    sync
    start=$(date +%s%N)
    (cd "$folder" && "${pin[@]}" "$@" >/dev/null)
    end=$(date +%s%N)
    awk -v n=$((end - start)) 'BEGIN { printf "%.4f", n / 1e9 }'
}

# The tapes, and the same screens without flash as tapes of their own.
mkdir -p "$work/flash" "$work/still" "$work/screens" "$work/out"
"$build/bench/tavo_make_tapes" "$work/flash" "$work/screens" "$TAPES" ${SCREENS:+"$SCREENS"}
"$build/bench/tavo_make_tapes" "$work/still" "$work/screens" "$TAPES" ${SCREENS:+"$SCREENS"} still

echo "Machine: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores, $(uname -sr)"
echo "Date: $(date -u '+%Y-%m-%d %H:%M UTC'); ${pin[*]:-not pinned}; $(findmnt -no FSTYPE -T "$work" 2>/dev/null || echo "file system unknown")"

# ---- The writer in memory, against zlib's deflate of the same rows ----------
csv=$("${pin[@]}" "$build/bench/tavo_png_benchmark" --benchmark_format=csv --benchmark_min_time=0.5 \
    ${SCREENS:+"$SCREENS"} 2>/dev/null)
for set in noise scenes ${SCREENS:+folder}; do
    for width in 256 768; do
        of() { awk -F, -v n="\"$1/$set/$width\"" '$1 == n { print $4 / 1000, $NF }' <<<"$csv"; }
        read -r t b < <(of ours)
        read -r t1 b1 < <(of zlib1)
        read -r t6 b6 < <(of zlib6)
        figure "$set, $width wide: us a picture, ours / zlib 1 / zlib 6" "$(printf '%.1f / %.1f / %.1f' "$t" "$t1" "$t6")"
        figure "$set, $width wide: bytes, ours / zlib 1 / zlib 6" "$(printf '%.0f / %.0f / %.0f' "$b" "$b1" "$b6")"
        figure "$set, $width wide: ours / zlib 1, time; bytes" "$(ratio "$t" "$t1"); $(ratio "$b" "$b1")"
    done
done

# ---- --png against the BMP run, 10,000 tapes in one run ---------------------
declare -A png_seconds
for kind in flash still; do
    mapfile -t tapes < <(cd "$work/$kind" && printf '%s\n' *.tap)
    ratios=() seconds=()
    for ((pair = 0; pair < PAIRS; pair++)); do
        rm -rf "$work/out" && mkdir "$work/out"
        if ((pair % 2)); then
            p=$(timed "$work/$kind" "$screens" --png -d "$work/out" "${tapes[@]}")
            rm -rf "$work/out" && mkdir "$work/out"
            b=$(timed "$work/$kind" "$screens" -d "$work/out" "${tapes[@]}")
        else
            b=$(timed "$work/$kind" "$screens" -d "$work/out" "${tapes[@]}")
            rm -rf "$work/out" && mkdir "$work/out"
            p=$(timed "$work/$kind" "$screens" --png -d "$work/out" "${tapes[@]}")
        fi
        echo "  $kind tapes: BMP $b s, PNG $p s"
        ratios+=("$(ratio "$p" "$b")")
        seconds+=("$p")
    done
    png_seconds[$kind]=$(printf '%s\n' "${seconds[@]}" | median)
    check "$TAPES tapes ($kind), --png / BMP" "$(printf '%s\n' "${ratios[@]}" | median | xargs printf '%.3f')" 1.5
    size=$(du -sb "$work/out" | cut -f1)
    figure "$TAPES tapes ($kind), bytes a PNG" "$(awk -v s="$size" -v n="$TAPES" 'BEGIN { printf "%.0f", s / n }')"
done

# ---- A PNG per picture against ImageMagick's convert, one run a file ---------
if command -v "$CONVERT" >/dev/null && "$CONVERT" -version 2>/dev/null | grep -q ImageMagick; then
    mapfile -t some < <(cd "$work/still" && printf '%s\n' *.tap | head -n "$FILES")
    (cd "$work/still" && "$screens" "${some[@]}" >/dev/null)
    c=$(timed "$work/still" sh -c 'for f in "$@"; do "$0" "$f.bmp" "$f.png" || exit 1; done' "$CONVERT" "${some[@]}")
    per_convert=$(awk -v s="$c" -v n="${#some[@]}" 'BEGIN { printf "%.6f", s / n }')
    for kind in still flash; do
        per_png=$(awk -v s="${png_seconds[$kind]}" -v n="$TAPES" 'BEGIN { printf "%.6f", s / n }')
        figure "convert X.bmp X.png, ms a file / tavo-screens --png ($kind), ms a picture" \
            "$(awk -v a="$per_convert" -v b="$per_png" 'BEGIN { printf "%.2f / %.3f", a * 1000, b * 1000 }')"
        check "convert a file / --png a picture ($kind)" "$(ratio "$per_convert" "$per_png" | xargs printf '%.1f')" 50 min
    done
else
    echo "  no ImageMagick convert ($CONVERT): Debian's imagemagick; its figures are left out"
fi

# ---- The thumbnailer, once a file over a folder --------------------------------
mapfile -t some < <(cd "$work/flash" && printf '%s\n' *.tap | head -n "$FILES")
rm -rf "$work/out" && mkdir "$work/out"
t=$(timed "$work/flash" sh -c 'for f in "$@"; do "$0" --thumbnail 128 "$f" "'"$work"'/out/$f.png" || exit 1; done' "$screens" "${some[@]}")
figure "thumbnailer (Exec line, size 128), ms a file" "$(awk -v s="$t" -v n="${#some[@]}" 'BEGIN { printf "%.3f", s / n * 1000 }')"
if command -v "$CONVERT" >/dev/null && "$CONVERT" -version 2>/dev/null | grep -q ImageMagick; then
    rm -rf "$work/out" && mkdir "$work/out"
    m=$(timed "$work/flash" sh -c 'c=$1; shift; for f; do "$0" -d "'"$work"'/out" "$f" && "$c" "'"$work"'/out/$f.bmp" -resize 128x96 "'"$work"'/out/$f.png" || exit 1; done' \
        "$screens" "$CONVERT" "${some[@]}")
    figure "tavo-screens then convert -resize 128x96, ms a file" "$(awk -v s="$m" -v n="${#some[@]}" 'BEGIN { printf "%.3f", s / n * 1000 }')"
fi

echo
summary
