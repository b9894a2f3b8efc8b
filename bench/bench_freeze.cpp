// Freezing and resuming an application of 200 processes (--helpers=N for
// another size) through the user interface: a DashboardView on the real model with the real Linux services
// (offscreen), and a press of the row's Freeze or Resume button. Timed from
// the press until every process is stopped (or running again), as /proc
// shows it, and the ledger on disk holds the record (or none).
//
// The first freeze ever asks first: it goes through the confirmation's
// Freeze button once, timed on its own, and that answer lets every later
// press freeze at once, as it does for a user.
#include "freeze/Ledger.h"
#include "support/Figures.h"
#include "support/ProcStats.h"
#include "support/RealDashboard.h"
#include "support/Scratch.h"
#include "support/StandInApps.h"
#include "ui/dashboard/FreezeConfirmation.h"
#include "ui/widgets/ActionButton.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace tarnhalt;

namespace {

using Clock = std::chrono::steady_clock;

int gHelpers = 199;

bench::RealDashboard* gScene = nullptr;
pid_t gApp = 0;
std::vector<pid_t> gProcesses;  // the main process and its helpers, read from /proc

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Press {
    double returnedMs = -1;  // the press's return
    double settledMs = -1;   // every process and the ledger as they should be
    double cpuMs = 0;        // the main thread's CPU time until the press returned
};

bool allStopped(bool stopped)
{
    for (pid_t pid : gProcesses)
        if ((bench::processState(pid) == StateLetter::stopped) != stopped)
            return false;
    return true;
}

bool ledgerHoldsApp()
{
    const LedgerContents c = readLedger(gScene->ledgerPath);
    return c.records.size() == 1 && c.records.front().main.pid == gApp &&
           c.records.front().helpers.size() == static_cast<std::size_t>(gHelpers);
}

bool ledgerEmpty()
{
    const LedgerContents c = readLedger(gScene->ledgerPath);
    return c.kind != LedgerContents::Kind::unreadable && c.records.empty();
}

// Spins on /proc and the ledger (no event loop: nothing else runs meanwhile).
bool settled(bool frozen)
{
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline)
        if (allStopped(frozen) && (frozen ? ledgerHoldsApp() : ledgerEmpty()))
            return true;
    return false;
}

// The row's button for the next step, shown and enabled; null otherwise.
QAbstractButton* button(bool freeze)
{
    ApplicationRow* row = gScene->row(gApp);
    if (!row)
        return nullptr;
    QAbstractButton* b = freeze ? static_cast<QAbstractButton*>(row->freezeButton()) : row->resumeButton();
    return b->isVisible() && b->isEnabled() ? b : nullptr;
}

// One press and its outcome; negative times when something was not as it
// should be.
Press press(bool freeze)
{
    QAbstractButton* b = button(freeze);
    if (!b)
        return {};
    Press p;
    // The freeze runs on this, the main, thread.
    const double cpu = bench::threadCpuMs();
    const auto start = Clock::now();
    QTest::mouseClick(b, Qt::LeftButton);
    p.returnedMs = msSince(start);
    p.cpuMs = bench::threadCpuMs() - cpu;
    if (!settled(freeze))
        return {};
    p.settledMs = msSince(start);
    return p;
}

void cycle(benchmark::State& state, bool timeFreeze)
{
    double returned = 0, cpu = 0;
    for (auto _ : state) {
        const Press freeze = press(true);
        if (freeze.settledMs < 0 || !gScene->sample()) {
            state.SkipWithError("the freeze did not stop every process");
            break;
        }
        const Press resume = press(false);
        if (resume.settledMs < 0 || !gScene->sample()) {
            state.SkipWithError("the resume did not continue every process");
            break;
        }
        const Press& timed = timeFreeze ? freeze : resume;
        state.SetIterationTime(timed.settledMs / 1e3);
        returned += timed.returnedMs;
        cpu += timed.cpuMs;
    }
    state.counters["press_returned_ms"] = benchmark::Counter(returned, benchmark::Counter::kAvgIterations);
    state.counters["press_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["processes"] = static_cast<double>(gProcesses.size());
}

void BM_freezeByButton(benchmark::State& state)
{
    cycle(state, true);
}

void BM_resumeByButton(benchmark::State& state)
{
    cycle(state, false);
}

// The first freeze: the row's Freeze opens the question, its Freeze answers
// it. Timed from the answer.
bool firstFreeze()
{
    QAbstractButton* rowButton = button(true);
    if (!rowButton)
        return false;
    QTest::mouseClick(rowButton, Qt::LeftButton);
    FreezeConfirmation* confirmation = gScene->view->confirmation();
    if (!bench::waitFor([&] { return confirmation->dialog() && confirmation->dialog()->isVisible(); }))
        return false;
    const auto start = Clock::now();
    QTest::mouseClick(confirmation->freezeButton(), Qt::LeftButton);
    const double returned = msSince(start);
    if (!settled(true))
        return false;
    std::printf("first freeze, from the confirmation's Freeze: %.2f ms to every process stopped and recorded "
                "(%.2f ms to the press's return)\n",
                msSince(start), returned);
    if (!gScene->sample())
        return false;
    return press(false).settledMs >= 0 && gScene->sample();
}

}  // namespace

BENCHMARK(BM_freezeByButton)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_resumeByButton)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    gHelpers = bench::intOption(argc, argv, "--helpers", gHelpers);
    bench::Scratch scratch;
    bench::chooseOffscreenPlatform();
    QApplication qapp(argc, argv);
    bench::StandInApps apps(scratch.path("opt/example"), "org.example.BenchApp", "Bench App");
    gApp = apps.start(gHelpers);
    if (gApp < 0)
        return 1;
    gProcesses = {gApp};
    for (pid_t helper : bench::childrenOf(gApp))
        gProcesses.push_back(helper);

    bench::RealDashboard scene(QString::fromStdString(scratch.path("state")));
    gScene = &scene;
    if (!scene.show() || !scene.sample())
        return 1;
    const ApplicationSnapshot* s = scene.application(gApp);
    std::printf("running as uid %d; processes in the application: %zu (listed: %zu)\n", static_cast<int>(::getuid()),
                gProcesses.size(), s ? s->helpers.size() + 1 : 0);
    if (!s || s->helpers.size() != static_cast<std::size_t>(gHelpers) || !firstFreeze()) {
        std::fprintf(stderr, "the application was not listed with its helpers, or the first freeze failed\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scene.model->resumeAll();
    return 0;
}
