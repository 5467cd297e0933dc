#!/usr/bin/env bash
# The bash completion (tools/bash-completion/tavo): the four switches before
# the input name, then file names for the input and the output, nothing
# after them. Once sourced alone in a bare bash, and once as bash-completion
# loads it: from where `cmake --install` puts it, found by the name tavo.
#
#   completion_test.sh bare|installed
. "$(dirname "$0")/lib.sh"
how=$1
setup
completion=$TAVO_SOURCE/tools/bash-completion/tavo

mkdir sub
touch -- testcard.scr "my screen.scr" -x.bmp "sub/Level 2.SCR"
files=$'-x.bmp\nmy screen.scr\nsub\ntestcard.scr'

# Each case: the words on the line, the last one being completed, and what
# must be offered (sorted, one a line).
cases=(
    "tavo -|"$'-b\n-i\n-n\n-w'
    "tavo -b|-b"
    "tavo -i -|"$'-b\n-i\n-n\n-w'
    "tavo |$files"
    "tavo -w te|testcard.scr"
    "tavo my|my screen.scr"
    "tavo sub/|sub/Level 2.SCR"
    "tavo testcard.scr |$files"
    "tavo -b testcard.scr -|-x.bmp"
    "tavo -bw testcard.scr |"
    "tavo testcard.scr out.bmp |"
    "tavo -i testcard.scr out.bmp -|"
)

case $how in
bare)
    load="source $(printf '%q' "$completion")" ;;
installed)
    need /usr/share/bash-completion/bash_completion bash-completion
    "$TAVO_CMAKE" --install "$TAVO_BUILD" --prefix "$work/prefix" >/dev/null
    installed=$work/prefix/share/bash-completion/completions/tavo
    [ -f "$installed" ] || fail "cmake --install puts no share/bash-completion/completions/tavo"
    cmp -s "$installed" "$completion" || fail "the installed completion is not tools/bash-completion/tavo"
    # bash-completion finds it by the command's name under XDG_DATA_DIRS.
    load="XDG_DATA_DIRS=$(printf '%q' "$work/prefix/share") BASH_COMPLETION_USER_DIR=/nonexistent
        source /usr/share/bash-completion/bash_completion
        __load_completion tavo || { echo 'bash-completion did not load a completion for tavo'; exit 1; }"
    ;;
*) fail "no such way to load the completion: $how" ;;
esac

for entry in "${cases[@]}"; do
    line=${entry%%|*}
    expected=${entry#*|}
    # In a bash of its own: completions are not for a shell with set -eu.
    got=$(bash --norc --noprofile -c "$load"'
        [ "$(complete -p tavo)" = "complete -F _tavo tavo" ] || { echo "tavo completes by: $(complete -p tavo)"; exit 1; }
        # The words as readline splits them: at each blank not after a backslash.
        COMP_WORDS=() word= i=0
        while ((i < ${#1})); do
            c=${1:i:1}
            if [[ $c == "\\" ]]; then word+=${1:i:2}; i=$((i + 2)); continue; fi
            if [[ $c == " " ]]; then COMP_WORDS+=("$word"); word=; else word+=$c; fi
            i=$((i + 1))
        done
        COMP_WORDS+=("$word")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$1 COMP_POINT=${#1}
        _tavo tavo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' completion "$line" 2>&1) ||
        fail "$how: [$line]: $got"
    [ "$got" = "$expected" ] || fail "$how: [$line] offers [${got//$'\n'/, }], not [${expected//$'\n'/, }]"
done
echo "ok: $how: ${#cases[@]} lines complete as they must"
