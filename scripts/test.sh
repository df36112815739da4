#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build, then the Debian
# package of that build (installed, run and removed; needs root or sudo), once more with
# AddressSanitizer and UndefinedBehaviorSanitizer (the tests and the programs they start only), then
# the receive-path fuzzer for a bounded time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

bash scripts/build.sh build -DKELVANE_WERROR=ON
# Most tests wait on the simulated board or a child process: they run side by side, each in its
# own settings store and folders.
ctest --test-dir build --output-on-failure --timeout 600 --parallel "$(nproc)"
bash scripts/package-test.sh

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
bash scripts/build.sh build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DKELVANE_SANITIZE=ON -DKELVANE_FUZZ=ON -DKELVANE_TESTS_ONLY=ON
ctest --test-dir build-asan --output-on-failure --timeout 900 --parallel "$(nproc)"

if [ -x build-asan/bin/fuzz-receive ]; then
    mkdir -p build-asan/fuzz-corpus
    build-asan/bin/fuzz-receive -max_total_time=60 -rss_limit_mb=2048 build-asan/fuzz-corpus
fi
