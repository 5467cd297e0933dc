#!/usr/bin/env bash
# The documents against what makes them and what runs them:
# - docs/tavo.1 and the parts of README.md are what tools/make-docs.sh
#   makes of docs/tavo.1.md now;
# - every command block of the manual's source and of README.md (outside
#   the parts it copies) is marked (lib.sh says how), so that no command
#   reaches the documents without a test or a stated reason; every recipe
#   is run by a test here or by a CI step, unless marked as not run; a
#   block marked "ci: FILE" holds only lines of that file;
# - the usage line of the synopsis is the one the program prints (its help
#   transcript), in the source and on the rendered page.
. "$(dirname "$0")/lib.sh"
need lowdown lowdown
need man man-db
setup

"$TAVO_SOURCE/tools/make-docs.sh" --check >"$work/make-docs" 2>&1 || fail "$(cat "$work/make-docs")"
echo "ok: docs/tavo.1 and README.md are what docs/tavo.1.md makes"

# Each fence's marker, as "FILE<tab>LINE<tab>MARKER"; README.md's parts are
# the manual's, checked above.
for file in "$manual" "$readme"; do
    awk -v file="${file#"$TAVO_SOURCE"/}" '
        /^<!-- end of part -->$/ { part = 0; next }
        /^<!-- part: / { part = 1; next }
        part { next }
        /^```/ {
            if (inside) { inside = 0; next }
            inside = 1
            printf "%s\t%d\t%s\n", file, NR, previous
        }
        { previous = $0 }' "$file"
done >"$work/fences"

recipes=()
while IFS=$'\t' read -r file line marker; do
    where="$file line $line"
    if [[ $marker =~ ^'<!-- usage -->'$ || $marker =~ ^'<!-- not run: '.+' -->'$ ||
          $marker =~ ^'<!-- transcript: '[a-z0-9-]+( in: .+)?' -->'$ ]]; then
        continue
    elif [[ $marker =~ ^'<!-- ci: '([^ ]+)' -->'$ ]]; then
        ci=${BASH_REMATCH[1]}
        [ -f "$TAVO_SOURCE/$ci" ] || fail "$where: no CI file $ci"
        while IFS= read -r command; do
            [[ -z $command || $command == '#'* ]] && continue
            sed 's/^[[:space:]]*//' "$TAVO_SOURCE/$ci" | grep -qxF -- "$command" ||
                fail "$where: $ci does not run: $command"
        done < <(doc_block "$TAVO_SOURCE/$file" ci "$ci")
    elif [[ $marker =~ ^'<!-- recipe: '([a-z0-9-]+)( \(not run: .+\))?' -->'$ ]]; then
        name=${BASH_REMATCH[1]}
        [[ " ${recipes[*]} " != *" $name "* ]] || fail "$where: a second recipe named $name"
        recipes+=("$name")
        if [ -z "${BASH_REMATCH[2]}" ]; then
            # Run by a test here ("manual_block recipe NAME", "readme_block
            # recipe NAME", "run_recipes ... NAME") or by a CI step (also
            # "readme_packages NAME", which installs what the block names).
            grep -ohE '((manual|readme)_block recipe|run_recipes|readme_packages)( [a-z0-9-]+)+' \
                "$TAVO_SOURCE"/tests/recipes/*.sh "$TAVO_SOURCE"/.ci/steps/*.sh |
                sed -E 's/^((manual|readme)_block recipe|run_recipes|readme_packages)//' | tr ' ' '\n' | grep -qx "$name" ||
                fail "$where: no test runs the recipe $name"
        fi
    else
        fail "$where: a command block without a marker: [$marker]"
    fi
done <"$work/fences"
echo "ok: every command block is marked, and every recipe is run (${#recipes[@]} recipes)"

usage=$(manual_block transcript help | sed -n 's/^Usage: //p')
[ -n "$usage" ] || fail "the help transcript shows no usage line"
shown=$(awk '/^<!-- usage -->$/ { getline; getline; print; exit }' "$manual")
[ "$shown" = "$usage" ] || fail "the manual's synopsis is [$shown], the program prints [$usage]"
synopsis=$(MANWIDTH=200 man -l "$TAVO_SOURCE/docs/tavo.1" 2>/dev/null | col -b |
    awk 'take { sub(/^ +/, ""); print; take = 0 } /^SYNOPSIS/ { take = 1 }')
[ "$synopsis" = "$usage" ] || fail "the page's synopsis is [$synopsis], the program prints [$usage]"
echo "ok: the synopsis is the usage line the program prints"

# The transcripts' lines on the pages: the groff escapes that lowdown
# writes must keep a hyphen, a quote or a backquote the character it is
# (not a typographic one), and nothing may be added to a line.
for name in tavo tavo-screens; do
    awk -v version="$TAVO_VERSION" '
        inside && /^```/ { inside = 0; next }
        inside && $0 != "" { gsub(/@VERSION@/, version); sub(/^ +/, ""); print }
        taking && /^```/ { inside = 1; taking = 0; next }
        /^<!-- transcript: / { taking = 1 }' "$TAVO_SOURCE/docs/$name.1.md" >"$work/$name.lines"
    [ -s "$work/$name.lines" ] || fail "docs/$name.1.md shows no transcript"
    for locale in C.UTF-8 C; do
        warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$TAVO_SOURCE/docs/$name.1" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "docs/$name.1 renders with warnings in the $locale locale: $warnings"
        LC_ALL=$locale MANWIDTH=200 man -l "$TAVO_SOURCE/docs/$name.1" 2>/dev/null | col -bx | sed 's/^ *//' >"$work/$name.$locale"
        while IFS= read -r line; do
            grep -qxF -- "$line" "$work/$name.$locale" || fail "docs/$name.1 in the $locale locale does not show the transcript's line [$line]"
        done <"$work/$name.lines"
    done
done
echo "ok: the pages render without a warning, the transcripts' lines as the program prints them, in UTF-8 and C"
