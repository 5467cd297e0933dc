#!/usr/bin/env bash
# The browser page: its rules without the browser under `node --test`;
# the conversion core compiled to WebAssembly with Debian's packages, built
# into one build/web/index.html with the web preset, and tested in headless
# Chromium against the native program (the release build), from 127.0.0.1
# and from file://. Installs through .ci/need whatever the build and the
# test use that is missing, and only that: no package they merely
# recommend, so that nothing the page needs is there by chance. The CI step
# 25-web.sh runs it on the host, 90-fresh.sh in fresh Debian 12 and 13
# systems, where that is everything; on a developer's machine,
# `bash .ci/lib/web.sh` does the same.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/need --no-recommends cmake ninja-build g++ zlib1g-dev clang

# The WebAssembly parts of the clang that is installed (its linker, its
# archiver, the libraries), and the browser.
llvm=$(clang++ -dumpversion | cut -d. -f1)
bash .ci/need --no-recommends "lld-$llvm" "llvm-$llvm" wasi-libc "libc++-$llvm-dev-wasm32" \
    "libc++abi-$llvm-dev-wasm32" "libclang-rt-$llvm-dev-wasm32" chromium fuse-emulator-utils
command -v npm >/dev/null || bash .ci/need --no-recommends nodejs npm

# The rules without the browser first: a second, and no build.
node --test web/test

# Everything the browser, npm and the test write goes into one folder, which
# goes at the end: profiles, downloads, the npm cache. Playwright closes the
# browser it started, and the test stops its server.
work=$(mktemp -d "${TMPDIR:-/tmp}/tavo-web-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work npm_config_cache=$work/npm XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data

cmake --preset release >/dev/null
cmake --build --preset release
cmake --preset web -DTAVO_WERROR=ON -DTAVO_NATIVE="$PWD/build/release/tavo" >/dev/null
cmake --build --preset web
ctest --preset web
