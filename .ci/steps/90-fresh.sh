#!/usr/bin/env bash
# What the README tells a new user, on fresh systems: a minimal Debian 12
# (bookworm) and a minimal Debian 13 (trixie), each made afresh with
# debootstrap --variant=minbase from the package archive this machine uses,
# with nothing installed but the packages the README names for the build,
# the two legs side by side. In each, the project as committed is cloned in
# and run as a user runs it, in the POSIX locale of a bare container: the
# README's build command, which must convert the test card; the packages the
# README names for the tests, then its test command; then the page's build,
# with the packages web/README.md names for it. So a missing package or
# install step fails here, not for a user. Every package list and command is
# read from the documents, none typed again here. The page's test in
# Chromium needs no fresh system and runs on this machine (25-web); Debian
# 13 runs the suite under its clang too, the one place clang 19 builds it
# (installed by then, for the page). Nothing is cached: every run starts
# from an empty tmpfs of its own. Whatever a leg mounts, starts and makes is
# stopped, unmounted and removed at the end, whatever happens.
set -euo pipefail
bash .ci/need debootstrap git

mirror=$(bash .ci/lib/debian-mirror.sh)
commit=$(git rev-parse HEAD)
# The README's packages for the build, which the system is made with.
TAVO_SOURCE=$PWD
. tests/recipes/lib.sh
build_packages=$(readme_packages packages)

# The processes whose root is the folder, and what is mounted in it,
# innermost first.
inside() { local pid; for pid in /proc/[0-9]*; do [ "$(readlink "$pid/root" 2>/dev/null)" = "$1" ] && echo "${pid#/proc/}"; done; true; }
mounted() { findmnt -rno TARGET | grep -e "^$1/" -e "^$1\$" | sort -r || true; }
clean_up() {   # the system's folder
    local root=$1 pid target
    for pid in $(inside "$root"); do kill -KILL "$pid" 2>/dev/null || true; done
    for target in $(mounted "$root"); do
        umount "$target" 2>/dev/null || umount -l "$target" || true
    done
    if [ -n "$(mounted "$root")" ]; then
        echo "90-fresh: still mounted under $root; left in place" >&2
        return 1
    fi
    rm -rf --one-file-system "$root"
}

leg() {   # debian12 or debian13
    local suite root started=$SECONDS
    case $1 in
        debian12) suite=bookworm ;;
        debian13) suite=trixie ;;
    esac
    root=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/tavo-$1-XXXXXX")")
    trap "clean_up '$root'" EXIT
    # The system in memory, where dpkg's syncing of every file it unpacks
    # costs nothing (docs/SPEED.md has the figures).
    mount -t tmpfs -o size=8g,mode=0755 tmpfs "$root"

    echo "debootstrap $suite from $mirror"
    debootstrap --variant=minbase --include="${build_packages// /,}" "$suite" "$root" "$mirror" >"build/ci-logs/$1-debootstrap.log" 2>&1 ||
        { tail -30 "build/ci-logs/$1-debootstrap.log"; return 1; }
    echo "made in $((SECONDS - started)) s"

    # This machine's plumbing, not a step of a user's: how it reaches the
    # package archive and the npm registry (apt's settings for fetching,
    # the CA certificates, npm's settings, the name server).
    cp /etc/resolv.conf "$root/etc/"
    local file
    for file in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
        grep -qs '^Acquire' "$file" && cp "$file" "$root/etc/apt/apt.conf.d/${file##*/}"
    done
    mkdir -p "$root/etc/ssl/certs" "$root/usr/local/share/ca-certificates"
    cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/"
    cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
    [ -f /etc/npmrc ] && cp /etc/npmrc "$root/etc/"
    [ -f /usr/etc/npmrc ] && mkdir -p "$root/usr/etc" && cp /usr/etc/npmrc "$root/usr/etc/"
    [ -f "$HOME/.npmrc" ] && cp "$HOME/.npmrc" "$root/root/"

    # What the tests use of the machine: the process file system, the
    # devices, shared memory for Chromium, terminals for apt's log.
    mount -t proc proc "$root/proc"
    local device
    for device in null zero full random urandom; do
        [ -e "$root/dev/$device" ] || touch "$root/dev/$device"
        mount --bind "/dev/$device" "$root/dev/$device"
    done
    mkdir -p "$root/dev/shm" "$root/dev/pts"
    mount -t tmpfs -o mode=1777,size=512m tmpfs "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"

    git clone --quiet --no-hardlinks --no-checkout "$PWD" "$root/tavo"
    git -C "$root/tavo" checkout --quiet "$commit"

    # Entered as a bare container starts: no variable but the search path,
    # the home folder and the terminal, so no locale (LANG, LC_*) but the
    # POSIX one, in which the README's commands must work too.
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root TERM=dumb LEG="$1" /bin/bash -euo pipefail <<'EOF'
cd /tavo
echo "$(. /etc/os-release && echo "$PRETTY_NAME"); $(g++ --version | head -1); $(cmake --version | head -1)"
step() { echo "$1: $((SECONDS - mark)) s"; mark=$SECONDS; }
mark=$SECONDS

# The README's build command, exactly as it stands there.
TAVO_SOURCE=$PWD
. tests/recipes/lib.sh
readme_block recipe build >/tmp/build.sh
bash /tmp/build.sh >/dev/null
[ "$(head -c 2 examples/testcard.scr.bmp)" = BM ] && [ "$(wc -c <examples/testcard.scr.bmp)" -eq 24694 ] ||
    fail "the README's build command wrote no 24,694-byte BMP of the test card"
step "the README's build command"

# The packages the README names for the tests (those alone, not what they
# recommend), and its test command, in the POSIX locale.
bash .ci/need --no-recommends $(readme_packages test-packages)
readme_block ci .ci/steps/10-linux.sh >/tmp/test.sh
bash /tmp/test.sh
step "the README's test command"

# The page's build: the packages web/README.md names, for the clang the
# system has (N, its version), but the test's (Chromium, fuse-emulator-
# utils), and Node.js with npm; then the web preset's build, which must
# write the page.
bash .ci/need --no-recommends clang
llvm=$(clang++ -dumpversion | cut -d. -f1)
page_packages=$(awk '/^As root, once, the packages/ { take = 1 } take { print } take && /`/ && ++ticks == 2 { exit }' web/README.md |
    tr '\n' ' ' | sed -n 's/^[^`]*`\([^`]*\)`.*/\1/p' | sed "s/-N\b/-$llvm/g")
[ -n "$page_packages" ] || fail "web/README.md names no packages after \"As root, once, the packages\""
bash .ci/need --no-recommends $(printf '%s\n' $page_packages | grep -vx -e chromium -e fuse-emulator-utils) nodejs npm
cmake --preset web -DTAVO_WERROR=ON >/dev/null
cmake --build --preset web
[ -s build/web/index.html ] || fail "the web preset's build wrote no build/web/index.html"
step "the page's build"

if [ "$LEG" = debian13 ]; then
    cmake --workflow --preset clang
    step "the clang workflow"
fi
EOF
    echo "$1: $((SECONDS - started)) s in all"
}
# Also when the step itself is stopped before a leg could clean up.
trap 'for root in "${TMPDIR:-/tmp}"/tavo-debian1[23]-*; do [ -d "$root" ] && clean_up "$(realpath "$root")"; done; true' EXIT
source .ci/lib/legs.sh
run_legs leg debian12 debian13
