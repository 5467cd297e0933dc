#!/usr/bin/env bash
# The whole suite, unit and end-to-end, under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), leaks included. Then the statically
# linked programs, as users get them, under valgrind's memcheck, started by
# the end-to-end and fault tests of the default build (tavo's and
# tavo-screens', in the same two programs): memcheck adds what the sanitizers cannot see, a value
# used before it was ever set (a branch on one, or one written into the BMP
# or to standard output), and it sees it in the programs as linked for
# release rather than in an instrumented, dynamically linked build.
# (Without a dynamic malloc to replace it finds no leaks there: the
# sanitizer run has those.)
set -euo pipefail
source .ci/lib/packages.sh
bash .ci/need $suite_packages clang valgrind file
cmake --workflow --preset asan

cmake --preset default >/dev/null
cmake --build --preset default
file -b build/default/tavo | grep -q 'statically linked' || { echo "20-asan: build/default/tavo is not linked statically" >&2; exit 1; }

# Each suite in shards side by side: memcheck is slow to start a program.
# A shard has a time limit of its own, as every test under ctest has; each
# run of the program inside a test has one too (tests/support/process.h).
shards=$(nproc)
limit=1800
failed=0
for suite in build/default/tests/tavo_end_to_end_tests build/default/tests/tavo_fault_tests; do
    echo "memcheck: ${suite##*/}, $shards shards"
    pids=()
    for ((shard = 0; shard < shards; ++shard)); do
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard timeout --kill-after=30 "$limit" \
            valgrind --quiet --trace-children=yes --error-exitcode=99 --suppressions="$PWD/.ci/memcheck.supp" \
                --leak-check=no --track-origins=yes \
                "$suite" --gtest_brief=1 >"build/default/${suite##*/}.memcheck.$shard.log" 2>&1 &
        pids+=($!)
    done
    for ((shard = 0; shard < shards; ++shard)); do
        # Any report at all counts, also one from a process that went on to
        # run another program (which the exit status would not show).
        if ! wait "${pids[$shard]}" || grep -q '^==[0-9]*==' "build/default/${suite##*/}.memcheck.$shard.log"; then
            echo "memcheck: ${suite##*/} shard $shard failed:"
            cat "build/default/${suite##*/}.memcheck.$shard.log"
            failed=1
        fi
    done
done
exit $failed
