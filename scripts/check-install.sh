#!/usr/bin/env bash
# Installs the Debian package for real, starts the installed program once
# under a private X server and session bus, quits it and removes the package
# again. CI runs it as root on a fresh machine, after the test command built
# everything in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

work=$(mktemp -d)
xvfb_pid=
installed=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  # A failed run leaves no package behind on a machine that is used again.
  if [ -n "$installed" ]; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tarnhalt >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

config="$PWD/build/CPackConfig.cmake"
(cd "$work" && cpack -G DEB --config "$config" >/dev/null)
deb=$(ls "$work"/tarnhalt_*.deb)
installed=1
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
dpkg-query -W -f='${Status}\n' tarnhalt | grep -q "install ok installed"
[ "$(command -v tarnhalt)" = /usr/bin/tarnhalt ]
tarnhalt --version | grep -q "1.0.0"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp -nolisten unix 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
# Runs for two seconds in the background mode a login would start it in,
# then quits on SIGTERM the normal way.
dbus-run-session -- sh -c '
  tarnhalt --background & pid=$!
  sleep 2
  kill -0 "$pid" || { echo "tarnhalt did not keep running"; exit 1; }
  kill -TERM "$pid"
  wait "$pid"
'
echo "the installed program started and quit"

"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tarnhalt >/dev/null
installed=
! dpkg-query -W -f='${Status}\n' tarnhalt 2>/dev/null | grep -q "install ok installed"
echo "package installed, started and removed"
