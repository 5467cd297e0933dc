#!/usr/bin/env bash
# The documents made from the manuals' sources, docs/tavo.1.md and
# docs/tavo-screens.1.md.
#
#   tools/make-docs.sh           writes docs/tavo.1, docs/tavo-screens.1 and
#                                the parts of README.md
#   tools/make-docs.sh --check   changes nothing; fails unless all are what
#                                it would write (CI runs this)
#
# docs/NAME.1 is the manual page of docs/NAME.1.md, made by lowdown
# (Debian's package lowdown) with the version of project() in
# CMakeLists.txt and the date of that release in CHANGELOG.md put in for
# @VERSION@ and @DATE@. In README.md, the text between "<!-- part: NAME -->"
# and "<!-- end of part -->" is tavo's manual's part of that name; after
# "<!-- part: NAME (the first N rows of its table) -->" it is that part with
# the rows of its table after the Nth left out. All are committed, so that
# a build never needs lowdown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

check=0
[ "${1-}" = --check ] && check=1
command -v lowdown >/dev/null || { echo "make-docs: lowdown is missing (apt-get install lowdown)" >&2; exit 1; }

version=$(sed -n 's/^project(tavo VERSION \([^ )]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "make-docs: no version in project() of CMakeLists.txt" >&2; exit 1; }
date=$(sed -n "s/^## ${version//./\\.} — \([0-9-]*\)\$/\1/p" "$root/CHANGELOG.md")
[ -n "$date" ] || { echo "make-docs: CHANGELOG.md has no heading \"## $version — YYYY-MM-DD\"" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
manuals=(tavo tavo-screens)
for manual in "${manuals[@]}"; do
    sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" "$root/docs/$manual.1.md" >"$work/$manual.md"
done
cp "$work/tavo.md" "$work/source.md"

# Each page, as lowdown writes it but for five things: each heading on the
# line of its .SH or .SS (where lexgrog and lintian look for the name);
# text set flush left and not hyphenated (HY is the hyphenation that the
# man macros set again in each paragraph), and tables only as wide as their
# text, so that narrow table cells set without a warning; an empty line
# after each table, as after a paragraph; and three dots for the ellipsis
# that lowdown makes of them, where the device has no such character (the
# ASCII one of the C locale, which would warn of it). An example's empty lines stay
# empty, so that what is copied from the page is what the program prints:
# man shows a run of them as one (the manual says so where it matters), and
# nothing but a character of its own, copied with them, would stop it.
for manual in "${manuals[@]}"; do {
    echo ".\\\" The manual page of $manual, made by tools/make-docs.sh from docs/$manual.1.md: edit that."
    lowdown -s -Tman "$work/$manual.md" | sed -e '1{/^\.\\" -\*-/d}' -e 's/^tab(|) expand allbox;$/tab(|) allbox;/' |
        awk '$0 == ".SH" || $0 == ".SS" { heading = $0; next }
             heading != "" { gsub(/"/, "\\(dq"); print heading " \"" $0 "\""; heading = ""; next }
             /^\.TH / { print; print ".nr HY 0"; print ".ad l"; print ".fchar \\[u2026] ..."; next }
             $0 == ".TE" { print; print ".sp"; next }
             { print }'
} >"$work/$manual.1"; done

# The README, each part replaced by the source's.
awk '
    FNR == NR {
        if ($0 ~ /^<!-- end of part -->$/) { name = ""; next }
        if (name != "") { part[name] = part[name] $0 "\n"; next }
        if (match($0, /^<!-- part: [a-z-]+ -->$/)) name = substr($0, 12, length($0) - 15)
        next
    }
    skipping && $0 ~ /^<!-- end of part -->$/ { skipping = 0 }
    skipping { next }
    { print }
    match($0, /^<!-- part: [a-z-]+( \(the first [0-9]+ rows of its table\))? -->$/) {
        name = $3
        rows = $0 ~ /rows of its table/ ? $6 + 0 : -1
        if (!(name in part)) { print "make-docs: README.md: docs/tavo.1.md has no part " name > "/dev/stderr"; exit 1 }
        count = split(part[name], lines, "\n")
        body = 0; row = 0
        for (i = 1; i < count; ++i) {
            if (body && lines[i] ~ /^\|/ && ++row > rows && rows >= 0) continue
            if (lines[i] ~ /^\|---/) body = 1
            else if (lines[i] !~ /^\|/) body = 0
            print lines[i]
        }
        skipping = 1
    }' "$work/source.md" "$root/README.md" >"$work/README.md"

if ((check)); then
    status=0
    for file in docs/tavo.1 docs/tavo-screens.1 README.md; do
        if ! diff -u "$root/$file" "$work/${file##*/}" >"$work/diff"; then
            cat "$work/diff"
            echo "make-docs: $file is not what the manuals' sources make: run tools/make-docs.sh" >&2
            status=1
        fi
    done
    exit "$status"
fi
cp "$work/tavo.1" "$root/docs/tavo.1"
cp "$work/tavo-screens.1" "$root/docs/tavo-screens.1"
cp "$work/README.md" "$root/README.md"
echo "make-docs: docs/tavo.1, docs/tavo-screens.1 and README.md, version $version of $date"
