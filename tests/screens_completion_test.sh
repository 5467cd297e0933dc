#!/usr/bin/env bash
# The bash completion of tavo-screens (tools/bash-completion/tavo-screens),
# sourced alone in a bare bash and, where Debian's bash-completion is
# installed, on top of it: its options, a folder after -d, file names for
# the FILEs, file names alone after "--".
#
#   screens_completion_test.sh SOURCE_DIR bare|bash-completion
set -euo pipefail
completion=$1/tools/bash-completion/tavo-screens
how=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out "my folder"
touch -- game.tap "a b.sna" -x.z80

case $how in
bare) load="source $(printf '%q' "$completion")" ;;
bash-completion)
    if [ ! -f /usr/share/bash-completion/bash_completion ]; then
        echo "SKIPPED: bash-completion is not installed"
        exit 77
    fi
    load="source /usr/share/bash-completion/bash_completion; source $(printf '%q' "$completion")" ;;
*) echo "no such way to load it: $how" >&2; exit 1 ;;
esac

files=$'-x.z80\na b.sna\ngame.tap\nmy folder\nout'
options=$'--\n--help\n--list\n--no-load\n--png\n--rom\n--scale\n--scr\n--thumbnail\n--version\n-b\n-d\n-i\n-n\n-w'
# Each case: the words on the line, the last one being completed, and what
# must be offered (sorted, one a line).
cases=(
    "tavo-screens -|$options"
    "tavo-screens --s|$'--scale\n--scr'"
    "tavo-screens --png --scale |$'1\n2\n3\n4\n5\n6\n7\n8'"
    "tavo-screens --thumbnail 1|$'1024\n128'"
    "tavo-screens game.tap -|$options"
    "tavo-screens |$files"
    "tavo-screens -i g|game.tap"
    "tavo-screens -d |$'my folder\nout'"
    "tavo-screens -d o|out"
    "tavo-screens -- -|-x.z80"
    "tavo-screens -- game.tap |$files"
    "tavo-screens --n|--no-load"
    "tavo-screens --rom |$files"
)
status=0
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    expected=${entry#*|}
    [[ $expected == \$\'* ]] && eval "expected=$expected"
    got=$(bash --norc --noprofile -c "$load"'
        COMP_WORDS=() word= i=0
        while ((i < ${#1})); do
            c=${1:i:1}
            if [[ $c == " " ]]; then COMP_WORDS+=("$word"); word=; else word+=$c; fi
            i=$((i + 1))
        done
        COMP_WORDS+=("$word")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$1 COMP_POINT=${#1}
        _tavo_screens tavo-screens "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sed "s:/\$::" | LC_ALL=C sort' completion "$line" 2>&1) || true
    if [ "$got" != "$expected" ]; then
        echo "FAILED: $how: [$line] offers [${got//$'\n'/, }], not [${expected//$'\n'/, }]" >&2
        status=1
    fi
done
((status)) || echo "ok: $how: ${#cases[@]} lines complete as they must"
exit "$status"
