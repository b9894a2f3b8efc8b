#!/usr/bin/env bash
# Builds Tarnhalt and starts it; arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DTARNHALT_TESTS=OFF -DTARNHALT_BENCH=OFF
exec build/src/tarnhalt "$@"
