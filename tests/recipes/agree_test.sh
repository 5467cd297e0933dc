#!/usr/bin/env bash
# The README and the manual page against each other and against what runs
# them:
# - every fenced block of README.md is marked (lib.sh says how), so that no
#   command reaches the README without a test or a stated reason;
# - every recipe is run by a test here or by a CI step, unless marked as
#   not run, and a block marked "ci: FILE" holds only lines of that file;
# - the usage line shown is the one the program prints (its help
#   transcript), and so is the manual's synopsis;
# - every example the manual marks is the README's block of that name, word
#   for word, and the manual has every recipe a user of the installed
#   program needs.
. "$(dirname "$0")/lib.sh"
need man man-db
setup

# Each fence's marker, as "LINE<tab>MARKER".
awk '
    /^```/ {
        if (inside) { inside = 0; next }
        inside = 1
        printf "%d\t%s\n", NR, previous
    }
    { previous = $0 }' "$readme" >"$work/fences"
[ -s "$work/fences" ] || fail "README.md has no command block"

recipes=()
while IFS=$'\t' read -r line marker; do
    if [[ $marker =~ ^'<!-- usage -->'$ ]]; then
        continue
    elif [[ $marker =~ ^'<!-- not run: '.+' -->'$ ]]; then
        continue
    elif [[ $marker =~ ^'<!-- transcript: '[a-z0-9-]+( in: .+)?' -->'$ ]]; then
        continue
    elif [[ $marker =~ ^'<!-- ci: '([^ ]+)' -->'$ ]]; then
        file=${BASH_REMATCH[1]}
        [ -f "$TAVO_SOURCE/$file" ] || fail "README.md line $line: no CI file $file"
        while IFS= read -r command; do
            [[ -z $command || $command == '#'* ]] && continue
            sed 's/^[[:space:]]*//' "$TAVO_SOURCE/$file" | grep -qxF -- "$command" ||
                fail "README.md line $line: $file does not run: $command"
        done < <(readme_block ci "$file")
    elif [[ $marker =~ ^'<!-- recipe: '([a-z0-9-]+)( \(not run: .+\))?' -->'$ ]]; then
        name=${BASH_REMATCH[1]}
        [[ " ${recipes[*]} " != *" $name "* ]] || fail "README.md line $line: a second recipe named $name"
        recipes+=("$name")
        if [ -z "${BASH_REMATCH[2]}" ]; then
            # Run by a test here (readme_block recipe NAME, run_recipes ...
            # NAME) or by a CI step.
            grep -ohE '(readme_block recipe|run_recipes)( [a-z0-9-]+)+' \
                "$TAVO_SOURCE"/tests/recipes/*.sh "$TAVO_SOURCE"/.ci/steps/*.sh |
                sed -E 's/^(readme_block recipe|run_recipes)//' | tr ' ' '\n' | grep -qx "$name" ||
                fail "README.md line $line: no test runs the recipe $name"
        fi
    else
        fail "README.md line $line: a command block without a marker: [$marker]"
    fi
done <"$work/fences"
echo "ok: every block of README.md is marked, and every recipe is run (${#recipes[@]} recipes)"

# The usage line, as the program prints it in the help transcript.
usage=$(readme_block transcript help | sed -n 's/^Usage: //p')
[ -n "$usage" ] || fail "the help transcript shows no usage line"
shown=$(awk '/^<!-- usage -->$/ { getline; getline; print; exit }' "$readme")
[ "$shown" = "$usage" ] || fail "README.md shows the usage as [$shown], the program prints [$usage]"
synopsis=$(MANWIDTH=200 man -l "$manual" 2>/dev/null | col -b | awk 'take { sub(/^ +/, ""); print; take = 0 } /^SYNOPSIS/ { take = 1 }')
[ "$synopsis" = "$usage" ] || fail "the manual's synopsis is [$synopsis], the program prints [$usage]"
echo "ok: README and manual show the usage line the program prints"

# The manual's examples.
usage_text=$(readme_block transcript help | sed -n '/^Error in Parametrs!$/,/^\$ /p' | sed '$d')
[ "$(manual_block usage text)" = "$usage_text" ] || fail "the manual's usage text is not the program's"
[ "$(manual_block transcript example)" = "$(readme_block transcript example)" ] ||
    fail "the manual's example run is not the README's"
for name in $(sed -n 's/^\.\\" recipe: \([a-z0-9-]*\)$/\1/p' "$manual"); do
    [ "$(manual_block recipe "$name")" = "$(readme_block recipe "$name")" ] ||
        fail "the manual's recipe $name is not the README's:
$(diff <(manual_block recipe "$name") <(readme_block recipe "$name"))"
done
for name in "${recipes[@]}"; do
    [ "$name" = build ] && continue    # building from the source is no business of the manual
    grep -qx ".\\\\\" recipe: $name" "$manual" || fail "the manual lacks the recipe $name"
done
echo "ok: the manual's examples are the README's"
