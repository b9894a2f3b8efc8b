#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace tarnhalt::bench {

// Runs procps `ps` over the same table, as the yardstick for our readers.
// Measured in real time: the work happens in the child.
inline void runPs(benchmark::State& state, const std::string& format, double processes)
{
    const std::string command = "ps -e -o " + format + " > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ps failed");
    }
    state.counters["us_per_process"] = benchmark::Counter(
        processes * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace tarnhalt::bench
