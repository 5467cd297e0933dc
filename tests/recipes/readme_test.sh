#!/usr/bin/env bash
# The README's own recipes, by a POSIX shell: the quick start, in a folder
# holding the sample screen as examples/sample.scr and a screen further
# down; and the install and uninstall of the build, into a folder of this
# test's own in place of /usr/local (the commands as written but for that
# folder, the build's folder and sudo), which must leave nothing of tavo.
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
    mkdir -p examples "deeper/a folder"
    cp "$sample" examples/sample.scr
    cp "$testcard" "deeper/a folder/card.scr"
    readme_block recipe quick-start >"$work/recipe.sh"
    "$shell" "$work/recipe.sh" >"$work/stdout" || fail "the quick start failed: $(cat "$work/stdout")"
    cmp -s examples/sample.scr.bmp "$(reference_bmp "$sample")" || fail "examples/sample.scr.bmp is not the sample's picture"
    tavo -b -i "$sample" "$work/bright-inverse.bmp" >/dev/null
    cmp -s out.bmp "$work/bright-inverse.bmp" || fail "out.bmp is not the sample, bright and inverse"
    cmp -s "deeper/a folder/card.scr.bmp" "$(reference_bmp "$testcard")" || fail "the screen further down was not converted"
    [ "$(find . -type f | sort | tr '\n' ' ')" = "./deeper/a folder/card.scr ./deeper/a folder/card.scr.bmp ./examples/sample.scr ./examples/sample.scr.bmp ./out.bmp " ] ||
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
    "$shell" "$work/install.sh" >/dev/null || fail "the install failed"
    [ -x "$prefix/bin/tavo" ] && [ -f "$prefix/share/man/man1/tavo.1.gz" ] && [ -f "$prefix/share/doc/tavo/README.md" ] ||
        fail "the install put no program, manual page or README"
    "$shell" "$work/uninstall.sh" || fail "the uninstall failed"
    left=$(find "$prefix" -type f)
    [ -z "$left" ] || fail "the uninstall left files: $left"
    [ ! -e "$prefix/share/doc/tavo" ] || fail "the uninstall left share/doc/tavo"
    echo "ok: install and uninstall by $shell" ;;
*) fail "no such recipe test: $recipe" ;;
esac
