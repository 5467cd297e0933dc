#!/usr/bin/env bash
# The README's own recipes, by a POSIX shell: the quick start, in a folder
# holding the sample screen as examples/sample.scr and the program as
# build/release/tavo, as the README's build leaves them; and the install and
# uninstall of the build, into a folder of this test's own in place of
# /usr/local (the commands as written but for that folder, the build's
# folder and sudo). The uninstall must leave that folder as it was before
# the install: laid out as Debian lays out /usr/local, and again with other
# programs' files in the folders tavo shares with them.
# (The README's build command is run by CI's recipes step.)
#
#   readme_test.sh quick-start|install bash|dash|zsh
. "$(dirname "$0")/lib.sh"
recipe=$1
shell=$2
need "$shell" "$shell"
setup

case $recipe in
quick-start)
    # The tree right after the README's build: the sample, and the program
    # in build/release.
    mkdir -p examples build/release
    cp "$sample" examples/sample.scr
    ln -s "$TAVO_RUN" build/release/tavo
    readme_block recipe quick-start >"$work/recipe.sh"
    # Without the test's own tavo on PATH, as a user has none before the
    # install.
    PATH=${PATH#"$work/bin:"} "$shell" "$work/recipe.sh" >"$work/stdout" 2>&1 ||
        fail "the quick start failed: $(cat "$work/stdout")"
    cmp -s examples/sample.scr.bmp "$(reference_bmp "$sample")" || fail "examples/sample.scr.bmp is not the sample's picture"
    tavo -b -i "$sample" "$work/bright-inverse.bmp" >/dev/null
    cmp -s out.bmp "$work/bright-inverse.bmp" || fail "out.bmp is not the sample, bright and inverse"
    [ "$(find . -type f | sort | tr '\n' ' ')" = "./examples/sample.scr ./examples/sample.scr.bmp ./out.bmp " ] ||
        fail "the quick start left other files: $(find . -type f)"
    echo "ok: quick start by $shell" ;;
install)
    prefix=$work/prefix
    adapt() {
        sed -e 's/^sudo //' -e 's#^cmake --install build/release$#& --prefix /usr/local#' \
            -e "s#build/release#$TAVO_BUILD#g" -e "s#/usr/local#$prefix#g"
    }
    readme_block recipe install | adapt >"$work/install.sh"
    readme_block recipe uninstall | adapt >"$work/uninstall.sh"
    # Each layout: the folders (ending in /) and files there before the install.
    layouts=(
        "as Debian makes it:bin/ etc/ games/ include/ lib/ sbin/ share/ share/man/ src/"
        "shared with other programs:bin/other share/man/man1/other.1.gz share/doc/other/README share/bash-completion/completions/other"
    )
    for layout in "${layouts[@]}"; do
        rm -rf "$prefix" && mkdir "$prefix"
        for entry in ${layout#*:}; do
            case $entry in
            */) mkdir -p "$prefix/$entry" ;;
            *) mkdir -p "$(dirname "$prefix/$entry")" && echo other >"$prefix/$entry" ;;
            esac
        done
        (cd "$prefix" && find . | sort) >"$work/before"
        "$shell" "$work/install.sh" >/dev/null || fail "${layout%%:*}: the install failed"
        [ -x "$prefix/bin/tavo" ] && [ -f "$prefix/share/man/man1/tavo.1.gz" ] && [ -f "$prefix/share/doc/tavo/README.md" ] ||
            fail "${layout%%:*}: the install put no program, manual page or README"
        "$shell" "$work/uninstall.sh" || fail "${layout%%:*}: the uninstall failed"
        (cd "$prefix" && find . | sort) >"$work/after"
        diff "$work/before" "$work/after" >"$work/diff" ||
            fail "${layout%%:*}: the uninstall did not leave the folder as it was (< before, > after): $(cat "$work/diff")"
        echo "ok: install and uninstall by $shell, ${layout%%:*}"
    done ;;
*) fail "no such recipe test: $recipe" ;;
esac
