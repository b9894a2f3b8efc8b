// Applications as large and as busy as real ones: every process of them is
// measured, frozen, resumed and recovered, whatever their number.
#include "freeze/Ledger.h"
#include "platform/linux/LinuxPlatform.h"
#include "process/ProcessReaders.h"
#include "support/RealModel.h"

#include <QSet>

#include <gtest/gtest.h>

#include <csignal>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

QSet<std::int32_t> pidsOf(const std::vector<ProcessIdentity>& ids)
{
    QSet<std::int32_t> set;
    for (const ProcessIdentity& id : ids)
        set.insert(id.pid);
    return set;
}

// Every process below `pid` that has not ended, from the kernel's table.
std::vector<std::int32_t> livingDescendants(std::int32_t pid)
{
    const ProcessTable table = processTable(linuxPlatform().facts);
    std::vector<std::int32_t> found{pid};
    for (size_t i = 0; i < found.size(); ++i)
        for (const BasicProcess& p : table)
            if (p.ppid == found[i])
                found.push_back(p.pid);
    found.erase(found.begin());
    std::erase_if(found, [&](std::int32_t p) { return table.value(p).hasEnded(); });
    return found;
}

}  // namespace

TEST(WholeApplication, ALargeTreeIsMeasuredFrozenResumedAndRecoveredWhole)
{
    RealModelFixture m;
    // 120 helpers, four levels below the main process.
    const RealApp app = RealApp::startTree(m.dir, "Big", 3, 4);
    ASSERT_EQ(app.helpers.size(), 120u);
    const QSet<std::int32_t> helpers(app.helpers.begin(), app.helpers.end());
    m.list(app, "Big");
    m.make();
    m.sample();
    ASSERT_TRUE(m.find(app.main.pid()));
    const ApplicationSnapshot row = *m.find(app.main.pid());
    EXPECT_EQ(pidsOf(row.helpers), helpers);
    EXPECT_TRUE(row.memoryKnown);

    m.model->requestFreeze(row);
    ASSERT_FALSE(m.model->notice()) << m.model->notice()->toStdString();
    ASSERT_EQ(m.model->records().size(), 1u);
    EXPECT_EQ(pidsOf(m.model->records()[0].helpers), helpers);
    EXPECT_TRUE(waitUntil([&] { return app.allStopped(); }));
    m.model->resume(*m.find(app.main.pid()));
    EXPECT_TRUE(m.model->records().empty());
    EXPECT_TRUE(waitUntil([&] { return app.noneStopped(); }));

    // A running copy killed while it holds the whole tree frozen: the next
    // one resumes every process of it.
    auto crashed = ChildProcess::helper(
        {"freeze", m.ledger, m.dir.file("crashed.conf"), QStringLiteral("%1:%2").arg(app.main.pid()).arg(app.bundle)});
    ASSERT_EQ(crashed.firstLine(), "frozen 1");
    ASSERT_TRUE(waitUntil([&] { return app.allStopped(); }));
    ASSERT_EQ(pidsOf(readLedger(m.ledger).records.at(0).helpers), helpers);
    crashed.signal(SIGKILL);
    crashed.wait();
    m.make().start();
    EXPECT_TRUE(waitUntil([&] { return app.noneStopped(); }));
    EXPECT_TRUE(readLedger(m.ledger).records.empty());
}

// Its helpers start a child every millisecond, which a freeze must stop too
// before it says the application is frozen.
TEST(WholeApplication, AnApplicationThatKeepsForkingIsFrozenWithNothingLeftRunning)
{
    RealModelFixture m;
    const RealApp app = RealApp::startWithModes(m.dir, "Forks", {"fork-loop", "fork-loop", "fork-loop"});
    m.list(app, "Forks");
    m.make();
    for (int attempt = 0; attempt < 5; ++attempt) {
        m.sample();
        ASSERT_TRUE(m.find(app.main.pid()));
        m.model->requestFreeze(*m.find(app.main.pid()));
        ASSERT_FALSE(m.model->notice()) << m.model->notice()->toStdString();
        ASSERT_EQ(m.model->records().size(), 1u);
        const QSet<std::int32_t> recorded = pidsOf(m.model->records()[0].helpers);
        ASSERT_TRUE(waitUntil([&] { return isStopped(app.main.pid()); }));
        for (std::int32_t pid : livingDescendants(app.main.pid())) {
            EXPECT_TRUE(recorded.contains(pid)) << "attempt " << attempt << ": " << pid << " not recorded";
            EXPECT_TRUE(waitUntil([&] { return isStopped(pid); })) << "attempt " << attempt << ": " << pid;
        }
        m.model->resume(*m.find(app.main.pid()));
        EXPECT_TRUE(m.model->records().empty());
        EXPECT_TRUE(waitUntil([&] { return app.noneStopped(); }));
    }
}
