#!/usr/bin/env bash
# Runs one test program of the sanitizer build: tests/sanitized_run.sh PROGRAM [ARGUMENTS...].
# LeakSanitizer's check at exit stops the program's threads through a tracer of its own, which now
# and then crashes ("LeakSanitizer has encountered a fatal error") after every test has passed.
# Only then is the program run once more; every failed test and every leak it reports fails as it
# is.
set -uo pipefail
output="$(mktemp)"
trap 'rm -f "$output"' EXIT

tracer_crashed_after_a_pass() {
    grep -q "LeakSanitizer has encountered a fatal error" "$output" &&
        ! grep -q "^FAIL!" "$output" &&
        ! grep -qE "^Totals: [0-9]+ passed, [1-9]" "$output"
}

for attempt in 1 2; do
    "$@" 2>&1 | tee "$output"
    status=${PIPESTATUS[0]}
    if [ "$status" -eq 0 ] || [ "$attempt" -eq 2 ] || ! tracer_crashed_after_a_pass; then
        exit "$status"
    fi
    echo "sanitized_run: the leak check's tracer crashed after the run above passed; once more" >&2
done
