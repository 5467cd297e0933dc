#!/usr/bin/env bash
# zlib for a Linux cross target, which tavo-screens links: Debian's
# zlib1g-dev of the target's architecture, unpacked where
# cmake/linux-cross.cmake looks for it, build/cross-zlib/ARCHITECTURE,
# rather than installed. Installed, it would put the target's zlib.h in
# this machine's /usr/include; and Debian 12's s390x zlib1g-dev cannot be
# installed at all beside this machine's zlib1g once that has a security
# update, which the security archive makes for the other architectures but
# not for s390x. An architecture whose folder holds the version apt knows
# is left as it is.
#
#   tools/cross-zlib.sh ARCHITECTURE...    (i386, armhf, arm64, s390x)
#
# apt must know each architecture (dpkg --add-architecture ARCHITECTURE,
# then apt-get update). Used by .ci/steps/14-cross.sh and
# tools/make-packages.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for architecture in "$@"; do
    folder=$root/build/cross-zlib/$architecture
    version=$(apt-cache show --no-all-versions "zlib1g-dev:$architecture" 2>/dev/null | sed -n 's/^Version: //p') || true
    [ -n "$version" ] || {
        echo "cross-zlib: apt knows no zlib1g-dev:$architecture (dpkg --add-architecture $architecture; apt-get update)" >&2
        exit 1
    }
    [ "$(cat "$folder/version" 2>/dev/null)" = "$version" ] && continue
    echo "cross-zlib: unpacking zlib1g-dev:$architecture $version into build/cross-zlib/$architecture"
    work=$(mktemp -d)
    if ! (cd "$work" && apt-get download -qq "zlib1g-dev:$architecture" 2>/dev/null); then
        rm -rf "$work"
        echo "cross-zlib: could not fetch zlib1g-dev:$architecture" >&2
        exit 1
    fi
    rm -rf "$folder" && mkdir -p "$folder"
    dpkg-deb -x "$work"/zlib1g-dev_*_"$architecture".deb "$folder"
    rm -rf "$work"
    echo "$version" >"$folder/version"
done
