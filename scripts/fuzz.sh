#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs each for FUZZ_SECONDS
# (default 45) from a copy of its seed corpus in fuzz/corpus/<target>/, so the
# repository is never written. A crash, a hang, a sanitizer report or a broken
# check fails the run; the input that caused it is kept in
# build-fuzz/findings/<target>/ and replays with build-fuzz/<target> FILE.
#
#   FUZZ_SECONDS   time per target (default 45)
#   FUZZ_JOBS      targets run side by side (default: the number of cores)
#   CXX_FUZZ       the compiler (default clang++-14)
# Arguments name the targets to run (default: all five).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-45}"
jobs="${FUZZ_JOBS:-$(nproc)}"
compiler="${CXX_FUZZ:-clang++-14}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_ledger fuzz_protected_apps fuzz_desktop_entry fuzz_cgroup_unit fuzz_procfs_stat)
fi

if ! command -v "$compiler" >/dev/null; then
  echo "fuzz: $compiler not found (Debian packages clang-14 and libclang-rt-14-dev)" >&2
  exit 1
fi

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS=-O1 -DTARNHALT_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tarnhalt-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
symbolizer="$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"

# One target: its corpus copied to the scratch folder, its temporary files
# there too, its log in build-fuzz/logs/, its exit status in the scratch folder.
run() {
  local target="$1"
  local work="$scratch/$target"
  local findings="build-fuzz/findings/$target"
  mkdir -p "$work/corpus" "$work/tmp" "$findings" build-fuzz/logs || return 1
  cp fuzz/corpus/"$target"/* "$work/corpus/" || return 1
  TMPDIR="$work/tmp" "build-fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work/corpus" >"build-fuzz/logs/$target.log" 2>&1
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    sleep 1
  done
  (
    set +e
    run "$target"
    echo $? >"$scratch/$target.status"
  ) &
done
wait

failed=()
for target in "${targets[@]}"; do
  if [ "$(cat "$scratch/$target.status" 2>/dev/null)" = 0 ]; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$target.log")"
    echo "fuzz: $target ran ${runs:-?} inputs in ${seconds}s without a fault"
  else
    failed+=("$target")
    echo "fuzz: $target FAILED; log in build-fuzz/logs/$target.log, input in build-fuzz/findings/$target/" >&2
    fault='^==[0-9]+==ERROR|runtime error|^broken:|deadly signal|ALARM|out-of-memory'
    if grep -qE "$fault" "build-fuzz/logs/$target.log"; then
      grep -E -A40 "$fault" "build-fuzz/logs/$target.log" | head -80 >&2 || true
    else
      tail -40 "build-fuzz/logs/$target.log" >&2
    fi
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: faults found by ${failed[*]}" >&2
  exit 1
fi
