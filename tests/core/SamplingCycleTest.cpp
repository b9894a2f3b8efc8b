#include "freeze/Ledger.h"
#include "support/ModelFixture.h"

#include <gtest/gtest.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(SamplingCycle, WindowsSampleAtOnceAndDriveTheSchedule)
{
    ModelFixture f;
    f.addApp("Editor", 100);
    f.settings.setRefreshSeconds(1);
    MonitorModel& m = f.make();
    m.start();
    EXPECT_FALSE(m.hasSampled());
    EXPECT_TRUE(f.staysQuiet());  // no window and no alerts: nothing samples
    QSignalSpy applied(&m, &MonitorModel::sampled);
    m.dashboardAppeared();
    EXPECT_TRUE(applied.wait(5000));
    EXPECT_TRUE(m.hasSampled());
    EXPECT_EQ(m.applications().size(), 1u);
    EXPECT_TRUE(applied.wait(5000));  // and on, every refresh interval
    m.settingsAppeared();
    EXPECT_TRUE(applied.wait(5000));

    // Closing each window, once or twice, stops the timer; the schedule's
    // own tests show that the counts stay at 0.
    for (int i = 0; i < 2; ++i) {
        m.dashboardDisappeared();
        m.settingsDisappeared();
    }
    EXPECT_TRUE(f.staysQuiet());

    // Alerts sample with every window closed. A change of the refresh
    // interval re-creates the timer through the callback that start()
    // installed: from every 10 seconds to every 2.
    f.settings.setRefreshSeconds(10);
    f.settings.setAlertsEnabled(true);
    m.reschedule();
    applied.clear();
    f.settings.setRefreshSeconds(1);
    EXPECT_TRUE(applied.wait(5000));
}

// CPU needs two samples: an opening takes the second one half a second
// after the first, long before the next refresh.
TEST(SamplingCycle, AnOpeningShowsCpuFiguresAtOnce)
{
    ModelFixture f;
    f.addApp("Editor", 100);
    f.facts.usages.insert(100, ProcessUsage{50'000'000, 1000});
    f.settings.setRefreshSeconds(10);
    MonitorModel& m = f.make();
    m.start();
    QSignalSpy applied(&m, &MonitorModel::sampled);
    m.dashboardAppeared();
    ASSERT_TRUE(applied.wait(5000));
    EXPECT_FALSE(f.app(100).cpuPercent);
    ASSERT_TRUE(applied.wait(5000));
    EXPECT_TRUE(f.app(100).cpuPercent);
}

TEST(SamplingCycle, OnePassAtATime)
{
    ModelFixture f;
    f.addApp("Editor", 100);
    MonitorModel& m = f.make();
    QSignalSpy applied(&m, &MonitorModel::sampled);
    m.sampleNow();
    m.sampleNow();  // a second tick while the pass runs is dropped
    EXPECT_TRUE(applied.wait(5000));
    QTest::qWait(50);
    EXPECT_EQ(applied.count(), 1);

    // The timer's ticks sample too.
    f.settings.setRefreshSeconds(1);
    m.dashboardAppeared();
    EXPECT_TRUE(QTest::qWaitFor([&] { return applied.count() >= 3; }, 5000));
}

TEST(SamplingCycle, ApplyReconcilesRecordsWithTheBatch)
{
    ModelFixture f;
    for (std::int32_t pid : {100, 200, 300, 400, 500})
        f.addApp(QStringLiteral("App%1").arg(pid), pid);
    MonitorModel& m = f.make();
    f.sample();
    for (std::int32_t pid : {100, 200, 300, 400, 500})
        m.requestFreeze(f.app(pid));
    ASSERT_EQ(m.records().size(), 5u);

    f.facts.processes[200].startSeconds += 1;         // restarted under the same pid
    f.facts.processes[300].status = kStatusSleeping;  // someone else resumed it
    f.facts.paths.remove(400);                        // identity unreadable this time
    f.facts.processes.remove(500);                    // quit: nothing is left to resume
    f.workspace.apps.pop_back();
    QSignalSpy recordsSpy(&m, &MonitorModel::recordsChanged);
    f.sample();

    EXPECT_TRUE(f.app(100).isFrozen);
    EXPECT_EQ(f.app(100).record, m.records()[0]);
    EXPECT_FALSE(f.app(200).isFrozen);
    EXPECT_FALSE(f.app(300).isFrozen);
    EXPECT_FALSE(f.app(400).isFrozen);
    std::vector<std::int32_t> kept;
    for (const FreezeRecord& r : m.records())
        kept.push_back(r.main.pid);
    EXPECT_EQ(kept, (std::vector<std::int32_t>{100, 400}));
    EXPECT_EQ(readLedger(f.ledger).records, m.records());
    EXPECT_EQ(recordsSpy.count(), 1);

    // A batch equal to the last one changes nothing observable.
    QSignalSpy appsSpy(&m, &MonitorModel::applicationsChanged);
    f.sample();
    EXPECT_EQ(appsSpy.count(), 0);
}

TEST(SamplingCycle, VisibleApplicationsFollowTheQueryAndTheOrder)
{
    ModelFixture f;
    MonitorModel& m = f.make();
    auto snap = [](std::int32_t pid, QString name, std::uint64_t memory, std::optional<double> cpu) {
        ApplicationSnapshot s;
        s.pid = pid;
        s.name = name;
        s.memory = memory;
        s.cpuPercent = cpu;
        return s;
    };
    SampleBatch batch;
    batch.applications = {snap(1, "Zeta", 500, 10.0), snap(2, "Alpha", 100, 50.0), snap(3, "Beta", 300, 5.0)};
    m.apply(batch);
    auto pids = [&] {
        std::vector<std::int32_t> list;
        for (const auto& a : m.visibleApplications())
            list.push_back(a.pid);
        return list;
    };
    EXPECT_EQ(pids(), (std::vector<std::int32_t>{1, 3, 2}));
    QSignalSpy orderSpy(&m, &MonitorModel::orderChanged);
    m.setOrder(ApplicationOrder::cpu);
    m.setOrder(ApplicationOrder::cpu);
    EXPECT_EQ(orderSpy.count(), 1);
    EXPECT_EQ(pids(), (std::vector<std::int32_t>{2, 1, 3}));
    m.setOrder(ApplicationOrder::name);
    EXPECT_EQ(pids(), (std::vector<std::int32_t>{2, 3, 1}));
    m.setQuery(" zeta ");
    EXPECT_EQ(pids(), std::vector<std::int32_t>{1});
}
