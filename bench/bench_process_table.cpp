// processTable(linuxPlatform().facts) over the machine's real process table, with 1000 extra
// sleeping processes, beside procps `ps` reading the same facts.
#include "platform/linux/LinuxPlatform.h"
#include "process/ProcessReaders.h"
#include "support/Ps.h"
#include "support/SleepingChildren.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace tarnhalt;

namespace {

double processCount()
{
    return static_cast<double>(listAllPIDs(linuxPlatform().facts).size());
}

void BM_processTable(benchmark::State& state)
{
    const double n = processCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(processTable(linuxPlatform().facts));
    state.counters["processes"] = n;
    // Seconds per iteration divided by processes, shown in microseconds.
    state.counters["us_per_process"] =
        benchmark::Counter(n * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ps(benchmark::State& state)
{
    bench::runPs(state, "pid,ppid,uid,stat,rss,time,lstart,comm", processCount());
}

}  // namespace

BENCHMARK(BM_processTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ps)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // As root, the extra processes run as "nobody": on a desktop most listed
    // processes belong to the user.
    test::SleepingChildren children(1000, ::getuid() == 0 ? 65534 : -1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
