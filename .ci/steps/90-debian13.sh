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
log=$root.log
cleanup() {
    # Whatever is mounted in there (by this step, or by a debootstrap cut
    # short), innermost first; nothing of the machine may be left mounted
    # when the folder goes.
    local target
    for target in $(findmnt -rno TARGET | grep "^$root/" | sort -r); do
        umount "$target" 2>/dev/null || umount -l "$target" || true
    done
    if findmnt -rno TARGET | grep -q "^$root/"; then
        echo "90-debian13: still mounted under $root; left in place" >&2
        return
    fi
    rm -rf --one-file-system "$root" "$log"
}
trap cleanup EXIT

echo "debootstrap trixie from the machine's archive"
if ! debootstrap --variant=minbase \
        --include=g++,clang,cmake,ninja-build,libgtest-dev,libstb-dev,strace,ca-certificates \
        trixie "$root" "$mirror" >"$log" 2>&1; then
    tail -30 "$log"
    exit 1
fi

# The devices and the process file system the tests use, from the machine.
mount -t proc proc "$root/proc"
for device in null zero full random urandom; do
    [ -e "$root/dev/$device" ] || touch "$root/dev/$device"
    mount --bind "/dev/$device" "$root/dev/$device"
done

git clone --quiet --no-hardlinks "$PWD" "$root/tavo"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    sh -ec 'cd /tavo
        g++ --version | head -1; clang --version | head -1; cmake --version | head -1
        cmake --workflow --preset test
        cmake --workflow --preset clang'
