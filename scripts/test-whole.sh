#!/usr/bin/env bash
# Runs each test program of the build in build/ once as a whole, all of its
# tests in one process. ctest runs every test in a process of its own, which
# hides a test that passes only on fresh process-wide state (a cache, a bus
# name an earlier test still holds). Run after scripts/test.sh has built.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
status=0
# The programs ctest lists test by test are those with a listing file.
for listing in build/tests/test_*"[1]_include.cmake"; do
    program=${listing%"[1]_include.cmake"}
    name=$(basename "$program")
    start=$(date +%s)
    if "$program" --gtest_brief=1 >"build/tests/$name.whole.log" 2>&1; then
        echo "$name: passed as a whole in $(($(date +%s) - start)) s"
    else
        echo "$name: FAILED as a whole; its output:"
        cat "build/tests/$name.whole.log"
        status=1
    fi
done
exit $status
