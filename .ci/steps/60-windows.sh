#!/usr/bin/env bash
# The same suite, unit and end-to-end, against tavo.exe: cross-built for
# 64-bit Windows with MinGW-w64 and run headless under Wine.
set -euo pipefail
bash .ci/need cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64 googletest libstb-dev

# A Wine of its own in a fresh folder, stopped and removed at the end
# whatever happens. A crash exits quietly instead of starting the debugger;
# without a UTF-8 locale Wine mangles names that are not ASCII.
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/tavo-wine-XXXXXX")"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" LC_ALL=C.UTF-8
stop_wine() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT

# The server and the prefix come first, detached from every stream: started
# by the first test instead, Wine's background processes would keep that
# test's output pipe open (seconds per test, or for ever).
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

cmake --workflow --preset windows

# tavo.exe must run on a bare Windows: it may import the system's DLLs only.
imports="$(x86_64-w64-mingw32-objdump -p build/windows/tavo.exe | sed -n 's/^\s*DLL Name: //p' | sort -u)"
echo "tavo.exe imports: $(echo $imports)"
if echo "$imports" | grep -viqE '^(kernel32|msvcrt|ucrtbase|api-ms-win-.*)\.dll$'; then
    echo "tavo.exe needs a DLL that Windows does not have" >&2
    exit 1
fi
