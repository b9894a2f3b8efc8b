// processTable(linuxPlatform().facts) over the machine's real process table, with 1000 extra
// sleeping processes, beside procps `ps` reading the same facts.
#include "platform/linux/LinuxPlatform.h"
#include "process/ProcessReaders.h"
#include "support/AlternatingRounds.h"
#include "support/Scratch.h"
#include "support/SleepingChildren.h"
#include "support/Spawn.h"

#include <benchmark/benchmark.h>

using namespace tarnhalt;

namespace {

double processCount()
{
    return static_cast<double>(listAllPIDs(linuxPlatform().facts).size());
}

// Seconds per iteration divided by `processes`, shown in microseconds.
benchmark::Counter perProcess(double processes)
{
    return benchmark::Counter(processes * 1e-6,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_processTable(benchmark::State& state)
{
    const double n = processCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(processTable(linuxPlatform().facts));
    state.counters["processes"] = n;
    state.counters["us_per_process"] = perProcess(n);
}

// procps `ps`, started directly, timed from start to exit.
void BM_ps(benchmark::State& state)
{
    const double n = processCount();
    bench::timeTool(state, bench::kPsCommand);
    state.counters["us_per_process"] = perProcess(n);
}

}  // namespace

BENCHMARK(BM_processTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ps)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
    bench::Scratch scratch;
    test::SleepingChildren children(1000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
