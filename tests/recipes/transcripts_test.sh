#!/usr/bin/env bash
# Every session at a prompt that the manual shows, replayed: each "$ " line
# is run by the shell named (bash, dash or zsh: none of them needs another
# shell's ways) in a folder of its own, and everything printed must be the
# manual's text, line for line, with the project's version put in and the
# banner's contact address aside (it is set when the program is built).
#
# A transcript is marked <!-- transcript: NAME --> before its fence; the
# folder holds a copy of the test card named screen.scr, or the files named
# after "in:" (<!-- transcript: NAME in: a.scr b.scr -->): the test card
# first, the sample screen after it (two screens, not two copies of one:
# an output that is a copy of the input is refused).
. "$(dirname "$0")/lib.sh"
shell=$1
need "$shell" "$shell"
setup

markers=$(grep -E '^<!-- transcript: ' "$manual" | sed -E 's/^<!-- transcript: (.*) -->$/\1/')
[ -n "$markers" ] || fail "the manual shows no transcript"

while IFS= read -r marker; do
    name=${marker%% *}
    files=screen.scr
    [[ $marker == *" in: "* ]] && files=${marker#* in: }

    cd "$work" && rm -rf run && mkdir run
    screen=$testcard
    for file in $files; do cp "$screen" "$work/run/$file"; screen=$sample; done

    manual_block transcript "$name" | sed "s/tavo@example\.com/$TAVO_CONTACT/" >"$work/expected"
    grep -q '^\$ ' "$work/expected" || fail "transcript $name has no command"

    # The session as a script: each command shown as typed, then run with
    # the exit status of the one before it in $? (zsh keeps its own $status).
    while IFS= read -r line; do
        [[ $line == '$ '* ]] || continue
        printf 'last=$?; printf "%%s\\n" %s; (exit "$last"); %s\n' "'${line//\'/\'\\\'\'}'" "${line#\$ }"
    done <"$work/expected" >"$work/session.sh"
    (cd "$work/run" && "$shell" "$work/session.sh") >"$work/printed" 2>&1 || true

    if ! diff "$work/expected" "$work/printed" >"$work/diff"; then
        fail "transcript $name is not what the program prints (< manual, > printed):
$(cat "$work/diff")"
    fi
    echo "ok: transcript $name by $shell"
done <<<"$markers"
