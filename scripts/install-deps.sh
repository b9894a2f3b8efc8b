#!/usr/bin/env bash
# Installs the Debian 12 packages Tarnhalt needs to build, run and test.
# Only missing packages are installed; apt-get runs through sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  # the Wayland platform plugin: Tarnhalt is a native client of a Wayland session
  qt6-wayland
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libglib2.0-dev libxcb1-dev libxcb-res0-dev
  clang-format-14 clang-format
  procps dbus xvfb xauth desktop-file-utils
  # tests that mount a file system that never answers, as an ordinary user
  fuse3
  fonts-dejavu-core libqt6svg6 util-linux
  # packaging and its checks
  dpkg-dev file appstream
  # fuzzing with libFuzzer
  clang-14 libclang-rt-14-dev
  # desktop tests: trays, a window manager, input, accessibility, portal, notifications
  dbus-x11 openbox xdotool imagemagick x11-utils
  trayer haskell-status-notifier-item-utils
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi python3-dbus libglib2.0-bin
  xdg-desktop-portal xdg-desktop-portal-gtk
  python3-dbusmock
  # desktop tests on headless Wayland compositors: a tray bar, screenshots, keys
  sway waybar grim wtype weston
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
