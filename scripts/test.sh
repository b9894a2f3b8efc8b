#!/usr/bin/env bash
# Builds Tarnhalt with warnings as errors, checks the formatting and runs
# every test. Needs no display: GUI tests use the offscreen platform, and
# tests that want X start their own Xvfb. Arguments are passed to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DTARNHALT_TESTS=ON -DTARNHALT_BENCH=ON -DTARNHALT_WERROR=ON
bash scripts/check-format.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --no-tests=error --parallel "$(nproc)" "$@"
