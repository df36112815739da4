#!/usr/bin/env bash
# Builds the Debian package: scripts/package.sh [BUILD_DIR] (default build). Installs what is
# missing, builds the tree, and prints the path of the .deb, which lands in BUILD_DIR/package/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build_dir="${1:-build}"

bash scripts/install-deps.sh
bash scripts/build.sh "$build_dir"
cd "$build_dir"
rm -f package/kelvane_*.deb
cpack -G DEB >/dev/null
ls "$PWD"/package/kelvane_*.deb
