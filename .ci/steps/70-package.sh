#!/usr/bin/env bash
# The packages, as a user gets them: builds the .deb and the .tar.gz from the
# release build, checks what they hold and say, installs the .deb on this
# machine, runs the installed tavo and finds its manual page, then removes
# the package again so that later steps see the machine as it was. Also:
# the manual page renders without a warning, every place that names the
# version names the project's, and the README's pictures are the program's
# own output.
set -euo pipefail
bash .ci/need cmake ninja-build g++ dpkg-dev man-db file imagemagick

fail() { echo "70-package: $*" >&2; exit 1; }
work=$(mktemp -d)
installed=false
cleanup() {
    if $installed; then dpkg -r tavo >/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

cmake --preset release >/dev/null
cmake --build --preset release
release=$PWD/build/release
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$release/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in CPackConfig.cmake"
echo "version $version"

# The manual page: clean, and of this version; so is the changelog.
warnings=$(MANWIDTH=80 man --warnings -l docs/tavo.1 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "docs/tavo.1 renders with warnings: $warnings"
grep -q "^\.TH TAVO 1 .*\"tavo $version\"" docs/tavo.1 || fail "docs/tavo.1 is not the page of version $version"
grep -q "^## $version " CHANGELOG.md || fail "CHANGELOG.md has no entry for version $version"

# What `cmake --install` puts where.
cmake --install "$release" --prefix "$work/prefix" >/dev/null
for file in bin/tavo share/man/man1/tavo.1; do
    [ -f "$work/prefix/$file" ] || fail "cmake --install puts no $file"
done

# The packages.
rm -f "$release"/tavo_*.deb "$release"/tavo-*.tar.gz
(cd "$release" && cpack -G "DEB;TGZ" >/dev/null)
deb=$release/tavo_${version}_$(dpkg --print-architecture).deb
tgz=$release/tavo-$version-Linux.tar.gz
[ -f "$deb" ] || fail "no $deb"
[ -f "$tgz" ] || fail "no $tgz"

# The .deb's control fields.
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tavo ] || fail "Package is not tavo"
[ "$(field Version)" = "$version" ] || fail "Version is not $version"
[ "$(field Section)" = graphics ] || fail "Section is not graphics"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong Architecture"
field Maintainer | grep -Eq '<[^@>]+@example\.(com|org|net)>$' || fail "Maintainer has no address on a reserved example domain"
[ "$(field Description | wc -l)" -ge 2 ] || fail "Description has no long text"

# Its files, and its dependencies: none for a static executable, the C and
# C++ libraries for a dynamic one.
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/tavo ./usr/share/man/man1/tavo.1; do
    grep -q " $file\$" <<<"$contents" || fail ".deb holds no $file"
done
dpkg-deb --extract "$deb" "$work/deb"
if file "$work/deb/usr/bin/tavo" | grep -q 'statically linked'; then
    [ -z "$(field Depends)" ] || fail "a static executable, yet Depends: $(field Depends)"
else
    field Depends | grep -q libc6 || fail "a dynamic executable, yet no libc6 in Depends"
fi

# The .tar.gz.
listing=$(tar -tzf "$tgz")
for file in bin/tavo share/man/man1/tavo.1; do
    grep -qx "tavo-$version-Linux/$file" <<<"$listing" || fail ".tar.gz holds no $file"
done

# Installed: tavo on the path, converting a screen as the build does.
dpkg -i "$deb" >/dev/null
installed=true
[ "$(command -v tavo)" = /usr/bin/tavo ] || fail "tavo is not /usr/bin/tavo once installed"
mkdir "$work/run"
cp examples/testcard.scr "$work/run/"
(cd "$work/run" && tavo -b testcard.scr >stdout) || fail "the installed tavo failed"
contact=$(sed -n 's/^TAVO_CONTACT:STRING=//p' "$release/CMakeCache.txt")
printf '\n\n%s\ntavo v%s\n\nCreate file: testcard.scr.bmp\nBright is ON\n' "$contact" "$version" >"$work/stdout"
cmp "$work/run/stdout" "$work/stdout" || fail "the installed tavo printed something else"
"$release/tavo" -b examples/testcard.scr "$work/expected.bmp" >/dev/null
cmp "$work/run/testcard.scr.bmp" "$work/expected.bmp" || fail "the installed tavo wrote another BMP"
[ "$(man -w tavo)" = /usr/share/man/man1/tavo.1 ] || fail "man -w tavo finds $(man -w tavo 2>&1)"
man -P cat tavo 2>/dev/null | grep -q '^EXIT STATUS' || fail "man tavo shows no page"

# Removed again.
dpkg -r tavo >/dev/null
installed=false
[ ! -e /usr/bin/tavo ] && [ ! -e /usr/share/man/man1/tavo.1 ] || fail "dpkg -r left files behind"

# The Windows package, once the project has its cross build: a .zip of
# tavo.exe (the Windows step runs it under Wine).
if [ -f cmake/mingw-w64-x86_64.cmake ]; then
    bash .ci/need g++-mingw-w64-x86-64-posix
    windows=$PWD/build/windows-package
    cmake -S . -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DTAVO_TESTS=OFF >/dev/null
    cmake --build "$windows"
    rm -f "$windows"/tavo-*.zip
    (cd "$windows" && cpack >/dev/null)
    zip=$(ls "$windows"/tavo-"$version"-*.zip)
    listing=$(cd "$work" && cmake -E tar tf "$zip")
    grep -Eqx "tavo-$version-win(32|64)/tavo.exe" <<<"$listing" || fail "$(basename "$zip") holds no tavo.exe"
    (cd "$work" && cmake -E tar xf "$zip")
    file "$work"/tavo-"$version"-win*/tavo.exe | grep -q 'PE32+\? executable (console)' || fail "tavo.exe is no console program"
    echo "windows package: $(basename "$zip")"
fi

# The README's pictures and the sample screen are what the program makes now.
tools/make-pictures.sh --check

echo "packages: $(basename "$deb"), $(basename "$tgz"): checked, installed, run, removed"
