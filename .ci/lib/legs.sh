# run_legs FUNCTION NAME...: FUNCTION NAME for each NAME, side by side, each
# into a log of its own under build/ci-logs; the log of every leg that fails
# is shown, and then the step fails. For the CI steps; sourced, not run.
run_legs() {
    local function=$1 name pids=() failed=0 index=0
    shift
    mkdir -p build/ci-logs
    for name in "$@"; do
        "$function" "$name" >"build/ci-logs/$name.log" 2>&1 &
        pids+=($!)
    done
    for name in "$@"; do
        if wait "${pids[$index]}"; then
            echo "$name: passed ($(grep -E 'tests passed' "build/ci-logs/$name.log" | tail -1))"
        else
            echo "$name: FAILED"
            tail -60 "build/ci-logs/$name.log"
            failed=1
        fi
        index=$((index + 1))
    done
    return $failed
}
