#!/bin/sh
# Every benchmark, one after the other: the run that bench/README.md's
# figures come from. About ten minutes, most of it the two runs of the
# idle program, two minutes each. QUICK=1 shortens the timed windows for a
# trial run (its figures are not the ones to keep).
#   bench/run-all.sh [build folder]
set -eu
build=${1:-build}
if [ "${QUICK:-0}" = 1 ]; then
    seconds=--seconds=10 passes=--passes=300 samples=--samples=30
else
    seconds=--seconds=60 passes=--passes=1800 samples=--samples=100
fi

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "kernel: $(uname -r); procps: $(ps --version)"
echo "processes: $(ls -d /proc/[0-9]* | wc -l); load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "started: $(date -u +%Y-%m-%dT%H:%M:%SZ)"

for size in --extra=2000 --machine=500; do
    echo
    echo "=== bench_sampling_pass $size"
    "$build/bench/bench_sampling_pass" "$size" --benchmark_color=false 2>&1
done
for b in bench_process_table bench_workspace bench_freeze; do
    echo
    echo "=== $b"
    "$build/bench/$b" --benchmark_color=false 2>&1
done
echo
echo "=== bench_scope_freeze (needs root and a writable cgroup2 mount)"
"$build/bench/bench_scope_freeze" 2>&1 || true
echo
echo "=== bench_dashboard_redraw $samples"
"$build/bench/bench_dashboard_redraw" "$samples" 2>&1
echo
echo "=== bench_hour_of_samples $passes"
"$build/bench/bench_hour_of_samples" "$passes" 2>&1
echo
for size in --machine=425 --machine=2400; do
    echo "=== bench_idle_cost $seconds $size"
    "$build/bench/bench_idle_cost" "$seconds" "$size" 2>&1
done
echo
echo "ended: $(date -u +%Y-%m-%dT%H:%M:%SZ); load: $(cut -d' ' -f1-3 /proc/loadavg)"
