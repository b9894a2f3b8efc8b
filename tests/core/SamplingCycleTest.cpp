#include "freeze/Ledger.h"
#include "support/ModelFixture.h"

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(SamplingCycle, IntervalFollowsWindowsAndAlerts)
{
    struct Case {
        int dashboards, settingsWindows;
        bool alerts;
        qint64 refresh;
        double expected;
    };
    const Case cases[] = {
        {0, 0, false, 2, 0},   {0, 0, true, 1, 2}, {0, 0, true, 5, 5},  {1, 0, false, 1, 1},
        {0, 1, false, 10, 10}, {1, 1, true, 1, 1}, {2, 0, false, 5, 5},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        f.settings.setAlertsEnabled(c.alerts);
        f.settings.setRefreshSeconds(c.refresh);
        MonitorModel& m = f.make();
        m.start();
        for (int i = 0; i < c.dashboards; ++i)
            m.dashboardAppeared();
        for (int i = 0; i < c.settingsWindows; ++i)
            m.settingsAppeared();
        EXPECT_EQ(m.samplingInterval(), c.expected) << c.dashboards << c.settingsWindows << c.alerts << c.refresh;
        EXPECT_EQ(m.hasTimer(), c.expected > 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m.sampleInFlight(); }, 5000));
    }
}

TEST(SamplingCycle, WindowCountingSamplesAtOnceAndNeverGoesNegative)
{
    ModelFixture f;
    f.addApp("Editor", 100);
    MonitorModel& m = f.make();
    m.start();
    EXPECT_FALSE(m.hasTimer());
    EXPECT_FALSE(m.hasSampled());
    m.dashboardAppeared();
    EXPECT_TRUE(m.sampleInFlight());
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.hasSampled(); }, 5000));
    EXPECT_EQ(m.applications().size(), 1u);
    m.dashboardDisappeared();
    m.dashboardDisappeared();
    EXPECT_EQ(m.dashboardObservers(), 0);
    EXPECT_FALSE(m.hasTimer());
    m.settingsDisappeared();
    EXPECT_EQ(m.settingsObservers(), 0);

    // Changing the interval re-creates the timer through the callback.
    f.settings.setAlertsEnabled(true);
    m.reschedule();
    EXPECT_EQ(m.samplingInterval(), 2);
    f.settings.setRefreshSeconds(10);
    EXPECT_EQ(m.samplingInterval(), 10);
    EXPECT_TRUE(m.hasTimer());
}

TEST(SamplingCycle, OnePassAtATime)
{
    ModelFixture f;
    f.addApp("Editor", 100);
    MonitorModel& m = f.make();
    int applied = 0;
    QObject::connect(&m, &MonitorModel::sampled, [&] { ++applied; });
    m.sampleNow();
    m.sampleNow();  // a second tick while the pass runs is dropped
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m.sampleInFlight(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(applied, 1);

    // The timer's ticks sample too.
    f.settings.setRefreshSeconds(1);
    m.dashboardAppeared();
    EXPECT_TRUE(QTest::qWaitFor([&] { return applied >= 3; }, 5000));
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

    f.facts.processes[200].startSeconds += 1;  // restarted under the same pid
    f.facts.processes[300].status = 3;         // someone else resumed it
    f.facts.paths.remove(400);                 // identity unreadable this time
    f.facts.processes.remove(500);             // quit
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
    EXPECT_EQ(kept, (std::vector<std::int32_t>{100, 400, 500}));
    EXPECT_EQ(readLedger(f.ledger).records, m.records());
    EXPECT_EQ(recordsSpy.count(), 1);

    // A batch equal to the last one changes nothing observable.
    QSignalSpy appsSpy(&m, &MonitorModel::applicationsChanged);
    f.sample();
    EXPECT_EQ(appsSpy.count(), 0);
}

TEST(SamplingCycle, VisibleApplicationsFilterAndSort)
{
    ModelFixture f;
    MonitorModel& m = f.make();
    auto snap = [](std::int32_t pid, QString name, std::uint64_t memory, std::optional<double> cpu, bool frozen = false,
                   std::optional<QString> bundleID = std::nullopt) {
        ApplicationSnapshot s;
        s.pid = pid;
        s.name = name;
        s.memory = memory;
        s.cpuPercent = cpu;
        s.isFrozen = frozen;
        s.bundleID = bundleID;
        return s;
    };
    SampleBatch batch;
    batch.applications = {snap(1, "Zeta", 500, 10.0),
                          snap(2, "alpha 10", 100, std::nullopt),
                          snap(3, "Alpha 2", 100, 50.0),
                          snap(4, "Tiny", 1, std::nullopt, true),
                          snap(5, "Mail", 100, 10.0, false, QStringLiteral("org.example.Post")),
                          snap(6, "Alpha 2", 100, std::nullopt)};
    m.apply(batch);
    auto pids = [&] {
        std::vector<std::int32_t> list;
        for (const auto& a : m.visibleApplications())
            list.push_back(a.pid);
        return list;
    };
    EXPECT_EQ(pids(), (std::vector<std::int32_t>{4, 1, 3, 6, 2, 5}));  // frozen first, then memory, name, pid
    m.setOrder(ApplicationOrder::cpu);
    EXPECT_EQ(pids(), (std::vector<std::int32_t>{4, 3, 5, 1, 6, 2}));  // no figure last, by name then pid
    m.setOrder(ApplicationOrder::name);
    EXPECT_EQ(pids(), (std::vector<std::int32_t>{4, 3, 6, 2, 5, 1}));
    m.setQuery("  ALPHA ");
    EXPECT_EQ(pids(), (std::vector<std::int32_t>{3, 6, 2}));
    m.setQuery("post");
    EXPECT_EQ(pids(), std::vector<std::int32_t>{5});
    m.setQuery(" \n ");
    EXPECT_EQ(pids().size(), 6u);
}

namespace {

// The nice value of the calling thread, from its own stat line (field 19).
int niceOfThisThread()
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(::gettid()));
    if (!stat.open(QIODevice::ReadOnly))
        return -100;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields[16].toInt() : -100;  // fields from 3 on
}

}  // namespace

TEST(SamplingCycle, ThePassRunsAtNiceTenAndTheMainThreadDoesNot)
{
    const int mainNice = niceOfThisThread();
    if (mainNice >= 10)
        GTEST_SKIP() << "the tests already run at nice " << mainNice;
    ModelFixture f;
    f.addApp("Editor", 100);
    std::atomic<int> passNice{-100};
    f.memory.during = [&] { passNice = niceOfThisThread(); };
    f.make();
    for (int pass = 0; pass < 2; ++pass) {
        passNice = -100;
        f.sample();
        EXPECT_EQ(passNice.load(), 10) << "pass " << pass;
    }
    EXPECT_EQ(niceOfThisThread(), mainNice);
}
