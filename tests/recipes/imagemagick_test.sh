#!/usr/bin/env bash
# The manual's ImageMagick recipes, run on tavo's BMP of a screen made here
# so that the colour of every pixel is known from the screen format alone:
# cell column c has paper colour c mod 8 and ink colour 7 - (c mod 8),
# bright in columns 8-15 and 24-31; the top two thirds of the bitmap are
# paper, the bottom third ink. The colours expected are the palette the
# manual gives (normal colours 128, normal white 192, bright 255) and, for
# the colours recipe, normal colours at 192.
. "$(dirname "$0")/lib.sh"
need convert imagemagick
need mogrify imagemagick
setup

{
    head -c 4096 /dev/zero
    head -c 2048 /dev/zero | tr '\0' '\377'
    for ((row = 0; row < 24; ++row)); do
        for ((column = 0; column < 32; ++column)); do
            colour=$((column % 8))
            attribute=$(( (column / 8 % 2) << 6 | colour << 3 | (7 - colour) ))
            printf "\\$(printf '%03o' "$attribute")"
        done
    done
} >screen.scr
tavo screen.scr >/dev/null || fail "tavo screen.scr failed"

# The red, green and blue of Spectrum colour number `colour` (bits: 0 blue,
# 1 red, 2 green), with the normal colours at `normal` and white at `white`.
rgb() {
    local colour=$1 is_bright=$2 normal=$3 white=$4 level
    if ((is_bright)); then level=255; elif ((colour == 7)); then level=$white; else level=$normal; fi
    printf '%d,%d,%d\n' $(((colour >> 1 & 1) * level)) $(((colour >> 2 & 1) * level)) $(((colour & 1) * level))
}

# The colours of one row of a picture, as ImageMagick reads them: "r,g,b"
# (0-255) for each x, into the array `row`.
read_row() {
    local picture=$1 y=$2 x tuple
    row=()
    while read -r x tuple; do
        row[${x%%,*}]=$tuple
    done < <(convert "$picture" -crop "$(identify -format %w "$picture")x1+0+$y" +repage \
                 -type TrueColor -depth 8 txt:- | sed -n 's/^\([0-9]*\),0: (\([0-9]*,[0-9]*,[0-9]*\)).*/\1 \2/p')
}

# Checks a picture, at `scale` (1 or 3), against the colours of the screen.
check_colours() {
    local picture=$1 scale=$2 normal=$3 white=$4 what=$5 column colour is_bright x y kind shown
    [ "$(identify -format '%w %h' "$picture")" = "$((256 * scale)) $((192 * scale))" ] ||
        fail "$what: $picture is $(identify -format '%w x %h' "$picture") pixels"
    # Paper in a row above, ink in a row below; in the middle of each cell
    # and at its left edge, where a blurred picture would mix in the cell
    # beside it.
    for y in $((40 * scale)) $((150 * scale)); do
        read_row "$picture" "$y"
        for ((column = 0; column < 32; ++column)); do
            colour=$((column % 8))
            kind=paper
            ((y < 128 * scale)) || { colour=$((7 - colour)); kind=ink; }
            is_bright=$((column / 8 % 2))
            shown=$(rgb "$colour" "$is_bright" "$normal" "$white")
            for x in $(((column * 8 + 4) * scale)) $((column * 8 * scale)); do
                [ "${row[x]:-none}" = "$shown" ] ||
                    fail "$what: the $kind of cell column $column at ($x, $y) is ${row[x]:-missing}, not $shown"
            done
        done
    done
    echo "ok: $what"
}

# PNG: the same pixels in the palette's own colours.
manual_block recipe png >png.sh
sh png.sh || fail "recipe png failed"
check_colours screen.png 1 128 192 "png"

# Emulator-like colours: normal colours at 192, bright ones untouched.
rm screen.png
manual_block recipe colours >colours.sh
sh colours.sh || fail "recipe colours failed"
check_colours screen.png 1 192 192 "colours"

# Three times the size, sharp: and no colour that was not there before.
rm screen.png
manual_block recipe scale >scale.sh
sh scale.sh || fail "recipe scale failed"
check_colours screen.png 3 128 192 "scale"
[ "$(identify -format %k screen.png)" = "$(identify -format %k screen.scr.bmp)" ] ||
    fail "scale: the bigger picture has other colours: $(identify -format %k screen.png)"

# Every BMP of a folder to a PNG beside it.
rm screen.png
mkdir folder
mv screen.scr.bmp folder/
tavo "$sample" folder/sample.bmp >/dev/null || fail "tavo $sample failed"
manual_block recipe png-folder >png-folder.sh
(cd folder && sh ../png-folder.sh) || fail "recipe png-folder failed"
for name in screen.scr sample; do
    [ "$(compare -metric AE "folder/$name.bmp" "folder/$name.png" null: 2>&1)" = 0 ] ||
        fail "png-folder: folder/$name.png does not hold the pixels of folder/$name.bmp"
done
check_colours folder/screen.scr.png 1 128 192 "png-folder"
