// One listing of the running applications when nothing changed, with 1000
// extra processes of the user, ten applications and 300 desktop files.
#include "platform/linux/DesktopWorkspace.h"
#include "support/Scratch.h"
#include "support/SleepingChildren.h"
#include "support/StandInApps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
    bench::Scratch scratch;
    QCoreApplication app(argc, argv);
    test::SleepingChildren children(1000);
    // The applications are stand-ins of a program of their own: the extra
    // processes, forks of this benchmark, are the user's too, and an entry
    // naming this program would make each of them an application.
    bench::StandInApps standIns(scratch.path("opt/example"), "org.example.BenchApp", "Bench App");
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("applications/vendor"));
    // 300 entries, ten of them naming the stand-in program.
    for (int i = 0; i < 300; ++i) {
        QFile f(dir.filePath(
            QStringLiteral("applications/%1org.example.App%2.desktop").arg(i % 3 ? "" : "vendor/").arg(i)));
        f.open(QIODevice::WriteOnly);
        const QString exec =
            i < 10 ? QString::fromStdString(standIns.program()) : QStringLiteral("/opt/app%1/app").arg(i);
        f.write(QStringLiteral(
                    "[Desktop Entry]\nType=Application\nName=App %1\nName[de]=Anwendung %1\nIcon=app%1\nExec=%2 %U\n")
                    .arg(i)
                    .arg(exec)
                    .toUtf8());
    }
    // Ten applications of the user, each a single process.
    for (int i = 0; i < 10; ++i)
        if (standIns.start(0) < 0)
            return 1;
    DesktopWorkspace::Options options;
    options.applicationFolders = {dir.filePath("applications"), QStringLiteral("/usr/share/applications")};
    DesktopWorkspace workspace(options);
    workspace.runningApplications();  // the first listing reads everything
    gWorkspace = &workspace;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
