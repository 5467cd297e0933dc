#!/usr/bin/env bash
# Reproducible packages: every package that tools/make-packages.sh makes,
# made twice from the last commit, from two clones in different folders,
# the second with another umask, time zone and locale; each package must be
# the same to the byte both times. (Changes not committed are not in the
# clones.)
set -euo pipefail
bash .ci/need git $(tools/make-packages.sh --needs)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commit=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
make_packages() {   # folder
    git clone -q --no-checkout . "$1"
    git -C "$1" checkout -q "$commit"
    (cd "$1" && tools/make-packages.sh "$1/build/packages" >"$1.log" 2>&1) ||
        { cat "$1.log"; echo "71-reproducible: making the packages in $1 failed" >&2; exit 1; }
}
first=$work/one
second=$work/two/a/folder/of/another/depth
mkdir -p "${second%/*}"
LC_ALL=C TZ=UTC make_packages "$first"
(umask 077 && LC_ALL=C.UTF-8 TZ=America/St_Johns make_packages "$second")

list() { (cd "$1/build/packages" && ls ./*.deb ./*.tar.gz ./*.zip 2>/dev/null | sed 's#^\./##'); }
[ -n "$(list "$first")" ] || { echo "71-reproducible: no packages made" >&2; exit 1; }
[ "$(list "$first")" = "$(list "$second")" ] ||
    { echo "71-reproducible: the two builds made other packages: $(list "$first") / $(list "$second")" >&2; exit 1; }
failed=0
for package in $(list "$first"); do
    if cmp "$first/build/packages/$package" "$second/build/packages/$package"; then
        echo "$package: the same ($(sha256sum <"$first/build/packages/$package" | cut -c1-16))"
    else
        echo "71-reproducible: $package differs between $first and $second" >&2
        failed=1
    fi
done
exit $failed
