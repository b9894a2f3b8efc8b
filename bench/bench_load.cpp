// Samples of a busy machine with the dashboard open: 2000 extra sleeping
// processes, an application with 100 helpers and 20 of four processes,
// through the real model and the real dashboard on the offscreen platform.
// Each iteration is one sample; its time is the redraw: from the batch's
// arrival on the main thread to the end of the dashboard's next paint.
// Counters: the pass (sampleNow() to the batch's arrival), the model and
// the views taking the batch in, the paint alone, the slowest redraw and
// that as frames of 60 Hz.
#include "core/MonitorModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/ForkedApplication.h"
#include "support/SleepingChildren.h"
#include "ui/DashboardView.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <vector>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarnhalt;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Times, among the events the event loop hands out, the one that applied a
// sample (it emitted sampled()) and every repaint of one top-level widget
// (widgets paint when their window handles an UpdateRequest).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    QWidget* watched = nullptr;
    int samples = 0;  // counted by the caller, from sampled()
    int paints = 0;
    Clock::time_point applyStart, applyEnd, paintStart, paintEnd;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_ > 0)
            return QApplication::notify(receiver, event);
        const bool isPaint = watched && event->type() == QEvent::UpdateRequest &&
                             (receiver == watched || receiver == watched->windowHandle());
        const int samplesBefore = samples;
        ++depth_;
        const Clock::time_point start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        const Clock::time_point end = Clock::now();
        --depth_;
        if (isPaint) {
            paintStart = start;
            paintEnd = end;
            ++paints;
        }
        if (samples != samplesBefore) {
            applyStart = start;
            applyEnd = end;
        }
        return handled;
    }

private:
    int depth_ = 0;
};

class Listed : public Workspace {
public:
    std::vector<ListedApp> apps;
    std::vector<ListedApp> runningApplications() override { return apps; }
};

class NoLogin : public LoginItemService {
public:
    Status status() const override { return Status::notRegistered; }
    std::optional<QString> registerItem() override { return std::nullopt; }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
};

TimedApplication* gApp = nullptr;
MonitorModel* gModel = nullptr;

struct Sample {
    double passMs = 0;               // sampleNow() to the batch's arrival
    double applyMs = 0;              // the model and the views taking the batch in
    std::optional<double> redrawMs;  // the batch's arrival to the end of the paint; nothing when none was needed
    double paintMs = 0;
};

Sample sampleOnce()
{
    Sample result;
    bool applied = false;
    bool gaveUp = false;
    int paintsAtApply = 0;
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [&] { gaveUp = true; });
    const Clock::time_point start = Clock::now();
    const auto connection = QObject::connect(gModel, &MonitorModel::sampled, [&] {
        ++gApp->samples;
        applied = true;
        paintsAtApply = gApp->paints;
        patience.start(500);
    });
    gModel->sampleNow();
    while (!gaveUp && !(applied && gApp->paints > paintsAtApply))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
    result.passMs = millisecondsBetween(start, gApp->applyStart);
    result.applyMs = millisecondsBetween(gApp->applyStart, gApp->applyEnd);
    if (applied && gApp->paints > paintsAtApply) {
        result.redrawMs = millisecondsBetween(gApp->applyStart, gApp->paintEnd);
        result.paintMs = millisecondsBetween(gApp->paintStart, gApp->paintEnd);
    }
    return result;
}

void BM_sampleAndRedraw(benchmark::State& state)
{
    double pass = 0, apply = 0, paint = 0, slowest = 0;
    int redraws = 0, without = 0;
    for (auto _ : state) {
        const Sample s = sampleOnce();
        pass += s.passMs;
        apply += s.applyMs;
        if (s.redrawMs) {
            ++redraws;
            paint += s.paintMs;
            slowest = std::max(slowest, *s.redrawMs);
            state.SetIterationTime(*s.redrawMs / 1000.0);
        } else {
            ++without;
            state.SetIterationTime(s.applyMs / 1000.0);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pass_ms"] = pass / n;
    state.counters["apply_ms"] = apply / n;
    state.counters["paint_ms"] = redraws ? paint / redraws : 0;
    state.counters["redraw_max_ms"] = slowest;
    state.counters["redraw_max_frames"] = slowest / (1000.0 / 60.0);
    state.counters["samples_without_redraw"] = without;
}

}  // namespace

BENCHMARK(BM_sampleAndRedraw)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

int main(int argc, char** argv)
{
    // The user's own applications, as on a desktop: run as "nobody" when
    // started as root.
    if (::getuid() == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 1;
        ::prctl(PR_SET_DUMPABLE, 1);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::SleepingChildren extra(2000);
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    Listed workspace;
    std::vector<pid_t> apps{bench::forkApplication(100)};
    workspace.apps.push_back({apps.back(), QStringLiteral("org.example.Big"), QStringLiteral("Big"), folder,
                              ActivationKind::regular, false});
    for (int i = 0; i < 20; ++i) {
        apps.push_back(bench::forkApplication(3));
        workspace.apps.push_back({apps.back(), QStringLiteral("org.example.App%1").arg(i),
                                  QStringLiteral("App %1").arg(i), folder, ActivationKind::regular, false});
    }
    ::usleep(300 * 1000);  // let the helpers start

    TimedApplication app(argc, argv);
    gApp = &app;
    QTemporaryDir dir;
    const auto storeFile = makeSettingsStore(dir.filePath("settings.conf"));
    AppSettings settings(*storeFile);
    settings.setRefreshSeconds(10);  // the benchmark asks for every sample
    MonitorServices services = MonitorServices::from(linuxPlatform());
    services.applyAppearance = [](AppearanceChoice) {};
    services.workspace = &workspace;
    services.makeLoginService = [] { return std::make_unique<NoLogin>(); };
    MonitorModel model(settings, dir.filePath("frozen.json"), services);
    gModel = &model;
    DashboardView view(model);
    view.show();
    app.watched = &view;
    sampleOnce();  // the first sample fills the list
    const Sample warm = sampleOnce();
    std::printf("applications: %zu, processes in the largest: %zu, first redraw %s\n", model.applications().size(),
                model.applications().at(0).helpers.size() + 1, warm.redrawMs ? "seen" : "not needed");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (pid_t pid : apps)
        ::kill(pid, SIGKILL);
    for (pid_t pid : apps)
        ::waitpid(pid, nullptr, 0);
    return 0;
}
