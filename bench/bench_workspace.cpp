// One listing of the running applications when nothing changed, with 1000
// extra processes and 300 desktop files.
#include "platform/linux/DesktopWorkspace.h"
#include "support/ForkedApplication.h"
#include "support/SleepingChildren.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace tarnhalt;

namespace {

DesktopWorkspace* gWorkspace = nullptr;

void BM_listingUnchanged(benchmark::State& state)
{
    std::size_t listed = 0;
    for (auto _ : state)
        listed = gWorkspace->runningApplications().size();
    state.counters["listed"] = static_cast<double>(listed);
}

}  // namespace

BENCHMARK(BM_listingUnchanged)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::SleepingChildren children(1000, ::getuid() == 0 ? 65534 : -1);
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("applications/vendor"));
    // 300 entries, ten of them naming this benchmark's program so that its
    // processes are applications.
    for (int i = 0; i < 300; ++i) {
        QFile f(dir.filePath(
            QStringLiteral("applications/%1org.example.App%2.desktop").arg(i % 3 ? "" : "vendor/").arg(i)));
        f.open(QIODevice::WriteOnly);
        const QString exec = i < 10 ? QCoreApplication::applicationFilePath() : QStringLiteral("/opt/app%1/app").arg(i);
        f.write(QStringLiteral(
                    "[Desktop Entry]\nType=Application\nName=App %1\nName[de]=Anwendung %1\nIcon=app%1\nExec=%2 %U\n")
                    .arg(i)
                    .arg(exec)
                    .toUtf8());
    }
    // Ten applications of the current user, forks of this benchmark.
    std::vector<pid_t> apps;
    for (int i = 0; i < 10; ++i)
        apps.push_back(bench::forkApplication(0));
    DesktopWorkspace::Options options;
    options.applicationFolders = {dir.filePath("applications"), QStringLiteral("/usr/share/applications")};
    DesktopWorkspace workspace(options);
    workspace.runningApplications();  // the first listing reads everything
    gWorkspace = &workspace;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (pid_t pid : apps)
        ::kill(pid, SIGKILL);
    return 0;
}
