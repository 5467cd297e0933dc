#!/usr/bin/env bash
# The test workflows on Debian 13 (trixie), with that system's own g++ and
# clang: a minimal Debian 13 made with debootstrap from the package archive
# this machine uses, the project cloned into it (what is committed), and
# the test and clang workflows run inside. Whatever the step mounts and
# makes is unmounted and removed at the end, whatever happens.
set -euo pipefail
bash .ci/need debootstrap git

mirror=$(bash .ci/lib/debian-mirror.sh)
root=$(mktemp -d "${TMPDIR:-/tmp}/tavo-debian13-XXXXXX")
mounted=()
cleanup() {
    local index
    for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
        umount "${mounted[$index]}" 2>/dev/null || umount -l "${mounted[$index]}" || true
    done
    # Nothing of the machine may still be mounted in there when it goes.
    if findmnt -rno TARGET | grep -q "^$root/"; then
        echo "90-debian13: still mounted under $root; left in place" >&2
        return
    fi
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "debootstrap trixie from the machine's archive"
if ! debootstrap --variant=minbase \
        --include=g++,clang,cmake,ninja-build,libgtest-dev,libstb-dev,ca-certificates \
        trixie "$root" "$mirror" >"$root.log" 2>&1; then
    tail -30 "$root.log"
    rm -f "$root.log"
    exit 1
fi
rm -f "$root.log"

# The devices and the process file system the tests use, from the machine.
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
for device in null zero full random urandom; do
    [ -e "$root/dev/$device" ] || touch "$root/dev/$device"
    mount --bind "/dev/$device" "$root/dev/$device" && mounted+=("$root/dev/$device")
done

git clone --quiet --no-hardlinks "$PWD" "$root/tavo"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    sh -ec 'cd /tavo
        g++ --version | head -1; clang --version | head -1; cmake --version | head -1
        cmake --workflow --preset test
        cmake --workflow --preset clang'
