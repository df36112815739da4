#!/usr/bin/env bash
# Installs the Debian packages Kelvane needs to build, test and run. Idempotent and
# non-interactive; runs apt-get update at most once, and only when something is missing.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev libqt5serialport5-dev libqt5svg5-dev qttools5-dev-tools qttools5-dev
    libxlsxwriter-dev python3-openpyxl python3-jinja2
    fonts-font-awesome fonts-wqy-microhei
    xvfb xauth
    clang libclang-rt-14-dev clang-format mold
    help2man dpkg-dev file lintian
    libmosquitto-dev mosquitto mosquitto-clients libssl-dev openssl
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
