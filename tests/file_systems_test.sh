#!/usr/bin/env bash
# What a tavo-screens run leaves behind, tried on each file system its
# manual names: ext4, xfs and btrfs (images on loop devices), tmpfs,
# bindfs over tmpfs, and an overlay. On each: new outputs whole and nothing
# left beside them, a replaced file with its old permissions, an input
# kept, a killed run's file removed by the next run; through bindfs and the
# overlay, an input seen through the view kept. On xfs, a crash right
# after a replace (the file system shut down without its log written, as
# file-system test suites do it): after it the name holds the old file or
# the new one, whole.
#
#   file_systems_test.sh TAVO_SCREENS
#
# Exit status 77 (skipped) when a tool it needs is missing (the message
# names its Debian package) or when not run as root (loop devices and
# mounts); every other failure fails.
set -u
program=$1

skip() { echo "not run: $*"; exit 77; }
for tool in mkfs.ext4:e2fsprogs mkfs.xfs:xfsprogs xfs_io:xfsprogs mkfs.btrfs:btrfs-progs bindfs:bindfs \
    losetup:mount unshare:util-linux cmp:diffutils; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || skip "${tool%%:*} is missing (Debian's package ${tool#*:})"
done
[ "$(id -u)" = 0 ] || skip "it needs root, for loop devices and mounts"

# The rest in a mount namespace of its own: every mount ends with it.
if [ "${TAVO_FS_TEST_INSIDE-}" != 1 ]; then
    TAVO_FS_TEST_INSIDE=1 exec unshare -m --propagation private "$BASH" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavo-fs-XXXXXX")
trap 'umount -R "$work/mnt" 2>/dev/null; umount -R "$work" 2>/dev/null; rm -rf "$work"' EXIT
mount -t tmpfs -o size=1200m tmpfs "$work" || { echo "cannot mount a tmpfs"; exit 1; }
mkdir "$work/mnt" "$work/ref"
failures=0
fail() { echo "FAIL [$where]: $*"; failures=$((failures + 1)); }

# Two screen dumps and their pictures, made where nothing is in the way.
head -c 6912 /dev/urandom >"$work/ref/a.scr"
head -c 6912 /dev/urandom >"$work/ref/b.scr"
(cd "$work/ref" && "$program" a.scr b.scr >/dev/null) || { echo "the reference run failed"; exit 1; }
old="$work/ref/old"
head -c 40000 /dev/zero | tr '\0' '\356' >"$old"

# A process that runs no more, whose number a killed run's file bears.
sh -c 'exit 0' & dead=$!
wait "$dead"

same() { cmp -s "$1" "$2"; }
leftovers() { find "$1" -maxdepth 1 -name '.tavo-screens.*' | wc -l; }

# The plain cases, in the folder $1.
plain_cases() {
    local d=$1
    cp "$work/ref/a.scr" "$work/ref/b.scr" "$d/"
    (cd "$d" && "$program" a.scr b.scr >/dev/null 2>&1) || fail "new outputs: exit status $?"
    same "$d/a.scr.bmp" "$work/ref/a.scr.bmp" && same "$d/b.scr.bmp" "$work/ref/b.scr.bmp" || fail "new outputs not whole"
    [ "$(leftovers "$d")" = 0 ] || fail "files left beside the new outputs"

    cp "$old" "$d/a.scr.bmp" && chmod 600 "$d/a.scr.bmp"
    (cd "$d" && "$program" a.scr >/dev/null 2>&1) || fail "replacing: exit status $?"
    same "$d/a.scr.bmp" "$work/ref/a.scr.bmp" || fail "the replaced file is not the picture"
    [ "$(stat -c %a "$d/a.scr.bmp")" = 600 ] || fail "the replaced file has permissions $(stat -c %a "$d/a.scr.bmp"), not 600"

    cp "$work/ref/b.scr" "$d/a.scr.bmp"   # an input of the run
    (cd "$d" && "$program" a.scr a.scr.bmp >/dev/null 2>&1) && fail "an input was not kept (exit status 0)"
    same "$d/a.scr.bmp" "$work/ref/b.scr" || fail "an input was written over"

    : >"$d/.tavo-screens.$dead.0"
    : >"$d/.tavo-screens.$$.0"   # this shell runs: kept
    (cd "$d" && "$program" b.scr >/dev/null 2>&1) || fail "the run after a killed one: exit status $?"
    [ ! -e "$d/.tavo-screens.$dead.0" ] || fail "a killed run's file was not removed"
    [ -e "$d/.tavo-screens.$$.0" ] || fail "a running process's file was removed"
    rm -f "$d/.tavo-screens.$$.0"
}

# An input seen through the view $2 of the folder $1: kept.
view_case() {
    local source=$1 view=$2
    cp "$work/ref/a.scr" "$source/a.scr"
    cp "$work/ref/b.scr" "$source/a.scr.bmp"
    (cd "$work" && "$program" -d "$view" "$source/a.scr" "$source/a.scr.bmp" >/dev/null 2>"$work/errors") &&
        fail "an input through the view was not kept (exit status 0)"
    grep -q "holds the same bytes as the input" "$work/errors" || fail "the message: $(cat "$work/errors")"
    same "$source/a.scr.bmp" "$work/ref/b.scr" || fail "an input through the view was written over"
}

image() {   # image FS MKFS...: a fresh image of FS at $work/mnt
    local fs=$1
    shift
    rm -f "$work/$fs.img"
    truncate -s 320m "$work/$fs.img"
    "$@" "$work/$fs.img" >/dev/null 2>&1 || { fail "$* failed"; return 1; }
    mount -o loop "$work/$fs.img" "$work/mnt" || { fail "cannot mount the $fs image on a loop device"; return 1; }
}

for fs in ext4 xfs btrfs; do
    where=$fs
    case $fs in
    ext4) image ext4 mkfs.ext4 -q -F || continue ;;
    xfs) image xfs mkfs.xfs -q -f || continue ;;
    btrfs) image btrfs mkfs.btrfs -q -f || continue ;;
    esac
    mkdir "$work/mnt/d"
    plain_cases "$work/mnt/d"
    umount "$work/mnt"
done

where=tmpfs
mount -t tmpfs tmpfs "$work/mnt" && { mkdir "$work/mnt/d"; plain_cases "$work/mnt/d"; umount "$work/mnt"; }

where=bindfs
mkdir -p "$work/src" "$work/view"
if bindfs "$work/src" "$work/view"; then
    plain_cases "$work/view"
    view_case "$work/src" "$work/view"
    umount "$work/view"
else
    fail "bindfs could not mount"
fi

where=overlayfs
rm -rf "$work/src" && mkdir -p "$work/src" "$work/upper" "$work/ow" "$work/merged"
if mount -t overlay overlay -o "lowerdir=$work/src,upperdir=$work/upper,workdir=$work/ow" "$work/merged"; then
    plain_cases "$work/merged"
    view_case "$work/upper" "$work/merged"
    umount "$work/merged"
else
    fail "the overlay could not be mounted"
fi

# A crash right after a replace, on xfs: the old file whole on the disk
# first, then the run, then the file system shut down as a crash leaves it,
# and mounted again: with its log written first (-f), so that the rename is
# on the disk whether the new file's bytes are or not (without the flush
# before the rename, the name then holds 0 bytes); and without.
where=xfs-crash
for round in -f "" -f; do
    image xfs mkfs.xfs -q -f || break
    mkdir "$work/mnt/d"
    cp "$work/ref/a.scr" "$work/mnt/d/" && cp "$old" "$work/mnt/d/a.scr.bmp" && sync -f "$work/mnt/d"
    (cd "$work/mnt/d" && "$program" a.scr >/dev/null 2>&1) || fail "shutdown $round: the run failed"
    xfs_io -x -c "shutdown $round" "$work/mnt" || { fail "xfs_io could not shut the file system down"; break; }
    umount "$work/mnt" && mount -o loop "$work/xfs.img" "$work/mnt" || { fail "the image did not mount again"; break; }
    if same "$work/mnt/d/a.scr.bmp" "$work/ref/a.scr.bmp"; then
        echo "xfs crash (shutdown $round): the new file, whole"
    elif same "$work/mnt/d/a.scr.bmp" "$old"; then
        echo "xfs crash (shutdown $round): the old file, whole"
    else
        fail "shutdown $round: after the crash the name holds $(stat -c %s "$work/mnt/d/a.scr.bmp" 2>/dev/null || echo no) bytes, neither file"
    fi
    umount "$work/mnt"
done

[ "$failures" = 0 ] && echo "every case held on ext4, xfs, btrfs, tmpfs, bindfs, overlayfs"
[ "$failures" = 0 ]
