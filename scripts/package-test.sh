#!/usr/bin/env bash
# Installs the Debian package, runs the installed programs, and removes the package again:
# scripts/package-test.sh [DEB] (without DEB it is built with scripts/package.sh). Runs as root or
# through sudo. A package that is installed already is left alone: the test refuses to run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
started=$SECONDS

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
APT=(env DEBIAN_FRONTEND=noninteractive $SUDO apt-get -y -q -o DPkg::Lock::Timeout=300)
PROGRAM_DIR=/usr/lib/kelvane

fail() {
    echo "package test: $*" >&2
    exit 1
}

if [ $# -ge 1 ]; then
    deb="$(realpath "$1")"
else
    deb="$(bash "$root/scripts/package.sh" | tail -n 1)"
fi
[ -f "$deb" ] || fail "no package at $deb"
# Every error and warning fails the test; informational tags are shown.
lintian_tags="$(lintian --fail-on error,warning "$deb")" ||
    { echo "$lintian_tags" >&2; fail "lintian found errors or warnings in $(basename "$deb")"; }
echo "package test: lintian: ${lintian_tags:-no tags}"
if dpkg-query -W -f='${Status}' kelvane 2>/dev/null | grep -q "install ok installed"; then
    fail "kelvane is installed on this machine already; remove it first"
fi

work="$(mktemp -d)"
sim_pid=""
installed=0
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    # Also a package that failed half-way through its installation.
    if [ "$installed" -eq 1 ] && dpkg-query -W kelvane >/dev/null 2>&1; then
        "${APT[@]}" remove kelvane >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The programs keep their settings and log files in the test's own directory.
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"

installed=1
"${APT[@]}" install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "installing $deb failed"; }

for file in /usr/bin/kelvane /usr/bin/kelvane-cli /usr/bin/kelvane-board-sim \
    "$PROGRAM_DIR/default.bin" "$PROGRAM_DIR/translations/cn.qm" "$PROGRAM_DIR/translations/en.qm" \
    /usr/share/applications/kelvane.desktop /usr/share/icons/hicolor/scalable/apps/kelvane.svg \
    /usr/share/man/man1/kelvane.1.gz /usr/share/man/man1/kelvane-cli.1.gz \
    /usr/share/man/man1/kelvane-board-sim.1.gz /usr/share/doc/kelvane/copyright \
    /usr/share/doc/kelvane/changelog.gz /usr/share/doc/kelvane/bridge.ini.example \
    /usr/lib/systemd/system/kelvane-bridge.service; do
    [ -s "$file" ] || fail "missing or empty: $file"
done
for program in kelvane kelvane-cli kelvane-board-sim; do
    [ "$(readlink -f "/usr/bin/$program")" = "$PROGRAM_DIR/$program" ] ||
        fail "/usr/bin/$program is no link into $PROGRAM_DIR"
    if ldd "$PROGRAM_DIR/$program" | grep -q "not found"; then
        fail "$program lacks a library: $(ldd "$PROGRAM_DIR/$program" | grep "not found")"
    fi
done
# output_has PATTERN COMMAND...: the command succeeds and a line of its output matches PATTERN
# (grep -i). The output is read whole first: a grep that stops at its first match would end a
# longer output's writer with a broken pipe.
output_has() {
    local pattern="$1" output
    shift
    output="$("$@")" || return 1
    grep -qi -- "$pattern" <<<"$output"
}

for program in kelvane kelvane-cli kelvane-board-sim; do
    output_has "^\.TH ${program^^} " zcat "/usr/share/man/man1/$program.1.gz" || fail "the man page of $program has no title"
done
grep -qx 'ExecStart=/usr/bin/kelvane-cli bridge --config /etc/kelvane/bridge.ini' \
    /usr/lib/systemd/system/kelvane-bridge.service || fail "the bridge's service runs no kelvane-cli bridge"
[ -z "$(find /etc/systemd/system -name kelvane-bridge.service 2>/dev/null)" ] ||
    fail "installing the package enabled the bridge's service"
grep -qx 'Exec=/usr/bin/kelvane' /usr/share/applications/kelvane.desktop ||
    fail "the desktop entry runs no /usr/bin/kelvane"

output_has '^  ports' kelvane-cli --help || fail "kelvane-cli --help lists no ports command"
kelvane-cli ports >/dev/null || fail "kelvane-cli ports failed"
output_has '^\[.*\]$' kelvane-cli ports --json || fail "kelvane-cli ports --json printed no JSON array"
output_has '1\.0\.0\.10' kelvane --version || fail "kelvane --version does not say 1.0.0.10"

kelvane-board-sim >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 150); do
    [ -s "$work/sim.out" ] && break
    sleep 0.1
done
port="$(head -n 1 "$work/sim.out")"
[ -e "$port" ] || fail "kelvane-board-sim printed no pseudo-terminal"

kelvane-cli --port "$port" read >"$work/read.json" || fail "kelvane-cli read failed"
grep -q '^{.*}$' "$work/read.json" || fail "kelvane-cli read printed no JSON object"
kelvane-cli --port "$port" read-eeprom "$work/board.eeprom" || fail "kelvane-cli read-eeprom failed"
tr 'A-F' 'a-f' <"$PROGRAM_DIR/default.bin" | cmp -s - "$work/board.eeprom" ||
    fail "read-eeprom did not bring the simulated board's parameters"

# The window finds its simulated board beside itself, reached through the link in /usr/bin; under a
# name of its own, so that its single-instance guard meets no other kelvane on the machine.
ln -s /usr/bin/kelvane "$work/kelvane-package-test"
KELVANE_AUTO_ANSWER=1 timeout 300 "$work/kelvane-package-test" --demo --screenshots "$work/shots" \
    >/dev/null 2>"$work/demo.err" || { cat "$work/demo.err" >&2; fail "kelvane --demo failed"; }
for page in 1 2 3 4 5; do
    [ -s "$work/shots/page$page.png" ] || fail "kelvane --demo saved no page$page.png"
done

"${APT[@]}" remove kelvane >/dev/null 2>&1 || fail "removing the package failed"
installed=0
[ ! -e /usr/bin/kelvane-cli ] && [ ! -e "$PROGRAM_DIR" ] || fail "removing the package left files behind"

echo "package test: $(basename "$deb") installed, run and removed in $((SECONDS - started)) s"
