#!/usr/bin/env bash
# The README's pictures, made from the program's own output.
#
#   tools/make-pictures.sh           writes examples/sample.scr and docs/pictures/{testcard,sample}*.png
#   tools/make-pictures.sh --check   writes nothing; fails unless both are
#                                    exactly what the program makes now
#
# Builds tavo and the sample screen generator (the release preset), converts
# the test card and the sample screen with no switch and with each of -i,
# -w, -b and -n, and turns every BMP the program wrote into a PNG with
# ImageMagick's convert. The PNGs hold the same pixels as the BMPs; -strip
# leaves out the time stamps, so the same pictures give the same files.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1-}" in
    "") ;;
    --check) check=true ;;
    *) echo "usage: tools/make-pictures.sh [--check]" >&2; exit 2 ;;
esac

cmake --preset release >/dev/null
cmake --build --preset release --target tavo make_sample >/dev/null
tavo=$PWD/build/release/tavo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The screens: the shipped test card, and the sample drawn afresh.
build/release/make_sample "$work/sample.scr"
cp examples/testcard.scr "$work/testcard.scr"
if $check; then
    cmp "$work/sample.scr" examples/sample.scr ||
        { echo "examples/sample.scr is not what tools/sample.cpp draws" >&2; exit 1; }
else
    cp "$work/sample.scr" examples/sample.scr
fi

mkdir -p "$work/pictures"
failed=0
for screen in testcard sample; do
    for switch in "" i w b n; do
        name=$screen${switch:+-$switch}
        (cd "$work" && "$tavo" ${switch:+-$switch} "$screen.scr" "$name.bmp" >/dev/null)
        if $check; then
            # compare prints the count of differing pixels and fails unless it is 0.
            if ! compare -metric AE "$work/$name.bmp" "docs/pictures/$name.png" null: 2>/dev/null; then
                echo "docs/pictures/$name.png does not show what tavo ${switch:+-$switch }$screen.scr makes" >&2
                failed=1
            fi
        else
            convert "$work/$name.bmp" -strip "$work/pictures/$name.png"
        fi
    done
done

# The pictures of this script are those of the two screens; others in
# docs/pictures/ (the browser page's) are not its own.
own() { (cd docs/pictures && ls ./testcard*.png ./sample*.png 2>/dev/null | sed 's#^\./##' | sort); }
if $check; then
    # No picture is left over from an earlier set.
    expected=$(cd "$work" && ls ./*.bmp | sed 's#^\./##; s#\.bmp$#.png#' | sort)
    [ "$expected" = "$(own)" ] || { echo "docs/pictures/ holds other pictures of the screens than these:" $expected >&2; failed=1; }
    [ $failed -eq 0 ] && echo "pictures match the program's output"
    exit $failed
fi
mkdir -p docs/pictures
own | sed 's#^#docs/pictures/#' | xargs -r rm -f
cp "$work"/pictures/*.png docs/pictures/
echo "wrote examples/sample.scr and $(ls "$work"/pictures | wc -l) pictures in docs/pictures/"
