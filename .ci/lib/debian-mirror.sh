#!/usr/bin/env bash
# Prints the address of the Debian archive this machine's apt takes its
# packages from: the first source of its own release (not the security or
# updates suites), in either form of apt's sources. For the CI steps.
set -euo pipefail
. /etc/os-release
codename=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
# The files of the sources that are there (a fresh system may have only one
# form, or none of the list folder's).
there() { local file; for file in "$@"; do [ -f "$file" ] && cat "$file"; done; true; }
{
    # One-line form: deb [options] URI suite components...
    there /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
        awk -v suite="$codename" '$1 == "deb" { sub(/ \[[^]]*\]/, ""); if ($3 == suite) print $2 }'
    # deb822 form: stanzas of Types, URIs, Suites, ...
    there /etc/apt/sources.list.d/*.sources |
        awk -v suite="$codename" '
            /^[ \t]*$/ { if (deb && has) print uri; deb = has = 0; uri = ""; next }
            /^Types:/ { deb = / deb( |$)/ }
            /^URIs:/ { uri = $2 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) has = 1 }
            END { if (deb && has) print uri }'
} | awk 'NR == 1 { print; found = 1 } END { exit !found }' || { echo "no source of $codename in the apt sources" >&2; exit 1; }
