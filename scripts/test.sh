#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build, with the Debian
# package of that build tested beside them (installed, run and removed; needs root or sudo), once
# more with AddressSanitizer and UndefinedBehaviorSanitizer (the tests and the programs they start
# only; built beside the rest from the start), then the receive-path fuzzer for a bounded time.
# Prints the time of each phase at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

timings=()
# Jobs that run beside the phases, by name: their process groups, logs and times.
declare -A beside_pid beside_log
finish() {
    local status=$?
    local name
    for name in "${!beside_pid[@]}"; do
        kill -- "-${beside_pid[$name]}" 2>/dev/null || true
    done
    echo
    echo "test command phases:"
    local line
    for line in "${timings[@]}"; do
        echo "  $line"
    done
    printf '  %-44s %5d s\n' "total" "$SECONDS"
    exit "$status"
}
trap finish EXIT

# note_time NAME SECONDS: a line of the phases printed at the end.
note_time() {
    timings+=("$(printf '%-44s %5d s' "$1" "$2")")
}

# phase NAME COMMAND...: runs the command and notes how long it took.
phase() {
    local name="$1"
    shift
    local started=$SECONDS
    "$@"
    note_time "$name" $((SECONDS - started))
}

# start_beside NAME LOG COMMAND...: runs the command in the background, in a process group of its
# own, with its output in LOG.
start_beside() {
    local name="$1" log="$2"
    shift 2
    mkdir -p "$(dirname "$log")"
    set -m
    (
        started=$SECONDS
        status=0
        "$@" >"$log" 2>&1 || status=$?
        echo $((SECONDS - started)) >"$log.seconds"
        exit "$status"
    ) &
    beside_pid[$name]=$!
    set +m
    beside_log[$name]="$log"
}

# wait_beside NAME: waits for a job started beside; shows the end of its log if it failed.
wait_beside() {
    local name="$1" status=0
    wait "${beside_pid[$name]}" || status=$?
    unset "beside_pid[$name]"
    local log="${beside_log[$name]}"
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log" >&2
        echo "$name failed (whole log: $log)" >&2
        return "$status"
    fi
    note_time "  ($name, beside the above)" "$(cat "$log.seconds")"
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Most tests wait on the simulated board or a child process, each in its own settings store and
# folders: several run on each core.
test_jobs=$((4 * $(nproc)))

phase "install what is missing" bash scripts/install-deps.sh
# The sanitizer build compiles at the lowest priority from the start: it takes the time that the
# normal build and the tests leave, and their timing stays as it is on an idle machine.
start_beside "sanitizer build" "$root/build-asan/build.log" \
    nice -n 19 bash scripts/build.sh build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DKELVANE_SANITIZE=ON -DKELVANE_FUZZ=ON -DKELVANE_TESTS_ONLY=ON
# The package strips whatever debug information its programs carry: this build makes none.
phase "normal build" bash scripts/build.sh build -DKELVANE_WERROR=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
start_beside "package test" "$root/build/package-test.log" bash scripts/package-test.sh
phase "tests" ctest --test-dir build --output-on-failure --timeout 600 --parallel "$test_jobs"
phase "rest of the package test" wait_beside "package test"
cat "${beside_log[package test]}"
phase "rest of the sanitizer build" wait_beside "sanitizer build"
phase "tests under the sanitizers" \
    ctest --test-dir build-asan --output-on-failure --timeout 900 --parallel "$test_jobs"

if [ -x build-asan/bin/fuzz-receive ]; then
    mkdir -p build-asan/fuzz-corpus
    phase "fuzzer" build-asan/bin/fuzz-receive -max_total_time=60 -rss_limit_mb=2048 build-asan/fuzz-corpus
fi
