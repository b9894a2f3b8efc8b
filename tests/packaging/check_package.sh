#!/usr/bin/env bash
# Builds the Debian package from the finished build, unpacks it into a
# temporary root and runs the program's display-free commands from there.
set -euo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.log 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/tarnhalt_*.deb)
case "$(basename "$deb")" in
  tarnhalt_1.0.0_*.deb) ;;
  *) echo "unexpected package name: $deb"; exit 1 ;;
esac
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[ -n "$depends" ] || { echo "the package's Depends came out empty"; exit 1; }
# Plugins Qt loads by name, which no library dependency brings.
for plugin in libqt6svg6 qt6-wayland; do
  echo ", $depends," | grep -q ", $plugin[ ,]" || { echo "the package does not depend on $plugin"; exit 1; }
done
dpkg-deb -f "$deb" Maintainer | grep -q .
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/tarnhalt usr/share/applications/org.tarnhalt.Tarnhalt.desktop \
         usr/share/metainfo/org.tarnhalt.Tarnhalt.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/org.tarnhalt.Tarnhalt.svg \
         usr/share/icons/hicolor/symbolic/apps/org.tarnhalt.Tarnhalt-symbolic.svg \
         usr/share/icons/hicolor/symbolic/apps/org.tarnhalt.Tarnhalt-frozen-symbolic.svg; do
  [ -e "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
"$work/root/usr/bin/tarnhalt" --version | grep -q "1.0.0"
"$work/root/usr/bin/tarnhalt" --list >"$work/list.txt"
grep -q "NAME" "$work/list.txt"
echo "package ok: $(basename "$deb")"
