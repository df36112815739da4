#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [BUILD_DIR] (default build). Installs what is
# missing, builds what the package holds (no tests, no benchmarks), and prints the path of the
# .deb, which lands in BUILD_DIR/package/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build_dir="${1:-build}"

bash scripts/install-deps.sh
cmake -S "$root" -B "$build_dir" -G Ninja >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target kelvane_package_contents
cd "$build_dir"
rm -f package/kelvane_*.deb
cpack -G DEB >/dev/null
ls "$PWD"/package/kelvane_*.deb
