#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build, then the Debian
# package of that build (installed, run and removed; needs root or sudo), once more with
# AddressSanitizer and UndefinedBehaviorSanitizer (the tests and the programs they start only), then
# the receive-path fuzzer for a bounded time. Prints the time of each phase at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

timings=()
asan_builder=""
finish() {
    local status=$?
    if [ -n "$asan_builder" ] && kill -0 "$asan_builder" 2>/dev/null; then
        kill -- "-$asan_builder" 2>/dev/null || kill "$asan_builder" 2>/dev/null || true
    fi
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

# phase NAME COMMAND...: runs the command and notes how long it took.
phase() {
    local name="$1"
    shift
    local started=$SECONDS
    "$@"
    timings+=("$(printf '%-44s %5d s' "$name" $((SECONDS - started)))")
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
asan_log="$root/build-asan/build.log"

# The sanitizer build compiles while the normal tests run. Those tests mostly wait on the simulated
# board or a child process; the compiler runs at the lowest priority, so it takes only the time the
# tests leave and their timing stays as it is on an idle machine.
build_sanitized() {
    local started=$SECONDS
    mkdir -p build-asan
    nice -n 19 bash scripts/build.sh build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
        -DKELVANE_SANITIZE=ON -DKELVANE_FUZZ=ON -DKELVANE_TESTS_ONLY=ON >"$asan_log" 2>&1
    echo $((SECONDS - started)) >"$asan_log.seconds"
}

wait_for_sanitized_build() {
    local status=0
    wait "$asan_builder" || status=$?
    asan_builder=""
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$asan_log" >&2
        echo "the sanitizer build failed (whole log: $asan_log)" >&2
        return "$status"
    fi
    timings+=("$(printf '%-44s %5d s' "  (sanitizer build, beside the above)" "$(cat "$asan_log.seconds")")")
}

phase "install what is missing" bash scripts/install-deps.sh
phase "normal build" bash scripts/build.sh build -DKELVANE_WERROR=ON

set -m
build_sanitized &
asan_builder=$!
set +m

# Most tests wait on the simulated board or a child process: they run side by side, each in its
# own settings store and folders.
phase "tests" ctest --test-dir build --output-on-failure --timeout 600 --parallel "$(nproc)"
phase "package" bash scripts/package-test.sh
phase "rest of the sanitizer build" wait_for_sanitized_build
phase "tests under the sanitizers" \
    ctest --test-dir build-asan --output-on-failure --timeout 900 --parallel "$(nproc)"

if [ -x build-asan/bin/fuzz-receive ]; then
    mkdir -p build-asan/fuzz-corpus
    phase "fuzzer" build-asan/bin/fuzz-receive -max_total_time=60 -rss_limit_mb=2048 build-asan/fuzz-corpus
fi
