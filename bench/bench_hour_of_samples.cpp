// An hour of the dashboard open at a 2 s refresh, in fast motion: 1800
// sampling passes (--passes=N) through the real model with the real Linux
// services, each redrawn by a DashboardView (offscreen), as fast as they
// come. Applications start and end meanwhile, as they do on a desktop: one
// of the five stand-ins is replaced every 60 passes. Prints the resident
// memory and the heap in use from the start to the end, which must not grow,
// and how much of the heap Qt's pixmap cache held.
#include "support/Figures.h"
#include "support/ProcStats.h"
#include "support/RealDashboard.h"
#include "support/Scratch.h"
#include "support/StandInApps.h"

#include <QApplication>
#include <QPixmapCache>

#include <chrono>
#include <cstdio>
#include <deque>

#include <malloc.h>
#include <unistd.h>

using namespace tarnhalt;

namespace {

constexpr int kWarmUpPasses = 20;
constexpr int kReplaceEvery = 60;
// Allocators keep some slack: less than this is no growth.
constexpr double kNoGrowthMB = 1.0;

double heapMB()
{
    return static_cast<double>(::mallinfo2().uordblks) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int passes = bench::intOption(argc, argv, "--passes", 1800);
    bench::Scratch scratch;
    bench::chooseOffscreenPlatform();
    QApplication qapp(argc, argv);
    bench::StandInApps apps(scratch.path("opt/example"), "org.example.BenchApp", "Bench App");
    std::deque<pid_t> running;
    for (int i = 0; i < 5; ++i)
        running.push_back(apps.start(3));

    bench::RealDashboard scene(QString::fromStdString(scratch.path("state")));
    bench::PaintWatch watch(scene.view.get());
    // A paint counts from the batch's arrival: one before may still show the previous batch.
    std::uint64_t paintsAtSample = 0;
    QObject::connect(scene.model.get(), &MonitorModel::sampled, [&] { paintsAtSample = watch.paints(); });
    if (!scene.show())
        return 1;

    // One pass after another, each waited for and redrawn.
    int replaced = 0, calls = 0;
    const auto onePass = [&] {
        if (!scene.pass())
            return false;
        bench::waitFor([&] { return watch.paints() > paintsAtSample; }, 200);
        if (++calls % kReplaceEvery == 0) {
            apps.stop(running.front());
            running.pop_front();
            running.push_back(apps.start(3));
            ++replaced;
        }
        return true;
    };

    while (scene.passes < kWarmUpPasses)
        if (!onePass())
            return 1;
    const pid_t self = ::getpid();
    const double rssStart = bench::residentMB(self), heapStart = heapMB();
    std::printf("running as uid %d; %d passes after %d to warm up; listed applications: %zu\n",
                static_cast<int>(::getuid()), passes, kWarmUpPasses, scene.model->applications().size());
    std::printf("%8s %12s %12s\n", "passes", "resident MB", "heap MB");
    std::printf("%8llu %12.1f %12.2f\n", static_cast<unsigned long long>(scene.passes), rssStart, heapStart);

    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t first = scene.passes;
    const std::uint64_t paintsBefore = watch.paints();
    const std::uint64_t step = static_cast<std::uint64_t>(std::max(passes / 6, 1));
    std::uint64_t checkpoint = step;
    while (scene.passes < first + static_cast<std::uint64_t>(passes)) {
        if (!onePass())
            return 1;
        if (scene.passes - first >= checkpoint && (checkpoint += step))
            std::printf("%8llu %12.1f %12.2f\n", static_cast<unsigned long long>(scene.passes), bench::residentMB(self),
                        heapMB());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rssEnd = bench::residentMB(self), heapEnd = heapMB();
    std::printf("\nresident memory: %.1f MB after %d passes, %.1f MB after %llu more: %+.1f MB\n", rssStart,
                kWarmUpPasses, rssEnd, static_cast<unsigned long long>(scene.passes - first), rssEnd - rssStart);
    std::printf("heap in use: %.2f MB -> %.2f MB: %+.2f MB\n", heapStart, heapEnd, heapEnd - heapStart);
    // How much of it Qt's pixmap cache holds (QIcon::pixmap() files its results there).
    QPixmapCache::clear();
    std::printf("after emptying Qt's pixmap cache (limit %d KB): resident %.1f MB, heap %.2f MB\n",
                QPixmapCache::cacheLimit(), bench::residentMB(self), heapMB());
    std::printf("target: no growth (within %.0f MB): %s\n", kNoGrowthMB,
                rssEnd - rssStart <= kNoGrowthMB ? "met" : "NOT MET");
    std::printf("peak resident: %.1f MB; applications replaced: %d; redraws: %llu; %.2f ms per pass with its redraw\n",
                bench::statusKB(self, "VmHWM") / 1024.0, replaced,
                static_cast<unsigned long long>(watch.paints() - paintsBefore), seconds * 1e3 / passes);
    return 0;
}
