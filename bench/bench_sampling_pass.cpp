// One listing of the running applications and one sampling pass, as the
// program makes them at every refresh, beside procps `ps` and `top` over the
// same process table: the machine's own, with 1000 extra sleeping processes
// of the user and 20 applications of four processes each, listed by the real
// workspace from a desktop entry. Ends with the figures side by side.
#include "base/AppIdentity.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/LinuxPlatform.h"
#include "process/SamplingPass.h"
#include "support/RatioReporter.h"
#include "support/Scratch.h"
#include "support/SleepingChildren.h"
#include "support/Spawn.h"
#include "support/StandInApps.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace tarnhalt;

namespace {

const std::vector<std::string> kPs = {"ps", "-e", "-o", "pid,ppid,uid,stat,rss,time,comm"};
const std::vector<std::string> kTop = {"top", "-b", "-n", "1"};
// What ps costs before it reads the table: starting, and one process.
const std::vector<std::string> kPsStart = {"ps", "-o", "pid=", "-p", "1"};

FreezePolicy policy()
{
    return FreezePolicy{ownBundleID(), static_cast<std::uint32_t>(::getuid()), {}};
}

std::vector<AppSeed> listing()
{
    return listRunningApplications(ownBundleID(), linuxPlatform().workspace);
}

void countProcesses(benchmark::State& state)
{
    state.counters["processes"] = static_cast<double>(listAllPIDs(linuxPlatform().facts).size());
}

// What the program does on the main thread before each pass; the workspace
// keeps what it read of each process, so this is the listing of a table
// that changed little.
void BM_listing(benchmark::State& state)
{
    std::size_t listed = 0;
    for (auto _ : state)
        listed = listing().size();
    state.counters["listed"] = static_cast<double>(listed);
}

// The first listing after start: every process and desktop entry read.
void BM_firstListing(benchmark::State& state)
{
    for (auto _ : state) {
        DesktopWorkspace workspace;
        benchmark::DoNotOptimize(listRunningApplications(ownBundleID(), workspace));
    }
}

// What the background thread does: the process table, each application's
// processes, their memory and CPU, and the system's memory.
void BM_pass(benchmark::State& state)
{
    const std::vector<AppSeed> seeds = listing();
    const FreezePolicy p = policy();
    CPUBaseline baseline;
    std::size_t helpers = 0;
    for (auto _ : state) {
        SampleBatch batch = captureSample(seeds, baseline, p, now(), linuxPlatform().facts, linuxPlatform().memory);
        baseline = batch.baseline;
        helpers = 0;
        for (const ApplicationSnapshot& s : batch.applications)
            helpers += s.helpers.size();
        benchmark::DoNotOptimize(batch);
    }
    state.counters["apps"] = static_cast<double>(seeds.size());
    state.counters["helpers"] = static_cast<double>(helpers);
    countProcesses(state);
}

void BM_listingAndPass(benchmark::State& state)
{
    const FreezePolicy p = policy();
    CPUBaseline baseline;
    for (auto _ : state) {
        SampleBatch batch = captureSample(listing(), baseline, p, now(), linuxPlatform().facts, linuxPlatform().memory);
        baseline = batch.baseline;
        benchmark::DoNotOptimize(batch);
    }
}

void BM_ps(benchmark::State& state)
{
    bench::timeTool(state, kPs);
    countProcesses(state);
}

void BM_top(benchmark::State& state)
{
    bench::timeTool(state, kTop);
    countProcesses(state);
}

void BM_psStart(benchmark::State& state)
{
    bench::timeTool(state, kPsStart);
    countProcesses(state);
}

}  // namespace

BENCHMARK(BM_listing)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_firstListing)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_pass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_listingAndPass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ps)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_top)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_psStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    bench::Scratch scratch;
    QCoreApplication app(argc, argv);
    test::SleepingChildren children(1000, test::SleepingChildren::Program::sleep);
    bench::StandInApps apps(scratch.path("opt/example"), "org.example.BenchApp", "Bench App");
    for (int i = 0; i < 20; ++i)
        if (apps.start(3) < 0)
            return 1;
    listing();  // the first listing reads everything; the benchmarks measure the next ones

    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({{"BM_listing", "one listing"},
                                   {"BM_firstListing", "first listing after start"},
                                   {"BM_pass", "one sampling pass"},
                                   {"BM_listingAndPass", "listing + pass"},
                                   {"BM_psStart", "ps -o pid= -p 1 (start-up, one process)"}},
                                  {{"BM_ps", "ps"}, {"BM_top", "top"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatios();
    std::printf("\nps: %s\ntop: %s\n", "ps -e -o pid,ppid,uid,stat,rss,time,comm", "top -b -n 1");
    const double pass = reporter.wallRatio("BM_pass", "BM_ps");
    std::printf("target: one pass <= 0.2 x ps: %.3f x ps wall, %.3f x ps CPU\n", pass,
                reporter.cpuRatio("BM_pass", "BM_ps"));
    std::printf("running as uid %d\n", static_cast<int>(::getuid()));
    return 0;
}
