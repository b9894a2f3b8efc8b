/*
 * Runs the monitor model with the real scope freezer against live processes in cgroups of their
 * own, which takes root and a writable cgroup2 mount. A test starts an application, usually adds
 * it to the fixture's workspace, starts the model and samples, and only then freezes, because the
 * freeze needs the sampled snapshot. Results are checked on three sides: the model's records, the
 * ledger on disk, and the cgroup itself through its freeze state and processor time. The recovery
 * tests let a first model or process end without cleaning up, then start a new model on the same
 * ledger.
 */
#include "freeze/Ledger.h"
#include "support/RealModel.h"
#include "support/ScopedApp.h"

#include <gtest/gtest.h>

#include <thread>

namespace tarnhalt::test {
namespace {

// The real model over the real freezer, the application in a scope of its own.
class ScopeFreezeModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DelegatedCgroup::available())
            GTEST_SKIP() << "needs root and a writable cgroup2 mount to build a user's cgroup tree";
    }

    // Freezes and waits for the freeze to end.
    void freeze(std::int32_t pid)
    {
        // The assertions in here return from this helper only, not from the test, so callers check
        // the records or the notice afterwards.
        const ApplicationSnapshot* s = f.find(pid);
        ASSERT_TRUE(s);
        // The spy exists before the freeze is asked for, so an end signalled from inside the call
        // is counted too.
        QSignalSpy ended(f.model.get(), &MonitorModel::freezeEnded);
        f.model->freeze(*s);
        EXPECT_TRUE(f.model->busyPIDs().contains(pid) || !ended.isEmpty());
        // QSignalSpy::wait() waits for a further signal. If the freeze has already ended, calling
        // it would sit out the 5 s and fail.
        if (ended.isEmpty()) {
            ASSERT_TRUE(ended.wait(5000));
        }
    }

    RealModelFixture f;
};

TEST_F(ScopeFreezeModelTest, FreezesTheScopeWholeAndThawsItOnResume)
{
    // It forks all the while: nothing may run once the freeze has ended.
    auto app = ScopedApp::start(f.dir, "Busy", {"spawn", "app:burn", "app:fork-loop", "app:tree,10,2"});
    ASSERT_TRUE(app);
    const std::int32_t pid = app->main.pid();
    f.workspace.apps.push_back({pid, "org.example.Busy", "Busy", app->bundle, ActivationKind::regular, false});
    f.make().start();
    f.sample();
    freeze(pid);
    ASSERT_EQ(f.model->notice(), std::nullopt);
    ASSERT_EQ(f.model->records().size(), 1u);
    const FreezeRecord record = f.model->records().front();
    ASSERT_TRUE(record.scope);
    EXPECT_EQ(record.scope->path, app->path);
    // The tree alone is 1 + 10 + 100 = 111 processes, and the burner makes 112. The fork loop adds
    // a changing number, so this is a lower bound and not an exact count.
    EXPECT_GE(record.helpers.size(), 112u);
    EXPECT_TRUE(app->frozen());
    // Taken once the freeze has ended. The burner would raise the processor time and the fork loop
    // would change the process count, so both staying equal over 500 ms shows that the whole scope
    // stands still.
    const std::uint64_t before = app->cpuTime();
    const size_t processes = app->pids().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(app->cpuTime(), before);
    EXPECT_EQ(app->pids().size(), processes);
    // Recovery after a crash has nothing but the ledger to go by, so it must match the records in
    // memory.
    EXPECT_EQ(readLedger(f.ledger).records, f.model->records());

    // The next sample shows it frozen, as a signal freeze.
    f.sample();
    ASSERT_TRUE(f.find(pid));
    EXPECT_TRUE(f.find(pid)->isFrozen);
    EXPECT_EQ(f.model->records().size(), 1u);

    f.model->resume(*f.find(pid));
    EXPECT_TRUE(f.model->records().empty());
    // The record goes at once, but the kernel thaws on its own time, hence the wait. Growth beyond
    // the frozen value shows that the burner really runs again.
    EXPECT_TRUE(waitUntil([&] { return !app->frozen() && app->cpuTime() > before; }));
}

TEST_F(ScopeFreezeModelTest, AScopeThawedByAnotherToolIsDroppedAtTheNextSample)
{
    auto app = ScopedApp::start(f.dir, "Thawed", {"sleep"});
    ASSERT_TRUE(app);
    const std::int32_t pid = app->main.pid();
    f.workspace.apps.push_back({pid, "org.example.Thawed", "Thawed", app->bundle, ActivationKind::regular, false});
    f.make().start();
    f.sample();
    freeze(pid);
    ASSERT_EQ(f.model->records().size(), 1u);
    // Writes to the cgroup directly, behind the model's back, so only a sample can reveal the
    // change. From here on this local name hides the fixture's freeze() in the test.
    QFile freeze(app->folder + "/cgroup.freeze");
    ASSERT_TRUE(freeze.open(QIODevice::WriteOnly) && freeze.write("0") == 1);
    freeze.close();
    // The sample must not run before the kernel reports the thaw, or it would still see a frozen
    // scope and keep the record.
    ASSERT_TRUE(waitUntil([&] { return !app->frozen(); }));
    f.sample();
    EXPECT_TRUE(f.model->records().empty());
    EXPECT_FALSE(f.find(pid)->isFrozen);
    EXPECT_TRUE(readLedger(f.ledger).records.empty());
}

TEST_F(ScopeFreezeModelTest, AScopeThatHoldsAnotherListedApplicationIsFrozenBySignals)
{
    // A terminal's scope that also holds a browser started from it.
    auto terminal = ScopedApp::start(f.dir, "Terminal", {"sleep"});
    ASSERT_TRUE(terminal);
    const QString browserExe = installHelper(f.dir, "Browser/app");
    ChildProcess browser = ChildProcess::start(browserExe, {"sleep"});
    // Moved before the first sample, so the model finds two listed applications in one scope.
    // Freezing that scope for the terminal would take the browser down with it.
    ASSERT_TRUE(DelegatedCgroup::move(browser.pid(), terminal->folder));
    const std::int32_t pid = terminal->main.pid();
    f.workspace.apps.push_back(
        {pid, "org.example.Terminal", "Terminal", terminal->bundle, ActivationKind::regular, false});
    f.workspace.apps.push_back(
        {browser.pid(), "org.example.Browser", "Browser", f.dir.file("Browser"), ActivationKind::regular, false});
    f.make().start();
    f.sample();
    freeze(pid);
    ASSERT_EQ(f.model->records().size(), 1u);
    // A record without a scope marks a freeze by signals: the terminal's process is stopped, its
    // cgroup is not frozen and the browser runs on.
    EXPECT_FALSE(f.model->records().front().scope);
    EXPECT_FALSE(terminal->frozen());
    EXPECT_TRUE(isStopped(pid));
    EXPECT_FALSE(isStopped(browser.pid()));
    // An orderly shutdown continues what was stopped by signals.
    f.model->shutdown();
    EXPECT_FALSE(isStopped(pid));
}

TEST_F(ScopeFreezeModelTest, RecoveryThawsTheRecordedScopeOnlyWhileItIsTheSameCgroup)
{
    auto kept = ScopedApp::start(f.dir, "Kept", {"sleep"});
    auto replaced = ScopedApp::start(f.dir, "Replaced", {"sleep"});
    auto otherBoot = ScopedApp::start(f.dir, "OtherBoot", {"sleep"});
    ASSERT_TRUE(kept && replaced && otherBoot);
    // Name and identifier come from the bundle's folder name, which is why the notice below can
    // say "Kept".
    for (const ScopedApp* a : {&*kept, &*replaced, &*otherBoot})
        f.workspace.apps.push_back({a->main.pid(), "org.example." + QFileInfo(a->bundle).fileName(),
                                    QFileInfo(a->bundle).fileName(), a->bundle, ActivationKind::regular, false});
    f.make().start();
    f.sample();
    freeze(kept->main.pid());
    freeze(replaced->main.pid());
    // Frozen last on purpose: further down, the last record in the ledger is taken to be this
    // one's.
    freeze(otherBoot->main.pid());
    ASSERT_EQ(f.model->records().size(), 3u);
    // The running copy ends without a word, as after kill -9.
    f.model.reset();
    // Destroying the model without shutdown() must leave the scopes frozen, otherwise there would
    // be nothing to recover.
    ASSERT_TRUE(kept->frozen() && replaced->frozen() && otherBoot->frozen());
    // One record reads as if written before a reboot: its inode names
    // nothing in this boot.
    std::vector<FreezeRecord> left = readLedger(f.ledger).records;
    ASSERT_EQ(left.size(), 3u);
    ASSERT_FALSE(left.back().bootID.isEmpty());
    left.back().bootID = "00000000-0000-0000-0000-000000000000";
    ASSERT_FALSE(writeLedger(left, f.ledger));

    // One scope goes and a new one takes its name, frozen by someone else.
    ASSERT_TRUE(DelegatedCgroup::removeUnit(replaced->folder));
    // The new cgroup has the same path but is a different one, so a check by path alone would take
    // it for the recorded scope. The old process is moved into it to give it something to freeze.
    ASSERT_EQ(DelegatedCgroup::makeUnit(replaced->unit), replaced->folder);
    ASSERT_TRUE(DelegatedCgroup::move(replaced->main.pid(), replaced->folder));
    QFile freeze(replaced->folder + "/cgroup.freeze");
    ASSERT_TRUE(freeze.open(QIODevice::WriteOnly) && freeze.write("1") == 1);
    freeze.close();
    ASSERT_TRUE(waitUntil([&] { return replaced->frozen(); }));

    f.make().start();
    // Checked without waiting, so the thaw has to be complete when start() returns.
    EXPECT_FALSE(kept->frozen());
    EXPECT_TRUE(replaced->frozen());
    EXPECT_TRUE(otherBoot->frozen());
    // Only the scope that was really thawed is named. The two other records are dropped from the
    // ledger all the same, so they are not tried again at a later launch.
    EXPECT_EQ(f.model->notice(), QString("Resumed Kept, which was still paused after Tarnhalt quit unexpectedly."));
    EXPECT_TRUE(readLedger(f.ledger).records.empty());
    // Recovery leaves these two frozen, so the test has to take their scopes down itself.
    DelegatedCgroup::removeUnit(replaced->folder);
    DelegatedCgroup::removeUnit(otherBoot->folder);
}

TEST_F(ScopeFreezeModelTest, ACrashOnceTheScopeIsToldToFreezeLeavesNothingFrozenAfterTheNextLaunch)
{
    auto app = ScopedApp::start(f.dir, "Crashing", {"spawn", "app:burn", "app:sleep"});
    ASSERT_TRUE(app);

    // A running copy of its own, killed with SIGKILL as soon as the record
    // is in the ledger and the scope was told to freeze.
    ChildProcess copy = ChildProcess::helper(
        {"freeze", f.ledger, f.dir.file("copy.conf"), QStringLiteral("%1:%2").arg(app->main.pid()).arg(app->bundle)});
    ASSERT_TRUE(waitUntil([&] {
        const std::vector<FreezeRecord> records = readLedger(f.ledger).records;
        return records.size() == 1 && records.front().scope && app->file("cgroup.freeze") == "1";
    }));
    copy.kill();
    // The freeze is a state of the cgroup, not of the process that asked for it, so it outlasts
    // the killed copy.
    EXPECT_EQ(app->file("cgroup.freeze"), "1");
    const std::uint64_t before = app->cpuTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(app->cpuTime(), before);  // the busy process is frozen meanwhile

    // The application was never added to the workspace here: recovery works from the ledger alone.
    f.make().start();
    EXPECT_EQ(app->file("cgroup.freeze"), "0");
    EXPECT_TRUE(waitUntil([&] { return app->cpuTime() > before; }));
    EXPECT_TRUE(readLedger(f.ledger).records.empty());
    EXPECT_TRUE(f.model->records().empty());
}

// A task stuck in the kernel never freezes; the kernel's report that it
// did is what is held back here.
class NeverSettles : public ScopeFreezer {
public:
    std::optional<ApplicationScope> scopeOf(std::int32_t pid, std::uint32_t uid, std::size_t max) const override
    {
        return real.scopeOf(pid, uid, max);
    }
    ScopeWrite setFrozen(const ScopeIdentity& s, bool frozen) const override { return real.setFrozen(s, frozen); }
    // The write in setFrozen() still reaches the kernel. Only the confirmation is withheld, so the
    // model keeps waiting until its own time limit runs out.
    bool isFrozen(const ScopeIdentity&) const override { return false; }
    std::unique_ptr<ScopeWatch> watch(const ScopeIdentity& s, std::function<void()> changed) const override
    {
        return real.watch(s, std::move(changed));
    }
    const ScopeFreezer& real = linuxPlatform().scopes;
};

TEST_F(ScopeFreezeModelTest, AScopeThatDoesNotSettleInTimeIsThawedAndNotRecorded)
{
    auto app = ScopedApp::start(f.dir, "Stuck", {"spawn", "app:sleep"});
    ASSERT_TRUE(app);
    const std::int32_t pid = app->main.pid();
    f.workspace.apps.push_back({pid, "org.example.Stuck", "Stuck", app->bundle, ActivationKind::regular, false});
    const NeverSettles scopes;
    MonitorServices services = f.services();
    services.scopes = &scopes;
    // Built by hand and not with f.make(), because the scope freezer has to be swapped in the
    // services first.
    f.model = std::make_unique<MonitorModel>(f.settings, f.ledger, services);
    f.model->start();
    f.sample();
    // The helper waits at most 5 s for the end, so the model's limit for settling must stay below
    // that.
    freeze(pid);
    EXPECT_EQ(f.model->notice(), QString("Stuck could not be paused."));
    EXPECT_TRUE(f.model->records().empty());
    EXPECT_TRUE(readLedger(f.ledger).records.empty());
    EXPECT_FALSE(f.model->busyPIDs().contains(pid));
    // Giving up must also undo the request. The file shows that at once, while the kernel's own
    // state may follow a little later.
    EXPECT_EQ(app->file("cgroup.freeze"), "0");
    EXPECT_TRUE(waitUntil([&] { return !app->frozen(); }));
}

}  // namespace
}  // namespace tarnhalt::test
