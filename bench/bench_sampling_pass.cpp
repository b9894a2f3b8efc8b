// One captureSample() pass over the real machine with 1000 extra sleeping
// processes and 20 applications of four processes each, beside procps `ps`
// over the same table.
#include "platform/linux/LinuxPlatform.h"
#include "process/SamplingPass.h"
#include "support/ForkedApplication.h"
#include "support/Ps.h"
#include "support/SleepingChildren.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnhalt;

namespace {

std::vector<AppSeed> gSeeds;

void BM_captureSample(benchmark::State& state)
{
    const FreezePolicy policy{"org.tarnhalt.Tarnhalt", static_cast<std::uint32_t>(::getuid()), {}};
    CPUBaseline baseline;
    for (auto _ : state) {
        SampleBatch batch =
            captureSample(gSeeds, baseline, policy, now(), linuxPlatform().facts, linuxPlatform().memory);
        baseline = batch.baseline;
        benchmark::DoNotOptimize(batch);
    }
    std::size_t helpers = 0;
    for (const auto& s :
         captureSample(gSeeds, baseline, policy, now(), linuxPlatform().facts, linuxPlatform().memory).applications)
        helpers += s.helpers.size();
    state.counters["helpers_found"] = static_cast<double>(helpers);
}

void BM_processTableAlone(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(processTable(linuxPlatform().facts));
}

void BM_ps(benchmark::State& state)
{
    bench::runPs(state, "pid,ppid,uid,stat,rss,time,comm",
                 static_cast<double>(listAllPIDs(linuxPlatform().facts).size()));
}

}  // namespace

BENCHMARK(BM_captureSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_processTableAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ps)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    bench::SleepingChildren children(1000, ::getuid() == 0 ? 65534 : -1);
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const QString folder = QFileInfo(QString::fromLocal8Bit(self, n > 0 ? n : 0)).path();
    std::vector<pid_t> apps;
    for (int i = 0; i < 20; ++i) {
        apps.push_back(bench::forkApplication(3));
        gSeeds.push_back(
            {apps.back(), QStringLiteral("org.example.App%1").arg(i), QStringLiteral("App %1").arg(i), folder});
    }
    ::usleep(300 * 1000);  // let the helpers start
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (pid_t pid : apps)
        ::kill(pid, SIGKILL);
    for (pid_t pid : apps)
        ::waitpid(pid, nullptr, 0);
    return 0;
}
