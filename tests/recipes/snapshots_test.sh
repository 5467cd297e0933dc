#!/usr/bin/env bash
# The manual's recipes that take the screen out of a snapshot or a tape, run
# by a POSIX shell on files the test makes around the sample screen: each
# must write game.scr holding exactly that screen.
#
#   snapshots_test.sh sna|z80|tap|tzx bash|dash|zsh
. "$(dirname "$0")/lib.sh"
format=$1
shell=$2
need "$shell" "$shell"
case $format in z80 | tzx) need snapconv fuse-emulator-utils ;; esac
setup

# Bytes given as decimal numbers.
bytes() {
    local byte
    for byte in "$@"; do printf "\\$(printf '%03o' "$byte")"; done
}

# A 48K .sna: 27 bytes of registers (the stack pointer at 0x8000,
# interrupt mode 1, a white border), then the 49,152 bytes of memory from
# address 16384 on, the screen first.
make_sna() {
    {
        bytes 63; head -c 22 /dev/zero; bytes 0 128 1 7
        cat "$sample"
        head -c $((49152 - 6912)) /dev/zero
    } >"$1"
}

# One tape block: its length, then the flag byte, the data and the XOR of
# both as checksum.
tape_block() {
    local flag=$1 data=$2 length checksum=$1 byte
    length=$(($(wc -c <"$data") + 2))
    for byte in $(od -An -v -tu1 "$data"); do checksum=$((checksum ^ byte)); done
    bytes $((length % 256)) $((length / 256)) "$flag"
    cat "$data"
    bytes "$checksum"
}

# A tape header block for a file of the given type (0 program, 3 bytes),
# name, length and two parameters.
header_block() {
    local type=$1 name=$2 length=$3 first=$4 second=$5
    { bytes "$type"; printf '%-10s' "$name"
      bytes $((length % 256)) $((length / 256)) $((first % 256)) $((first / 256)) $((second % 256)) $((second / 256))
    } >"$work/header"
    tape_block 0 "$work/header"
}

# A tape as a game has it: a BASIC loader (header and program), then the
# screen saved as SCREEN$ (header and 6912 bytes), then a block of code.
make_tap() {
    bytes 0 10 5 0 234 13 >"$work/program"      # 10 REM
    head -c 300 /dev/urandom >"$work/code"
    {
        header_block 0 loader 6 10 6
        tape_block 255 "$work/program"
        header_block 3 screen 6912 16384 32768
        tape_block 255 "$sample"
        header_block 3 code 300 32768 32768
        tape_block 255 "$work/code"
    } >"$1"
}

run_recipes() {
    local name
    for name in "$@"; do
        manual_block recipe "$name" >"$work/$name.sh"
        "$shell" "$work/$name.sh" 2>"$work/stderr" || fail "recipe $name failed: $(cat "$work/stderr")"
        ! grep -v 'information loss' "$work/stderr" || fail "recipe $name printed errors"
    done
}

expect_screen() {
    [ -f game.scr ] || fail "$format: no game.scr written"
    cmp game.scr "$sample" || fail "$format: game.scr is not the screen"
    echo "ok: $format by $shell: game.scr is the screen"
}

case $format in
sna)
    make_sna game.sna
    run_recipes sna
    expect_screen ;;
z80)
    make_sna "$work/made.sna"
    snapconv "$work/made.sna" game.z80 2>/dev/null || fail "snapconv could not make the .z80"
    run_recipes z80
    expect_screen ;;
tap)
    make_tap game.tap
    run_recipes tap
    expect_screen
    # A tape without a screen: nothing is written.
    rm game.scr
    { header_block 0 loader 6 10 6; tape_block 255 "$work/program"; } >game.tap
    run_recipes tap
    [ ! -e game.scr ] || fail "tap: a tape without a screen gave a game.scr"
    echo "ok: tap: a tape without a screen gives no game.scr" ;;
tzx)
    make_tap "$work/made.tap"
    tapeconv "$work/made.tap" game.tzx || fail "tapeconv could not make the .tzx"
    run_recipes tzx tap
    expect_screen ;;
*) fail "no such recipe test: $format" ;;
esac
