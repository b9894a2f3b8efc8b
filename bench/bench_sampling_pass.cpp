// One listing of the running applications and one sampling pass, as the
// program makes them at every refresh, beside procps `ps` and `top` over the
// same process table: the machine's own, with extra sleeping processes of
// the user (--extra=N, 1000 unless told; --machine=N tops the machine up to
// about N processes instead) and 20 applications of four processes each,
// listed by the real workspace from a desktop entry.
//
// First the ratios to ps, round by round (--rounds=N, 40 unless told): each
// round runs ps and each of the program's steps once, in a rotated order.
// Then the usual Google Benchmark table, with the figures side by side.
#include "base/AppIdentity.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/LinuxPlatform.h"
#include "process/SamplingPass.h"
#include "support/AlternatingRounds.h"
#include "support/Figures.h"
#include "support/RatioReporter.h"
#include "support/Scratch.h"
#include "support/SleepingProcesses.h"
#include "support/Spawn.h"
#include "support/StandInApps.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace tarnhalt;

namespace {

const std::vector<std::string>& kPs = bench::kPsCommand;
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

std::optional<ProcessCensus> census()
{
    return linuxPlatform().workspace.lastCensus();
}

// What the background thread does: each application's processes, their
// memory and CPU, and the system's memory, over the listing's census.
void BM_pass(benchmark::State& state)
{
    const std::vector<AppSeed> seeds = listing();
    const std::optional<ProcessCensus> listed = census();
    const FreezePolicy p = policy();
    CPUBaseline baseline;
    std::size_t helpers = 0;
    for (auto _ : state) {
        SampleBatch batch =
            captureSample(seeds, listed, baseline, p, now(), linuxPlatform().facts, linuxPlatform().memory);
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
        const std::vector<AppSeed> seeds = listing();
        SampleBatch batch =
            captureSample(seeds, census(), baseline, p, now(), linuxPlatform().facts, linuxPlatform().memory);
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

BENCHMARK(BM_listing)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_firstListing)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_pass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_listingAndPass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ps)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_top)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_psStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Processes on the machine, and those of this user.
std::pair<int, int> processCounts()
{
    const auto& facts = linuxPlatform().facts;
    const auto uid = static_cast<std::uint32_t>(::getuid());
    int all = 0, own = 0;
    for (std::int32_t pid : facts.allPIDs()) {
        ++all;
        own += facts.ownerOf(pid) == uid ? 1 : 0;
    }
    return {all, own};
}

void alternatingRatios(int rounds)
{
    const FreezePolicy p = policy();
    CPUBaseline baseline, ownBaseline;
    std::vector<AppSeed> seeds = listing();
    bench::AlternatingRounds ratios(
        bench::kPsText, bench::tool(kPs),
        {{"one refresh (listing + pass)", bench::onThisThread([&] {
              seeds = listing();
              baseline =
                  captureSample(seeds, census(), baseline, p, now(), linuxPlatform().facts, linuxPlatform().memory)
                      .baseline;
          })},
         {"one listing", bench::onThisThread([&] { seeds = listing(); })},
         {"one pass over the listing's census", bench::onThisThread([&] {
              baseline =
                  captureSample(seeds, census(), baseline, p, now(), linuxPlatform().facts, linuxPlatform().memory)
                      .baseline;
          })},
         {"one pass listing and reading every process", bench::onThisThread([&] {
              ownBaseline =
                  captureSample(seeds, ownBaseline, p, now(), linuxPlatform().facts, linuxPlatform().memory).baseline;
          })}});
    ratios.run(rounds);
    const auto [all, own] = processCounts();
    std::printf("\nRatios to ps in %d alternating rounds, %d processes on the machine, %d of this user's:\n", rounds,
                all, own);
    ratios.print();
    std::printf("one refresh: %.3f x ps CPU (median)\n\n", ratios.medianCpuRatio(0));
}

}  // namespace

int main(int argc, char** argv)
{
    bench::Scratch scratch;
    QCoreApplication app(argc, argv);
    const int rounds = bench::intOption(argc, argv, "--rounds", 40);
    const int machine = bench::intOption(argc, argv, "--machine", 0);
    int extra = bench::intOption(argc, argv, "--extra", 1000);
    if (machine > 0)
        extra = std::max(0, machine - processCounts().first - 20 * 4);
    bench::SleepingProcesses others(extra);
    bench::StandInApps apps(scratch.path("opt/example"), "org.example.BenchApp", "Bench App");
    for (int i = 0; i < 20; ++i)
        if (apps.start(3) < 0)
            return 1;
    listing();  // the first listing reads everything; the benchmarks measure the next ones
    alternatingRatios(rounds);
    // Google Benchmark leaves the options above alone.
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
    std::printf("\nps: %s\ntop: %s\n", bench::kPsText, "top -b -n 1");
    std::printf("running as uid %d\n", static_cast<int>(::getuid()));
    return 0;
}
