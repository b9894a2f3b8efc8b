// The dashboard under load: 2000 extra sleeping processes of the user and an
// application with 100 helpers (of which a pass takes 48 processes), beside
// five small ones, on the real model with the real Linux services and a
// DashboardView (offscreen). For each of 100 samples (--samples=N): the
// pass's time, the time to apply its batch, and the time from the batch's
// arrival until the dashboard has painted it (the paint follows in the same
// turn of the event loop, or a later one), measured, not asserted;
// a frame is 16.7 ms at 60 Hz. Also checks that nothing is lost: every
// application listed in every sample, the large one with 48 processes, and
// every sample that changed the model redrawn.
#include "process/ProcessReaders.h"
#include "process/SamplingPass.h"
#include "support/Figures.h"
#include "support/ProcStats.h"
#include "support/RealDashboard.h"
#include "support/Scratch.h"
#include "support/SleepingProcesses.h"
#include "support/StandInApps.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

using namespace tarnhalt;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 1000.0 / 60.0;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void printSpread(const char* what, const std::vector<double>& values)
{
    const bench::Spread s = bench::spread(values);
    std::printf("%-46s %8.2f %8.2f %8.2f   %5.2f %5.2f %5.2f\n", what, s.median, s.p95, s.max, s.median / kFrameMs,
                s.p95 / kFrameMs, s.max / kFrameMs);
}

}  // namespace

int main(int argc, char** argv)
{
    const int samples = bench::intOption(argc, argv, "--samples", 100);
    bench::Scratch scratch;
    bench::chooseOffscreenPlatform();
    QApplication qapp(argc, argv);
    bench::SleepingProcesses children(2000);
    bench::StandInApps large(scratch.path("opt/large"), "org.example.LargeApp", "Large App");
    bench::StandInApps small(scratch.path("opt/small"), "org.example.SmallApp", "Small App");
    constexpr int kLargeHelpers = 100;
    const pid_t largeApp = large.start(kLargeHelpers);
    std::vector<pid_t> smallApps;
    for (int i = 0; i < 5; ++i)
        smallApps.push_back(small.start(3));
    if (largeApp < 0 || std::count(smallApps.begin(), smallApps.end(), -1) > 0)
        return 1;

    // The first change the batch makes to the model is its arrival; the
    // model's own views are told after these, in the order of connection.
    std::optional<Clock::time_point> arrived;
    Clock::time_point sampledAt;
    const auto arrival = [&] {
        if (!arrived)
            arrived = Clock::now();
    };
    bench::RealDashboard scene(QString::fromStdString(scratch.path("state")), [&](MonitorModel& model) {
        QObject::connect(&model, &MonitorModel::memoryChanged, arrival);
        QObject::connect(&model, &MonitorModel::applicationsChanged, arrival);
    });
    // Last of all: the model has applied the batch and told every view. A
    // paint counts from here: one before may still show the previous batch.
    bench::PaintWatch watch(scene.view.get());
    std::uint64_t paintsBefore = 0;
    QObject::connect(scene.model.get(), &MonitorModel::sampled, [&] {
        sampledAt = Clock::now();
        paintsBefore = watch.paints();
    });
    if (!scene.show() || !scene.sample())
        return 1;

    std::vector<double> passMs, applyMs, redrawMs, shownMs;
    int lost = 0, unchanged = 0, incomplete = 0;
    std::size_t largeProcesses = 0;
    for (int i = 0; i < samples; ++i) {
        arrived.reset();
        const auto asked = Clock::now();
        if (!scene.pass())
            return 1;
        const auto applied = sampledAt;
        const bool changed = arrived.has_value();
        const bool redrawn = bench::waitFor([&] { return watch.paints() > paintsBefore; }, 500);
        // The last widget's paint began then; the loop's return bounds its end.
        const auto shown = Clock::now();

        // Every application, and the large one whole.
        const ApplicationSnapshot* s = scene.application(largeApp);
        bool complete = s != nullptr;
        for (pid_t pid : smallApps)
            complete = complete && scene.application(pid) != nullptr;
        if (s)
            largeProcesses = std::max(largeProcesses, s->helpers.size() + 1);
        incomplete += complete && s->helpers.size() == static_cast<std::size_t>(kLargeHelpers) ? 0 : 1;

        if (!changed) {
            ++unchanged;
            continue;
        }
        if (!redrawn) {
            ++lost;
            continue;
        }
        passMs.push_back(ms(asked, *arrived));
        applyMs.push_back(ms(*arrived, applied));
        redrawMs.push_back(ms(applied, shown));
        shownMs.push_back(ms(*arrived, shown));
    }

    // What one sample costs the main thread in all, until the dashboard
    // rests again: the figures change, and the memory figure counts up to its
    // new value over 350 ms.
    std::vector<double> restCpuMs, restPaints;
    for (int i = 0; i < 10; ++i) {
        const double cpu = bench::threadCpuMs();
        const std::uint64_t paints = watch.paints();
        if (!scene.pass())
            return 1;
        const auto sampled = Clock::now();
        bench::waitFor([&] { return Clock::now() - sampled > std::chrono::milliseconds(500); }, 1000);
        restCpuMs.push_back(bench::threadCpuMs() - cpu);
        restPaints.push_back(static_cast<double>(watch.paints() - paints));
    }

    std::printf("running as uid %d; %zu processes on the machine; %d samples; the large application: %zu processes "
                "in a pass (%d helpers running)\n",
                static_cast<int>(::getuid()), listAllPIDs(linuxPlatform().facts).size(), samples, largeProcesses,
                kLargeHelpers);
    std::printf("\n%-46s %8s %8s %8s   %5s %5s %5s\n", "ms (and frames of 16.7 ms)", "median", "p95", "max", "med",
                "p95", "max");
    printSpread("sampling pass (listing, then the pass)", passMs);
    printSpread("applying the batch to the model and views", applyMs);
    printSpread("then until the dashboard has painted", redrawMs);
    printSpread("batch arrival to painted", shownMs);
    const bench::Spread cpu = bench::spread(restCpuMs), paints = bench::spread(restPaints);
    std::printf("\none sample and the 500 ms after it, on the main thread (its listing, applying it, every redraw):\n"
                "  CPU median %.2f ms, max %.2f ms; widget paints median %.0f, max %.0f\n",
                cpu.median, cpu.max, paints.median, paints.max);
    std::printf("\nsamples that changed nothing (nothing to redraw): %d; changed but not redrawn: %d; samples missing "
                "an application or a process of the large one: %d\n",
                unchanged, lost, incomplete);
    return 0;
}
