#!/usr/bin/env bash
# The fuzz targets for a bounded time from their seed corpora, after the saved
# regression cases and the seeds have been replayed; then how much of the
# code under test the grown corpora reach. A crash, a hang or a broken
# invariant fails the step and leaves the input under build/fuzz/runs.
#
# The targets are the ones fuzz/CMakeLists.txt defines, the sanitizer
# options the fuzz test preset's in CMakePresets.json; the LLVM tools and
# the fuzzer's run-time are those of the installed clang's version.
set -euo pipefail
bash .ci/need cmake ninja-build clang zlib1g-dev
llvm=$(clang++ -dumpversion | cut -d. -f1)
bash .ci/need "llvm-$llvm" "libclang-rt-$llvm-dev"
while IFS= read -r setting; do
    export "${setting?}"
done < <(cmake -DPRESET=fuzz -P .ci/preset-env.cmake)
[ -n "${ASAN_OPTIONS-}" ] || { echo "30-fuzz: the fuzz test preset sets no ASAN_OPTIONS" >&2; exit 1; }
cmake --workflow --preset fuzz

seconds=${TAVO_FUZZ_SECONDS:-20}
mapfile -t targets < <(cmake --build build/fuzz --target help | sed -n 's/^fuzz_\([A-Za-z0-9_]*\): phony$/\1/p')
[ ${#targets[@]} -gt 0 ] || { echo "30-fuzz: the fuzz build has no fuzz_ targets" >&2; exit 1; }
# The targets side by side, for the same time, sharing the cores, each
# with jobs of its own that share its corpus: the small targets stop
# finding new paths long before the tapes and snapshots do (the coverage
# lines show it; docs/SPEED.md has the figures), so they lose little.
jobs=$(( $(nproc) / ${#targets[@]} ))
jobs=$(( jobs < 1 ? 1 : jobs > 8 ? 8 : jobs ))
echo "targets: ${targets[*]}, $seconds s, $jobs jobs each; clang $llvm; ASAN_OPTIONS=$ASAN_OPTIONS UBSAN_OPTIONS=${UBSAN_OPTIONS-}"
pids=()
for target in "${targets[@]}"; do
    run=build/fuzz/runs/$target
    rm -rf "$run"
    mkdir -p "$run/corpus" "$run/crashes"
    cp fuzz/corpus/"$target"/* "$run/corpus/"
    build/fuzz/fuzz/fuzz_"$target" -fork="$jobs" -max_total_time="$seconds" -timeout=10 \
        -artifact_prefix="$run/crashes/" "$run/corpus" >"$run/log" 2>&1 &
    pids+=($!)
done
failed=0
for index in "${!targets[@]}"; do
    target=${targets[$index]}
    run=build/fuzz/runs/$target
    if ! wait "${pids[$index]}"; then
        tail -40 "$run/log"
        echo "fuzz_$target failed; the input is in $run/crashes: save it under fuzz/regressions/$target"
        failed=1
        continue
    fi
    echo "fuzz_$target:"
    grep -E 'Loaded [0-9]+ modules|INITED' "$run/log" | head -2
    grep -E '^#[0-9]+: cov:' "$run/log" | tail -1   # executions in all, coverage, crashes
    echo "corpus: $(ls "$run/corpus" | wc -l) cases"
done
[ $failed -eq 0 ] || exit 1

# Source coverage of the grown corpora and the regression cases, replayed
# (headers left out: their tables are worked out while compiling).
coverage=build/fuzz-coverage
cmake -S . -B "$coverage" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DTAVO_TESTS=OFF -DTAVO_FUZZ=ON -DTAVO_STATIC=OFF \
    -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$coverage" --target "${targets[@]/#/replay_}" >/dev/null
for target in "${targets[@]}"; do
    LLVM_PROFILE_FILE="$coverage/$target.profraw" \
        "$coverage/fuzz/replay_$target" "build/fuzz/runs/$target/corpus" "fuzz/regressions/$target"
    "llvm-profdata-$llvm" merge -o "$coverage/$target.profdata" "$coverage/$target.profraw"
    "llvm-cov-$llvm" report "$coverage/fuzz/replay_$target" -instr-profile="$coverage/$target.profdata" \
        -ignore-filename-regex='/(fuzz|tests)/|^/usr/|[.]h$'
done
