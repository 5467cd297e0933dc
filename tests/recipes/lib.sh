# What the recipe tests share; sourced by each of them (bash).
#
# The commands of the manual's source (docs/tavo.1.md, from which the page
# and the README's parts are made) and of README.md are each marked by an
# HTML comment on the line before the block's fence:
#   <!-- recipe: NAME -->        run by a test here or by a CI step; with
#                                "(not run: WHY)" after the name, run by none
#   <!-- transcript: NAME -->    a session at a prompt: "$ " lines are run,
#                                the other lines are what they must print
#   <!-- ci: FILE -->            every command in it is a line of that CI file
#   <!-- not run: WHY -->        not run anywhere, and why
#   <!-- usage -->               the usage line, as the program prints it
# The manual's source writes the version as @VERSION@.
#
# The environment of every test (set by tests/recipes/CMakeLists.txt):
#   TAVO            the built program
#   TAVO_RUN        a script that runs it, through the emulator of a cross
#                   build
#   TAVO_EMULATOR   a script that runs the emulator alone, if there is one
#   TAVO_SOURCE     the source tree
#   TAVO_CONTACT, TAVO_VERSION   the contact address the program was built
#                   with, and the project's version
#   TAVO_CMAKE, TAVO_BUILD   cmake, and the build folder
#   TAVO_RECIPES_REQUIRE_TOOLS=1   a missing tool fails the test instead of
#                   skipping it (the CI step that installs them sets it)
set -euo pipefail

readme=$TAVO_SOURCE/README.md
manual=$TAVO_SOURCE/docs/tavo.1.md
testcard=$TAVO_SOURCE/examples/testcard.scr
sample=$TAVO_SOURCE/examples/sample.scr

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Skips the test (ctest's SKIP_RETURN_CODE) unless the command (or the file,
# when given with its path) is there; `need convert imagemagick` names the
# Debian package that has it.
need() {
    local command=$1 package=$2
    if [ "$command" = convert ]; then
        # Only ImageMagick's own convert will do, not a look-alike on PATH.
        convert -version 2>/dev/null | grep -q ImageMagick && return 0
    elif [[ $command == */* ]]; then
        [ -e "$command" ] && return 0    # a file the package installs
    elif command -v "$command" >/dev/null; then
        return 0
    fi
    if [ "${TAVO_RECIPES_REQUIRE_TOOLS:-0}" = 1 ]; then
        fail "$command is missing (Debian package $package)"
    fi
    echo "SKIPPED: $command is missing (apt-get install $package)"
    exit 77
}

# The text of the block marked "<!-- KIND: NAME -->" (or
# "<!-- KIND: NAME more words -->") in a Markdown file, exactly.
doc_block() {
    local file=$1 kind=$2 name=$3 text
    text=$(awk -v marker="<!-- $kind: $name" '
        found == 1 { if ($0 !~ /^```/) exit 2; found = 2; next }
        found == 2 { if ($0 ~ /^```/) { done = 1; exit } print; next }
        ($0 == marker " -->" || index($0, marker " ") == 1 && $0 ~ / -->$/) { found = 1 }
        END { if (!done) exit 3 }' "$file") || fail "${file#"$TAVO_SOURCE"/} has no block marked <!-- $kind: $name -->"
    printf '%s\n' "$text"
}

# A block of README.md; a block of the manual, with the version put in.
readme_block() { doc_block "$readme" "$@"; }

# The packages that the README's block "recipe: NAME" installs: the block
# is one line, "sudo apt install PACKAGE...".
readme_packages() {
    local text
    text=$(readme_block recipe "$1")
    [[ $text =~ ^sudo\ apt\ install(\ [a-z0-9][a-z0-9.+-]+)+$ ]] ||
        fail "README.md: the block recipe: $1 is not one line \"sudo apt install PACKAGE...\": [$text]"
    printf '%s\n' "${text#sudo apt install }"
}
manual_block() { doc_block "$manual" "$@" | sed "s/@VERSION@/${TAVO_VERSION:?}/g"; }

# A new folder, removed when the test ends, with the program on PATH as
# `tavo`. Sets $work; changes to $work/run.
setup() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/tavo-recipes-XXXXXX")
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/bin" "$work/run"
    ln -s "$TAVO_RUN" "$work/bin/tavo"
    PATH=$work/bin:$PATH
    cd "$work/run"
}

# The BMP that the program makes of a screen, as a file in $work.
reference_bmp() {
    local out
    out=$work/reference-$(basename "$1").bmp
    [ -f "$out" ] || tavo "$1" "$out" >/dev/null || fail "tavo $1 failed"
    printf '%s\n' "$out"
}
