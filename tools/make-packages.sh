#!/usr/bin/env bash
# The packages of a release, made from this tree.
#
#   tools/make-packages.sh [TARGET...] [FOLDER/]
#       builds each target named (every target when none is) afresh in
#       FOLDER/build-<target> and puts its packages in FOLDER (by default
#       build/packages; the folder is the argument with a slash in it);
#       only those targets' compilers are needed
#   tools/make-packages.sh --needs [TARGET...]
#       prints the Debian packages that those builds need
#
# The targets: linux, this machine's Linux (.deb and .tar.gz), and, for each
# toolchain file of cmake/ that is there, a cross build: linux-i686,
# linux-armhf and linux-aarch64 (a .deb each, for 32-bit x86, 32-bit ARM and
# 64-bit ARM Linux), windows and windows-i686 (a .zip each, for 64-bit and
# 32-bit Windows). Builds are of the release configuration, statically
# linked. Every package holds tavo, tavo-screens and the browser page,
# which is built first, once for all targets, in FOLDER/build-web (the web
# preset: WebAssembly, with the clang that is installed and the wasm32
# parts of its version N, and the page's npm packages).
#
# SOURCE_DATE_EPOCH, when not set, is the time of the last commit: every
# time stamp in the packages is that time, so the same commit gives the
# same bytes in any folder, on any day.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# name | toolchain file (none: this machine) | CPack generators | Debian packages of its compilers and zlib
# (a Linux cross target's zlib is not installed: see cross_zlib below)
targets=(
    "linux||DEB;TGZ|g++ zlib1g-dev"
    "linux-i686|cmake/linux-i686.cmake|DEB|g++-i686-linux-gnu"
    "linux-armhf|cmake/linux-armhf.cmake|DEB|g++-arm-linux-gnueabihf"
    "linux-aarch64|cmake/linux-aarch64.cmake|DEB|g++-aarch64-linux-gnu"
    "windows|cmake/mingw-w64-x86_64.cmake|ZIP|g++-mingw-w64-x86-64-posix libz-mingw-w64-dev"
    "windows-i686|cmake/mingw-w64-i686.cmake|ZIP|g++-mingw-w64-i686-posix libz-mingw-w64-dev"
)
# What every build and cmake/repack.cmake use.
common_needs="cmake ninja-build dpkg-dev gzip tar zip"

# What the page's build uses (cmake/wasm32-wasi.cmake): clang and the parts
# of its major version N, that of the installed clang++ or, before there is
# one, of the clang that apt would install; node and npm (Debian's, unless
# an npm is there already, which may come with its own node).
page_needs() {
    local llvm
    if command -v clang++ >/dev/null; then
        llvm=$(clang++ -dumpversion | cut -d. -f1)
    else
        llvm=$(apt-cache show --no-all-versions clang 2>/dev/null |
            sed -n 's/^Depends:.*[ ,]clang-\([0-9][0-9]*\)\([ ,(]\|$\).*/\1/p' | head -1)
        [ -n "$llvm" ] || { echo "make-packages: apt knows no clang (apt-get update?)" >&2; return 1; }
    fi
    echo "clang lld-$llvm llvm-$llvm wasi-libc libc++-$llvm-dev-wasm32 libc++abi-$llvm-dev-wasm32 libclang-rt-$llvm-dev-wasm32"
    command -v npm >/dev/null || echo "nodejs npm"
}

present() { [ -z "$1" ] || [ -f "$root/$1" ]; }

# A Linux cross target's zlib, for tavo-screens: tools/cross-zlib.sh for
# the architecture its toolchain file names.
cross_zlib() {   # toolchain file
    local architecture
    architecture=$(sed -n 's/^set(tavo_linux_debian_architecture \([a-z0-9]*\))$/\1/p' "$root/$1")
    [ -z "$architecture" ] || "$root/tools/cross-zlib.sh" "$architecture"   # none: no Linux cross build
}

# The arguments: --needs, target names, and at most one folder.
needs_only=false folder="" chosen=()
for argument in "$@"; do
    if [ "$argument" = --needs ]; then
        needs_only=true
    elif printf '%s\n' "${targets[@]%%|*}" | grep -qxF -- "$argument"; then
        chosen+=("$argument")
    elif [[ $argument == */* && -z $folder ]]; then
        folder=$argument
    else
        echo "make-packages: no target $argument (the targets: ${targets[*]%%|*})" >&2
        exit 2
    fi
done
if [ ${#chosen[@]} -gt 0 ]; then
    selected=()
    for target in "${targets[@]}"; do
        [[ " ${chosen[*]} " == *" ${target%%|*} "* ]] && selected+=("$target")
    done
    targets=("${selected[@]}")
fi

if $needs_only; then
    needs="$common_needs $(page_needs | tr '\n' ' ')" || exit 1
    needs=${needs% }
    for target in "${targets[@]}"; do
        IFS='|' read -r name toolchain generators packages <<<"$target"
        if present "$toolchain"; then needs+=" $packages"; fi
    done
    echo "$needs"
    exit 0
fi

out=$(mkdir -p "${folder:-$root/build/packages}" && cd "${folder:-$root/build/packages}" && pwd)
if [ -z "${SOURCE_DATE_EPOCH-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) ||
        { echo "make-packages: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
# Only this run's packages in the folder (when every target is made).
if [ ${#chosen[@]} -eq 0 ]; then
    rm -rf "$out"/build-* "$out"/*.deb "$out"/*.tar.gz "$out"/*.zip
fi
echo "make-packages: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"

# The page, the same file in every package.
web=$out/build-web
rm -rf "$web"
(cd "$root" && cmake --preset web -B "$web" -DTAVO_TESTS=OFF -DTAVO_WERROR=OFF) >"$web.log" 2>&1 ||
    { cat "$web.log"; echo "make-packages: the page: configuring failed" >&2; exit 1; }
cmake --build "$web" >>"$web.log" 2>&1 ||
    { cat "$web.log"; echo "make-packages: the page: building failed" >&2; exit 1; }
page=$web/index.html
[ -s "$page" ] || { cat "$web.log"; echo "make-packages: the page: no $page" >&2; exit 1; }
echo "make-packages: the page: $(wc -c <"$page") bytes"

for target in "${targets[@]}"; do
    IFS='|' read -r name toolchain generators packages <<<"$target"
    if ! present "$toolchain"; then
        echo "make-packages: $name: no $toolchain, left out"
        continue
    fi
    build=$out/build-$name
    rm -rf "$build"
    [ -z "$toolchain" ] || cross_zlib "$toolchain" || exit 1
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_TESTS=OFF -DTAVO_PAGE="$page" \
        ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$root/$toolchain"} >"$build.log" 2>&1 ||
        { cat "$build.log"; echo "make-packages: $name: configuring failed" >&2; exit 1; }
    cmake --build "$build" >>"$build.log" 2>&1 ||
        { cat "$build.log"; echo "make-packages: $name: building failed" >&2; exit 1; }
    (cd "$build" && cpack -G "$generators") >>"$build.log" 2>&1 ||
        { cat "$build.log"; echo "make-packages: $name: packaging failed" >&2; exit 1; }
    if grep -q 'CMake Warning' "$build.log"; then
        cat "$build.log"; echo "make-packages: $name: warnings while packaging" >&2; exit 1
    fi
    made=$(find "$build" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \) | sort)
    [ -n "$made" ] || { echo "make-packages: $name: no package" >&2; exit 1; }
    for package in $made; do
        cp "$package" "$out/"
        echo "make-packages: $name: ${package##*/}"
    done
done
