#!/usr/bin/env bash
# The desktop entry and the AppStream description pass Debian's validators.
set -euo pipefail
data="$1"
desktop-file-validate "$data/org.tarnhalt.Tarnhalt.desktop"
appstreamcli validate --no-net "$data/org.tarnhalt.Tarnhalt.metainfo.xml"
