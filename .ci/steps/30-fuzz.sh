#!/usr/bin/env bash
# Each fuzz target for a bounded time from its seed corpus, after the saved
# regression cases and the seeds have been replayed. A crash or a broken
# invariant fails the step and leaves the input under build/fuzz/runs.
set -euo pipefail
bash .ci/need cmake ninja-build clang libclang-rt-14-dev
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake --workflow --preset fuzz

seconds=${TAVO_FUZZ_SECONDS:-45}
for target in screen arguments; do
    run=build/fuzz/runs/$target
    rm -rf "$run"
    mkdir -p "$run/corpus" "$run/crashes"
    cp fuzz/corpus/"$target"/* "$run/corpus/"
    echo "fuzz_$target: $seconds s"
    if ! build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$run/crashes/" "$run/corpus" >"$run/log" 2>&1; then
        tail -40 "$run/log"
        echo "fuzz_$target failed; the input is in $run/crashes: save it under fuzz/regressions/$target"
        exit 1
    fi
    grep -E 'Loaded [0-9]+ modules|INITED|DONE|stat::number_of_executed_units' "$run/log"
done
