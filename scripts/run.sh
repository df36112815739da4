#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kelvane against the built-in simulated board.
# Without a display it runs under Xvfb, saves a screenshot of every page and exits.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
# Only what the demo runs; the test command builds the rest.
cmake -S "$root" -B build -G Ninja >/dev/null
cmake --build build --parallel "$(nproc)" --target kelvane kelvane-board-sim kelvane_translations \
    kelvane_default_template

cd build/bin
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec ./kelvane --demo "$@"
fi
shots="$root/screenshots"
mkdir -p "$shots"
xvfb-run -a -s "-screen 0 1280x800x24" ./kelvane --demo --screenshots "$shots" "$@"
echo "Screenshots saved in $shots"
