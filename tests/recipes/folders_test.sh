#!/usr/bin/env bash
# The manual's recipes for a whole folder, run exactly as written, on
# folders of the project's screens under awkward names with a bad file among
# them: quiet but for one line per failed file, an exit status that says
# whether any failed, each picture the one tavo makes of its screen, nothing
# else written. Among the names are some that a careless pattern takes for
# .scr files (a.scr~, a.scrbak, b.scr2: cmd's *.scr matches them). For the
# POSIX recipes the bad file's name holds a backslash, which must be printed
# as it is (dash's echo would take "\n" in it for a line feed). The POSIX
# recipes run under bash, dash and zsh; the .bat recipe under Windows' cmd
# (Wine's, for a Windows build: TAVO_EMULATOR).
#
#   folders_test.sh folder|tree bash|dash|zsh
#   folders_test.sh bat cmd
. "$(dirname "$0")/lib.sh"
recipe=$1
shell=$2
if [ "$shell" = cmd ]; then
    [ -n "${TAVO_EMULATOR:-}" ] || need wine wine    # no Wine was found for the build
else
    need "$shell" "$shell"
fi
setup
case $recipe in
folder) manual_block recipe folder >"$work/recipe.sh" ;;
tree) manual_block recipe tree >"$work/recipe.sh" ;;
bat) manual_block recipe bat | sed 's/$/\r/' >"$work/scr2bmp.bat" ;;
esac

# Windows' name of a file here: Wine shows this machine's / as Z:.
windows_name() {
    printf 'Z:%s\n' "${1//\//\\}"
}

# Runs the recipe in $work/run. cmd says what failed by its Windows name in
# quotes, at the end of a CR LF line: each becomes ./NAME, as find says it.
run_recipe() {
    if [ "$shell" = cmd ]; then
        local prefix
        prefix=$(windows_name "$work/run")
        (cd "$work/run" && WINEPATH=$(windows_name "$(dirname "$TAVO")") \
            "$TAVO_EMULATOR" cmd /c "$(windows_name "$work/scr2bmp.bat")") |
            tr -d '\r' | prefix="$prefix\\" awk '
                index($0, "failed: \"" ENVIRON["prefix"]) == 1 && /"$/ {
                    name = substr($0, length("failed: \"" ENVIRON["prefix"]) + 1)
                    gsub(/\\/, "/", name)
                    print "failed: ./" substr(name, 1, length(name) - 1)
                    next
                }
                { print }'
        return "${PIPESTATUS[0]}"
    fi
    (cd "$work/run" && "$shell" "$work/recipe.sh")
}

# The output of each screen that the recipe converts, by its name.
output_of() {
    case $recipe in
    folder) printf '%s\n' "$1.bmp" ;;
    tree | bat) printf '%s\n' "${1%.*}.bmp" ;;
    esac
}

# Lays out a folder: each argument is "NAME=SOURCE", SOURCE a screen file, or
# "bad" for a file of one byte, which is no screen.
lay_out() {
    cd "$work" && rm -rf run && mkdir run
    local entry name source
    for entry in "$@"; do
        name=${entry%%=*}
        source=${entry#*=}
        mkdir -p "$work/run/$(dirname -- "$name")"
        if [ "$source" = bad ]; then printf 'x' >"$work/run/$name"; else cp "$source" "$work/run/$name"; fi
    done
    echo 'not a screen' >"$work/run/notes.txt"
}

# Runs the recipe in the folder and checks it: the printed lines, whether it
# reported a failure, and what it made of each screen. Each argument after
# the first two is "NAME=SOURCE" (converted), "NAME=bad" (must be reported
# and leaves an empty output) or "NAME=skip" (not one of the recipe's files:
# nothing may be made of it, and the output of the file whose output name
# it shares stays that file's picture).
check() {
    local case_name=$1 expected_output=$2 entry name source out expected_status=0 status=0
    shift 2
    (cd "$work/run" && find . -type f | sort) >"$work/before"
    run_recipe >"$work/stdout" 2>"$work/stderr" || status=$?
    [ ! -s "$work/stderr" ] || fail "$recipe/$case_name: printed on standard error: $(cat "$work/stderr")"
    [ "$(cat "$work/stdout")" = "$expected_output" ] ||
        fail "$recipe/$case_name: printed [$(cat "$work/stdout")], not [$expected_output]"
    [[ $expected_output == *failed:* ]] && expected_status=1
    if [ "$expected_status" = 0 ]; then
        [ "$status" = 0 ] || fail "$recipe/$case_name: exit status $status although nothing failed"
    else
        [ "$status" != 0 ] || fail "$recipe/$case_name: exit status 0 although a file failed"
    fi

    local made=()
    for entry in "$@"; do
        [[ $entry == *=skip ]] || made+=("./$(output_of "${entry%%=*}")")
    done
    for entry in "$@"; do
        name=${entry%%=*}
        source=${entry#*=}
        out=$(output_of "$name")
        case $source in
        skip)
            [[ " ${made[*]} " == *" ./$out "* || ! -e "$work/run/$out" ]] ||
                fail "$recipe/$case_name: $name is no file of the recipe, yet $out was made"
            continue ;;
        bad)
            [ -f "$work/run/$out" ] && [ ! -s "$work/run/$out" ] ||
                fail "$recipe/$case_name: the failed $name should leave an empty $out" ;;
        *)
            cmp -s "$work/run/$out" "$(reference_bmp "$source")" ||
                fail "$recipe/$case_name: $out is not the picture of $name"
            cmp -s "$work/run/$name" "$source" || fail "$recipe/$case_name: $name was changed" ;;
        esac
    done
    # Nothing but the outputs is new, and nothing is gone.
    (cd "$work/run" && find . -type f | sort) >"$work/after"
    { cat "$work/before"; [ ${#made[@]} -eq 0 ] || printf '%s\n' "${made[@]}"; } | sort >"$work/expected-after"
    diff "$work/expected-after" "$work/after" >"$work/files.diff" ||
        fail "$recipe/$case_name: other files than expected: $(cat "$work/files.diff")"
    echo "ok: $recipe by $shell: $case_name"
}

# The file that is no screen: a name with a backslash where names may hold one.
bad='bad\name.scr'
[ "$shell" != cmd ] || bad=bad.scr

case $recipe in
folder)
    # The current folder only, *.scr as typed, outputs NAME.scr.bmp.
    lay_out testcard.scr="$testcard" "my screen.scr=$sample" "it's & done.scr=$testcard" \
        -b.scr="$sample" "$bad=bad" UPPER.SCR="$testcard" "sub/deeper.scr=$testcard" \
        "a.scr~=$sample" "b.scr2=$sample"
    check "mixed, one bad" "failed: ./$bad" testcard.scr="$testcard" "my screen.scr=$sample" \
        "it's & done.scr=$testcard" -b.scr="$sample" "$bad=bad" UPPER.SCR=skip "sub/deeper.scr=skip" \
        "a.scr~=skip" "b.scr2=skip"
    lay_out testcard.scr="$testcard" "my screen.scr=$sample"
    check "all good" "" testcard.scr="$testcard" "my screen.scr=$sample"
    lay_out
    check "no screen at all" ""
    ;;
tree | bat)
    # The folder and every folder below it, any case of .scr, outputs NAME.bmp.
    lay_out testcard.scr="$testcard" "my screen.scr=$sample" "sub dir/deeper/Level 2.SCR=$testcard" \
        "sub dir/it's & done.Scr=$sample" "sub dir/$bad=bad" "-i.scr=$testcard" "v1.2/shot.scr=$sample" \
        a.scr="$testcard" "a.scr~=$sample" a.scrbak="$sample" "sub dir/b.scr2=$sample" "sub dir/c.SCR~=$sample"
    check "mixed, one bad" "failed: ./sub dir/$bad" testcard.scr="$testcard" "my screen.scr=$sample" \
        "sub dir/deeper/Level 2.SCR=$testcard" "sub dir/it's & done.Scr=$sample" "sub dir/$bad=bad" \
        "-i.scr=$testcard" "v1.2/shot.scr=$sample" a.scr="$testcard" "a.scr~=skip" a.scrbak=skip \
        "sub dir/b.scr2=skip" "sub dir/c.SCR~=skip"
    lay_out "a/b/c.scr=$testcard" "d.SCR=$sample"
    check "all good" "" "a/b/c.scr=$testcard" "d.SCR=$sample"
    lay_out
    check "no screen at all" ""
    ;;
*) fail "no such recipe test: $recipe" ;;
esac
