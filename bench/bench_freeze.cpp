// Time from freeze() to its return for an application of 48 real processes,
// and for its resume, through the real model, signals and ledger.
#include "core/MonitorModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/ForkedApplication.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnhalt;

namespace {

class OneApp : public Workspace {
public:
    ListedApp app;
    std::vector<ListedApp> runningApplications() override { return {app}; }
};

class NoLogin : public LoginItemService {
public:
    Status status() const override { return Status::notRegistered; }
    std::optional<QString> registerItem() override { return std::nullopt; }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
};

MonitorModel* gModel = nullptr;

void BM_freeze(benchmark::State& state)
{
    const ApplicationSnapshot s = gModel->applications().at(0);
    for (auto _ : state) {
        gModel->freeze(s);
        state.PauseTiming();
        if (gModel->records().empty())
            state.SkipWithError("not frozen");
        gModel->resume(gModel->applications().at(0));
        state.ResumeTiming();
    }
}

void BM_resume(benchmark::State& state)
{
    const ApplicationSnapshot s = gModel->applications().at(0);
    for (auto _ : state) {
        state.PauseTiming();
        gModel->freeze(s);
        const ApplicationSnapshot frozen = gModel->applications().at(0);
        state.ResumeTiming();
        gModel->resume(frozen);
    }
}

}  // namespace

BENCHMARK(BM_freeze)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_resume)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Root's processes are never paused: run as "nobody" when started as root.
    if (::getuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 1;
        ::prctl(PR_SET_DUMPABLE, 1);
    }
    QCoreApplication qapp(argc, argv);
    QTemporaryDir dir;
    const auto storeFile = makeSettingsStore(dir.filePath("settings.conf"));
    KeyValueStore& store = *storeFile;
    AppSettings settings(store);
    settings.setAcknowledgedFreezeWarning(true);
    OneApp workspace;
    const pid_t app = bench::forkApplication(47);
    workspace.app = ListedApp{app,
                              QStringLiteral("org.example.Bench"),
                              QStringLiteral("Bench"),
                              QFileInfo(QCoreApplication::applicationFilePath()).path(),
                              ActivationKind::regular,
                              false};
    ::usleep(300 * 1000);
    MonitorServices services = MonitorServices::from(linuxPlatform());
    services.applyAppearance = [](AppearanceChoice) {};
    services.workspace = &workspace;
    services.makeLoginService = [] { return std::make_unique<NoLogin>(); };
    MonitorModel model(settings, dir.filePath("frozen.json"), services);
    QEventLoop loop;
    QObject::connect(&model, &MonitorModel::sampled, &loop, &QEventLoop::quit);
    model.sampleNow();
    loop.exec();
    const auto& s = model.applications().at(0);
    std::printf("processes in the application: %zu\n", s.helpers.size() + 1);
    gModel = &model;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    model.shutdown();
    ::kill(app, SIGKILL);
    ::waitpid(app, nullptr, 0);
    return 0;
}
