// A busy machine: 2000 processes that belong to no application, an
// application with 100 helpers and a few ordinary ones, all real, sampled by
// real passes through the monitor model.
#include "core/MonitorModel.h"
#include "freeze/Ledger.h"
#include "process/SamplingPass.h"
#include "support/ChildProcess.h"
#include "support/FakeServices.h"
#include "support/RealModel.h"
#include "support/SleepingChildren.h"

#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

constexpr int kExtraProcesses = 2000;
constexpr int kBigHelpers = 100;
constexpr int kSmallApps = 5;

// Passes over the busy machine take longer; the memory source's hook can
// hold a pass open.
struct LoadModel : RealModelFixture {
    NoMemorySource noMemory;
    LoadModel()
    {
        memory = &noMemory;
        sampleTimeoutMs = 20000;
    }
};

QSet<std::int32_t> pidsOf(const std::vector<ProcessIdentity>& ids)
{
    QSet<std::int32_t> set;
    for (const ProcessIdentity& id : ids)
        set.insert(id.pid);
    return set;
}

}  // namespace

TEST(Load, ABusyMachineIsSampledWholeAndNothingIsLost)
{
    LoadModel m;
    const SleepingChildren extra(kExtraProcesses);
    ASSERT_EQ(extra.pids().size(), static_cast<size_t>(kExtraProcesses));
    RealApp big = RealApp::start(m.dir, "Big", kBigHelpers);
    ASSERT_EQ(big.helpers.size(), static_cast<size_t>(kBigHelpers));
    std::vector<RealApp> small;
    for (int i = 0; i < kSmallApps; ++i) {
        small.push_back(RealApp::start(m.dir, QStringLiteral("Small%1").arg(i)));
        m.list(small.back(), QStringLiteral("Small%1").arg(i));
    }
    m.list(big, "Big");
    m.make();
    m.sample();

    // Every listed application, in the workspace's order; the big one whole,
    // each of its helpers once.
    ASSERT_EQ(m.model->applications().size(), static_cast<size_t>(kSmallApps + 1));
    for (size_t i = 0; i < small.size(); ++i) {
        const ApplicationSnapshot& s = m.model->applications().at(i);
        EXPECT_EQ(s.pid, small[i].main.pid());
        EXPECT_EQ(pidsOf(s.helpers), QSet<std::int32_t>(small[i].helpers.begin(), small[i].helpers.end()));
        EXPECT_TRUE(s.memoryKnown);
        EXPECT_FALSE(s.denial) << message(*s.denial).toStdString();
    }
    ASSERT_TRUE(m.find(big.main.pid()));
    const ApplicationSnapshot bigRow = *m.find(big.main.pid());
    ASSERT_EQ(bigRow.helpers.size(), static_cast<size_t>(kBigHelpers));
    const QSet<std::int32_t> taken = pidsOf(bigRow.helpers);
    const QSet<std::int32_t> bigHelpers(big.helpers.begin(), big.helpers.end());
    EXPECT_EQ(taken, bigHelpers);
    EXPECT_TRUE(bigRow.memoryKnown);
    EXPECT_FALSE(bigRow.denial) << message(*bigRow.denial).toStdString();
    for (const ApplicationSnapshot& s : m.model->applications()) {
        const QSet<std::int32_t> helpers = pidsOf(s.helpers);
        for (pid_t pid : extra.pids())
            ASSERT_FALSE(helpers.contains(pid) || s.pid == pid) << pid;
    }

    // Freezing takes every one of them, records each and gives each back.
    m.model->requestFreeze(bigRow);
    ASSERT_FALSE(m.model->notice()) << m.model->notice()->toStdString();
    ASSERT_EQ(m.model->records().size(), 1u);
    const FreezeRecord record = m.model->records().at(0);
    EXPECT_EQ(pidsOf(record.helpers), taken);
    EXPECT_EQ(readLedger(m.ledger).records, m.model->records());
    EXPECT_TRUE(waitUntil([&] { return isStopped(big.main.pid()); }));
    for (std::int32_t pid : big.helpers)
        EXPECT_TRUE(waitUntil([&] { return isStopped(pid); })) << pid;
    m.sample();
    ASSERT_TRUE(m.find(big.main.pid()));
    ASSERT_TRUE(m.find(big.main.pid())->isFrozen);
    m.model->resume(*m.find(big.main.pid()));
    EXPECT_TRUE(m.model->records().empty());
    EXPECT_TRUE(waitUntil([&] { return !isStopped(big.main.pid()); }));
    for (std::int32_t pid : big.helpers)
        EXPECT_TRUE(waitUntil([&] { return !isStopped(pid); })) << pid;
}

// While a pass over the busy machine runs, the main thread serves the
// views and freezes as ever; the pass's batch then lands on the new state.
TEST(Load, TheModelKeepsAnsweringDuringAPass)
{
    LoadModel m;
    const SleepingChildren extra(kExtraProcesses);
    RealApp big = RealApp::start(m.dir, "Big", kBigHelpers);
    RealApp editor = RealApp::start(m.dir, "Editor");
    m.list(big, "Big");
    m.list(editor, "Editor");
    std::atomic<bool> holdNextPass{false};
    QSemaphore passWaiting;
    QSemaphore release;
    m.noMemory.during = [&] {
        if (!holdNextPass.exchange(false))
            return;
        passWaiting.release();
        release.tryAcquire(1, 20000);
    };
    m.make();
    m.sample();
    ASSERT_TRUE(m.find(editor.main.pid()));
    const ApplicationSnapshot editorRow = *m.find(editor.main.pid());

    QSignalSpy applied(m.model.get(), &MonitorModel::sampled);
    holdNextPass = true;
    m.model->sampleNow();
    ASSERT_TRUE(passWaiting.tryAcquire(1, 20000));  // the pass has read every process

    m.model->setQuery("edit");
    ASSERT_EQ(m.model->visibleApplications().size(), 1u);
    EXPECT_EQ(m.model->visibleApplications().at(0).pid, editor.main.pid());
    m.model->requestFreeze(editorRow);
    EXPECT_EQ(m.model->records().size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return isStopped(editor.main.pid()); }));
    m.model->sampleNow();  // dropped while the pass runs, not queued
    release.release();
    ASSERT_TRUE(applied.wait(20000));
    EXPECT_EQ(applied.size(), 1);

    ASSERT_TRUE(m.find(editor.main.pid()));
    EXPECT_TRUE(m.find(editor.main.pid())->isFrozen);
    EXPECT_EQ(m.model->visibleApplications().size(), 1u);
    ASSERT_TRUE(m.find(big.main.pid()));
    EXPECT_EQ(m.find(big.main.pid())->helpers.size(), static_cast<size_t>(kBigHelpers));
    m.model->resume(*m.find(editor.main.pid()));
    EXPECT_TRUE(waitUntil([&] { return !isStopped(editor.main.pid()); }));
}
