#!/usr/bin/env bash
# The packages, as users get them: every package that tools/make-packages.sh
# makes (the .deb and the .tar.gz for this machine, a .deb for each other
# Linux and a .zip for each Windows that has a toolchain file), made twice
# from the last commit, from two clones in different folders, the second
# with another umask, time zone and locale: each package must be the same
# to the byte both times (changes not committed are not in the clones).
# Those of the first are then checked for what they hold and say: every
# package holds the three tools, tavo, tavo-screens (each with its manual
# page and bash completion on Linux, and there the MIME types and the
# thumbnailer) and the browser page as it was built;
# lintian finds nothing in any .deb, and every link of the installed README
# and documents leads to what is there. The .deb of this machine is
# installed into a throwaway root with dpkg --root, never into this system:
# the tavo and tavo-screens there are run by their full paths, their manual
# pages found, then it is removed again. A tavo already installed on the
# machine is neither used nor touched. The dynamically linked build
# (-DTAVO_STATIC=OFF) is packaged too: refused without the page, then no
# error and no warning from lintian. Also: the manual pages render without
# a warning, and they and CHANGELOG.md name the version.
set -euo pipefail
bash .ci/need git $(tools/make-packages.sh --needs) lintian man-db file

fail() { echo "70-package: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
# lintian and npm leave files in the temporary folder and npm in its cache:
# in this step's own, removed at the end. What lintian reports is its
# answer, whatever its exit status (not 0 when it finds an error).
export npm_config_cache=$work/npm npm_config_update_notifier=false
lintian() { { TMPDIR=$work/tmp command lintian "$@" 2>&1 || true; } | { grep -v '^running with root privileges' || true; }; }

# Made twice, and the same to the byte.
commit=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
make_packages() {   # folder
    git clone -q --no-checkout . "$1"
    git -C "$1" checkout -q "$commit"
    (cd "$1" && TMPDIR=$work/tmp tools/make-packages.sh "$1/build/packages" >"$1.log" 2>&1) ||
        { cat "$1.log"; fail "making the packages in $1 failed"; }
}
first=$work/one
second=$work/two/a/folder/of/another/depth
mkdir -p "${second%/*}"
LC_ALL=C TZ=UTC make_packages "$first"
(umask 077 && LC_ALL=C.UTF-8 TZ=America/St_Johns make_packages "$second")
list() { (cd "$1/build/packages" && ls ./*.deb ./*.tar.gz ./*.zip 2>/dev/null | sed 's#^\./##'); }
[ -n "$(list "$first")" ] || fail "no packages made"
[ "$(list "$first")" = "$(list "$second")" ] ||
    fail "the two builds made other packages: $(list "$first") / $(list "$second")"
for package in $(list "$first"); do
    cmp "$first/build/packages/$package" "$second/build/packages/$package" ||
        fail "$package differs between the two builds"
    echo "$package: the same both times ($(sha256sum <"$first/build/packages/$package" | cut -c1-16))"
done

packages=$first/build/packages
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$packages/build-linux/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in CPackConfig.cmake"
contact=$(sed -n 's/^TAVO_CONTACT:STRING=//p' "$packages/build-linux/CMakeCache.txt")
echo "version $version"

# The programs every package holds, each with its manual page. The pages:
# clean, and of this version; so is the changelog.
programs="tavo tavo-screens"
for program in $programs; do
    warnings=$(MANWIDTH=80 man --warnings -l "docs/$program.1" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "docs/$program.1 renders with warnings: $warnings"
    grep -Eq "^\.TH \"${program^^}\" \"1\" .*\"(tavo|$program) ${version//./\\.}\"" "docs/$program.1" ||
        fail "docs/$program.1 is not the page of version $version"
done
# The page, as make-packages built it.
page=$packages/build-web/index.html
[ -s "$page" ] || fail "make-packages built no page"
grep -q "^## $version " CHANGELOG.md || fail "CHANGELOG.md has no entry for version $version"

# The versions of a Debian changelog, newest first, as dpkg reads them.
versions() { dpkg-parsechangelog -l "$1" --all --format rfc822 | sed -n 's/^Version: //p'; }

# CHANGELOG.md in Debian's form (cmake/debian-changelog.cmake), on a small
# changelog of two releases: one entry each, newest first, dated at midnight
# UTC on the right day of the week (a leap day, and a day in January), the
# text kept as it is, semicolons and brackets included.
cat >"$work/CHANGELOG.md" <<'EOF'
# Changes

Text before the first release.

## 1.1 — 2028-02-29

- One change; with [brackets] and `code`,
  over two lines.

### Fixed
- Another.

## 1.0 — 2027-01-04

The first release.
EOF
cat >"$work/changelog.expected" <<'EOF'
tavo (1.1) unstable; urgency=medium

  * One change; with [brackets] and `code`,
    over two lines.

  Fixed
  * Another.

 -- A Name <a@example.com>  Tue, 29 Feb 2028 00:00:00 +0000

tavo (1.0) unstable; urgency=medium

  The first release.

 -- A Name <a@example.com>  Mon, 4 Jan 2027 00:00:00 +0000
EOF
cmake -DINPUT="$work/CHANGELOG.md" -DOUTPUT="$work/changelog.made" -DPACKAGE=tavo -DMAINTAINER="A Name <a@example.com>" \
    -P cmake/debian-changelog.cmake
diff "$work/changelog.expected" "$work/changelog.made" || fail "cmake/debian-changelog.cmake wrote another changelog"
[ "$(versions "$work/changelog.made" | tr '\n' ' ')" = "1.1 1.0 " ] ||
    fail "dpkg-parsechangelog does not read the two entries"
printf '## 1.2\n' >"$work/CHANGELOG.md"
cmake -DINPUT="$work/CHANGELOG.md" -DOUTPUT="$work/changelog.made" -DPACKAGE=tavo -DMAINTAINER=x \
    -P cmake/debian-changelog.cmake 2>/dev/null && fail "a release heading without a date was taken"

# Every relative link of the README and the documents beside it leads to a
# file or folder that is there.
check_links() {   # folder of the README, what it is
    local document target missing=""
    for document in "$1"/README.md "$1"/docs/*.md; do
        while IFS= read -r target; do
            target=${target%%#*}
            [ -z "$target" ] && continue
            [ -e "$(dirname "$document")/$target" ] || missing+=" ${document#"$1"/}:$target"
        done < <(grep -oE '\]\([^) ]+' "$document" | sed 's/^](//' | grep -vE '^[a-z]+:')
    done
    [ -z "$missing" ] || fail "$2: links to what is not there:$missing"
}
check_links . "the source tree"

# The documents every package holds, by their paths in the package: the
# README, what it links to (docs/), the changelog and the licence.
docs=$(ls docs/*.md docs/pictures/*.png)
linux_docs=$(printf '%s\n' README.md changelog.gz copyright $docs | sed 's#^#usr/share/doc/tavo/#')
expected_deb=$({
    for program in $programs; do
        printf '%s\n' "usr/bin/$program" "usr/share/man/man1/$program.1.gz" "usr/share/bash-completion/completions/$program"
    done
    printf '%s\n' usr/share/tavo/tavo.html usr/share/lintian/overrides/tavo $linux_docs
    printf '%s\n' usr/share/mime/packages/tavo.xml usr/share/thumbnailers/tavo.thumbnailer
} | sort)

# The content of an unpacked Linux package, below its folder for /usr.
check_documents() {   # folder, what it is
    local doc=$1/share/doc/tavo program
    for program in $programs; do
        zcat "$1/share/man/man1/$program.1.gz" | cmp -s - "docs/$program.1" || fail "$2: the manual page of $program is not docs/$program.1"
        cmp -s "$1/share/bash-completion/completions/$program" "tools/bash-completion/$program" ||
            fail "$2: the completion of $program is not tools/bash-completion/$program"
    done
    cmp -s "$1/share/tavo/tavo.html" "$page" || fail "$2: share/tavo/tavo.html is not the page built"
    for desktop in mime/packages/tavo.xml thumbnailers/tavo.thumbnailer; do
        cmp -s "$1/share/$desktop" "share/$desktop" || fail "$2: share/$desktop is not the source's"
    done
    check_links "$doc" "$2"
    # The licence: Debian's machine-readable copyright file, holding LICENSE.
    head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$2: the copyright file is not in the machine-readable format"
    grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" "$doc/copyright" || fail "$2: the copyright file names another holder"
    sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/license"
    sed '1,/^Copyright (c)/d' LICENSE | sed '/./,$!d' | cmp -s - "$work/license" ||
        fail "$2: the licence text in the copyright file is not LICENSE's"
    # The changelog: in Debian's form, one entry for each release of CHANGELOG.md, this version first.
    zcat "$doc/changelog.gz" >"$work/changelog"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] || fail "$2: the changelog's latest entry is not $version"
    [ "$(versions "$work/changelog" | wc -l)" = "$(grep -c '^## ' CHANGELOG.md)" ] ||
        fail "$2: the changelog has another number of entries than CHANGELOG.md"
}

machine_arch=$(dpkg --print-architecture)
for deb in "$packages"/*.deb; do
    name=${deb##*/}
    arch=${name#tavo_"$version"_}
    arch=${arch%.deb}
    field() { dpkg-deb --field "$deb" "$1"; }
    echo "$name: $(field Architecture), Installed-Size $(field Installed-Size)"
    # Every tag, the informational and pedantic ones too, but for one:
    # lintian spells out every run of letters in an executable, machine code
    # among them, and in a static one code bytes spell words (" nam" in the
    # i386 tavo-screens), whatever the program's own text.
    report=$(lintian -I --pedantic --suppress-tags spelling-error-in-binary "$deb")
    [ -z "$report" ] || fail "$name: lintian: $report"
    [ "$(field Package)" = tavo ] || fail "$name: Package is not tavo"
    [ "$(field Version)" = "$version" ] || fail "$name: Version is not $version"
    [ "$(field Architecture)" = "$arch" ] || fail "$name: Architecture is $(field Architecture)"
    [ "$(field Section)" = graphics ] || fail "$name: Section is not graphics"
    field Maintainer | grep -Eq '<[^@>]+@example\.(com|org|net)>$' || fail "$name: Maintainer has no address on a reserved example domain"
    [ "$(field Description | wc -l)" -ge 2 ] || fail "$name: Description has no long text"
    [ -z "$(field Depends)" ] || fail "$name: a static executable, yet Depends: $(field Depends)"
    held=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's#^\./##' | sort)
    [ "$held" = "$expected_deb" ] || fail "$name holds other files than expected:"$'\n'"$(diff <(echo "$expected_deb") <(echo "$held"))"
    rm -rf "$work/deb" && dpkg-deb --extract "$deb" "$work/deb"
    case $arch in
        amd64) machine='64-bit LSB .*, x86-64,' ;;
        i386) machine='32-bit LSB .*, Intel 80386,' ;;
        armhf) machine='32-bit LSB .*, ARM, EABI5 ' ;;
        arm64) machine='64-bit LSB .*, ARM aarch64,' ;;
        *) fail "$name: no machine known for $arch" ;;
    esac
    for program in $programs; do
        file -b "$work/deb/usr/bin/$program" | grep -q "^ELF $machine.* statically linked" ||
            fail "$name: usr/bin/$program is $(file -b "$work/deb/usr/bin/$program")"
    done
    check_documents "$work/deb/usr" "$name"
done
[ -f "$packages/tavo_${version}_$machine_arch.deb" ] || fail "no .deb for this machine, $machine_arch"

# Installed, as dpkg installs it, in a root of its own.
deb=$packages/tavo_${version}_$machine_arch.deb
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
in_root() { dpkg --root="$root" --log="$root/var/log/dpkg.log" "$@" >/dev/null; }
in_root --install "$deb"
mkdir "$work/run"
cp examples/testcard.scr "$work/run/"
(cd "$work/run" && "$root/usr/bin/tavo" -b testcard.scr >stdout) || fail "the installed tavo failed"
printf '\n\n%s\ntavo v%s\n\nCreate file: testcard.scr.bmp\nBright is ON\n' "$contact" "$version" >"$work/stdout"
cmp "$work/run/stdout" "$work/stdout" || fail "the installed tavo printed something else"
"$packages/build-linux/tavo" -b examples/testcard.scr "$work/expected.bmp" >/dev/null
cmp "$work/run/testcard.scr.bmp" "$work/expected.bmp" || fail "the installed tavo wrote another BMP"
# tavo-screens: its version, and a screen dump (one screen: NAME.bmp) as tavo converts it.
"$root/usr/bin/tavo-screens" --version >"$work/run/version" || fail "the installed tavo-screens --version failed"
grep -qwF "$version" "$work/run/version" || fail "the installed tavo-screens --version printed $(cat "$work/run/version")"
mkdir "$work/run/out"
"$root/usr/bin/tavo-screens" -b -d "$work/run/out" "$work/run/testcard.scr" >/dev/null || fail "the installed tavo-screens failed"
cmp "$work/run/out/testcard.scr.bmp" "$work/expected.bmp" || fail "the installed tavo-screens wrote another BMP"
for program in $programs; do
    found=$(MANPATH=$root/usr/share/man man -w "$program")
    [ "$found" = "$root/usr/share/man/man1/$program.1.gz" ] || fail "man finds $found for $program"
    MANPATH=$root/usr/share/man man -P cat "$program" 2>/dev/null | grep -q '^NAME' || fail "man $program shows no page"
done
in_root --remove tavo
left=$(cd "$root" && find . ! -type d ! -path './var/*')
[ -z "$left" ] || fail "dpkg --remove left files behind: $left"

# The .tar.gz: the same files, without Debian's override, to unpack anywhere.
tgz=$packages/tavo-$version-Linux.tar.gz
expected_tgz=$(echo "$expected_deb" | grep -v '^usr/share/lintian/' | sed "s#^usr/#tavo-$version-Linux/#")
held=$(tar -tzf "$tgz" | grep -v '/$' | sort)
[ "$held" = "$expected_tgz" ] || fail "${tgz##*/} holds other files than expected:"$'\n'"$(diff <(echo "$expected_tgz") <(echo "$held"))"
mkdir "$work/tgz" && tar -xzf "$tgz" -C "$work/tgz"
cmp "$work/tgz/tavo-$version-Linux/bin/tavo" "$work/deb/usr/bin/tavo" >/dev/null 2>&1 ||
    cmp "$work/tgz/tavo-$version-Linux/bin/tavo" <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/tavo) ||
    fail "${tgz##*/}: bin/tavo is not the .deb's"
cmp "$work/tgz/tavo-$version-Linux/bin/tavo-screens" <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/tavo-screens) ||
    fail "${tgz##*/}: bin/tavo-screens is not the .deb's"
check_documents "$work/tgz/tavo-$version-Linux" "${tgz##*/}"

# The Windows .zip files: tavo.exe, tavo-screens.exe, scr2bmp.bat, the page
# as tavo.html, the README with what it links to, the changelog and the
# licence, under their names in the source.
for zip in "$packages"/tavo-"$version"-win*.zip; do
    [ -e "$zip" ] || continue
    name=${zip##*/}
    top=${name%.zip}
    expected=$(printf '%s\n' tavo.exe tavo-screens.exe scr2bmp.bat tavo.html README.md CHANGELOG.md LICENSE $docs | sed "s#^#$top/#" | sort)
    held=$(cd "$work" && cmake -E tar tf "$zip" | sort)
    [ "$held" = "$expected" ] || fail "$name holds other files than expected:"$'\n'"$(diff <(echo "$expected") <(echo "$held"))"
    rm -rf "$work/zip" && mkdir "$work/zip" && (cd "$work/zip" && cmake -E tar xf "$zip")
    case $top in
        *-win64) machine='PE32+ executable (console) x86-64' ;;
        *-win32) machine='PE32 executable (console) Intel 80386' ;;
    esac
    for program in $programs; do
        file -b "$work/zip/$top/$program.exe" | grep -q "^$machine" ||
            fail "$name: $program.exe is $(file -b "$work/zip/$top/$program.exe")"
    done
    cmp -s "$work/zip/$top/tavo.html" "$page" || fail "$name: tavo.html is not the page built"
    cmp -s "$work/zip/$top/README.md" README.md || fail "$name: the README is not README.md"
    check_links "$work/zip/$top" "$name"
    echo "$name: checked"
done

# What `cmake --install` puts where: the same files, and no override outside /usr.
cmake --install "$packages/build-linux" --prefix "$work/prefix" >/dev/null
held=$(cd "$work/prefix" && find . -type f | sed 's#^\./##' | sort)
expected=$(echo "$expected_deb" | grep -v '^usr/share/lintian/' | sed 's#^usr/##')
[ "$held" = "$expected" ] || fail "cmake --install puts other files:"$'\n'"$(diff <(echo "$expected") <(echo "$held"))"

# Linked dynamically, for distributions that want that: a clean package that
# names the libraries it needs. Configured without the page, it installs
# without it, but CPack makes no package.
dynamic=$work/dynamic
cmake -S . -B "$dynamic" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_TESTS=OFF -DTAVO_STATIC=OFF >/dev/null
cmake --build "$dynamic" >/dev/null
cmake --install "$dynamic" --prefix "$work/no-page" >/dev/null || fail "cmake --install without the page failed"
[ -x "$work/no-page/bin/tavo-screens" ] && [ ! -e "$work/no-page/share/tavo" ] ||
    fail "cmake --install without the page: no bin/tavo-screens, or a share/tavo"
if (cd "$dynamic" && cpack -G DEB >"$work/cpack.log" 2>&1); then
    fail "cpack made a package without the page"
fi
grep -q 'A package holds the browser page' "$work/cpack.log" || fail "cpack without the page said: $(cat "$work/cpack.log")"
ls "$dynamic"/*.deb >/dev/null 2>&1 && fail "cpack without the page left a .deb"
cmake -S . -B "$dynamic" -DTAVO_PAGE="$page" >/dev/null
(cd "$dynamic" && cpack -G DEB >/dev/null)
deb=$dynamic/tavo_${version}_$machine_arch.deb
report=$(lintian "$deb")
[ -z "$report" ] || fail "the dynamically linked package: lintian: $report"
dpkg-deb --field "$deb" Depends | grep -q libc6 || fail "the dynamically linked package names no libc6 in Depends"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/lintian/overrides/tavo | grep -q statically-linked &&
    fail "the dynamically linked package has the static one's lintian overrides"
echo "the dynamically linked package: Depends: $(dpkg-deb --field "$deb" Depends); lintian, pedantic: $(lintian -I --pedantic "$deb" | tr '\n' ' ')"

echo "packages: $(cd "$packages" && ls ./*.deb ./*.tar.gz ./*.zip | sed 's#^\./##' | tr '\n' ' ')checked"
