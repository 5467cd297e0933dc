#!/usr/bin/env bash
# The whole suite, unit and end-to-end, under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang); then once under valgrind's memcheck,
# the programs the tests start included: no errors and no leaks.
set -euo pipefail
bash .ci/need cmake ninja-build clang libgtest-dev libstb-dev valgrind
cmake --workflow --preset asan

# memcheck needs the program linked dynamically, to see every allocation.
cmake -S . -B build/memcheck -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_STATIC=OFF -DTAVO_TESTS=ON
cmake --build build/memcheck

# Each suite in shards side by side: memcheck is slow to start a program.
# A shard has a time limit of its own, as every test under ctest has; each
# run of the program inside a test has one too (tests/support/process.h).
shards=$(nproc)
limit=1800
failed=0
for suite in build/memcheck/tests/tavo_*_tests; do
    echo "memcheck: ${suite##*/}, $shards shards"
    pids=()
    for ((shard = 0; shard < shards; ++shard)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard timeout --kill-after=30 "$limit" \
            valgrind --quiet --trace-children=yes --error-exitcode=99 --suppressions="$PWD/tests/memcheck.supp" \
                --leak-check=full --show-leak-kinds=definite,indirect,possible \
                --errors-for-leak-kinds=definite,indirect,possible \
                "$suite" --gtest_brief=1 >"build/memcheck/${suite##*/}.$shard.log" 2>&1 &
        pids+=($!)
    done
    for ((shard = 0; shard < shards; ++shard)); do
        # Any report at all counts, also one from a process that went on to
        # run another program (which the exit status would not show).
        if ! wait "${pids[$shard]}" || grep -q '^==[0-9]*==' "build/memcheck/${suite##*/}.$shard.log"; then
            echo "memcheck: ${suite##*/} shard $shard failed:"
            cat "build/memcheck/${suite##*/}.$shard.log"
            failed=1
        fi
    done
done
exit $failed
