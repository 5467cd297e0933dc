#!/usr/bin/env bash
# The same suite, unit and end-to-end, against tavo.exe and tavo-screens.exe
# cross-built with MinGW-w64 for 64-bit and for 32-bit Windows, each run
# headless under Wine (the 32-bit leg under Debian's wine32:i386), the two
# legs side by side.
set -euo pipefail

# 32-bit Wine is a package of the i386 architecture, which then stays
# (.ci/run says why).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "adding the i386 architecture, for wine32"
    dpkg --add-architecture i386
fi
bash .ci/need cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
    wine wine64 wine32:i386 googletest libstb-dev libz-mingw-w64-dev opense-basic

# A Wine of its own in a fresh folder, stopped and removed at the end
# whatever happens, with everything else it writes kept there too: the
# desktop menus and icons that would go to the home folder (winemenubuilder
# is off as well), and the server's folder, which this Wine makes under
# TMPDIR (others under /tmp/.wine-<uid>). A crash exits quietly instead of
# starting the debugger; without a UTF-8 locale Wine mangles names that are
# not ASCII.
work="$(mktemp -d "${TMPDIR:-/tmp}/tavo-wine-XXXXXX")"
WINEPREFIX=$work/prefix
mkdir "$WINEPREFIX"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d" LC_ALL=C.UTF-8
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache TMPDIR=$work
server_root=/tmp/.wine-$(id -u)
server_root_was_there=false
[ -d "$server_root" ] && server_root_was_there=true
server_dir=$server_root/$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
stop_wine() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    rm -rf "$work" "$server_dir"
    if ! $server_root_was_there; then
        rmdir "$server_root" 2>/dev/null || true
    fi
}
trap stop_wine EXIT

# The server and the prefix come first, detached from every stream: started
# by the first test instead, Wine's background processes would keep that
# test's output pipe open (seconds per test, or for ever).
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

leg() { cmake --workflow --preset "$1"; }
source .ci/lib/legs.sh
run_legs leg windows windows-i686

# tavo.exe and tavo-screens.exe must run on a bare Windows: they may import
# the system's DLLs only (zlib is linked in, not zlib1.dll).
for leg in windows:x86_64 windows-i686:i686; do
    for program in tavo tavo-screens; do
        exe=build/${leg%%:*}/$program.exe
        imports="$("${leg#*:}-w64-mingw32-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)"
        echo "${leg%%:*}: $program.exe imports: $(echo $imports)"
        if echo "$imports" | grep -viqE '^(kernel32|msvcrt|ucrtbase|api-ms-win-.*)\.dll$'; then
            echo "${leg%%:*}: $program.exe needs a DLL that Windows does not have" >&2
            exit 1
        fi
    done
done
