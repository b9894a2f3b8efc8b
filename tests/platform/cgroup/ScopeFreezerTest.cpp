#include "platform/linux/LinuxScopeFreezer.h"
#include "support/ScopedApp.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

namespace tarnhalt::test {
namespace {

class ScopeFreezerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DelegatedCgroup::available())
            GTEST_SKIP() << "needs root and a writable cgroup2 mount to build a user's cgroup tree";
    }

    // Waits for the watch to report the state asked for.
    bool settles(const ScopeIdentity& scope, bool frozen)
    {
        QEventLoop loop;
        const auto watch = freezer.watch(scope, [&] {
            if (freezer.isFrozen(scope) == frozen)
                loop.quit();
        });
        if (!watch)
            return false;
        if (freezer.isFrozen(scope) == frozen)
            return true;
        QTimer::singleShot(2000, &loop, [&] { loop.exit(1); });
        return loop.exec() == 0;
    }

    TempDir dir;
    LinuxScopeFreezer freezer;
    const std::uint32_t uid = static_cast<std::uint32_t>(::getuid());
};

TEST_F(ScopeFreezerTest, FreezesAndThawsAWholeScopeInOneWriteEach)
{
    // 114 processes: two that burn the processor, a tree of 111.
    auto app = ScopedApp::start(dir, "Busy", {"spawn", "app:burn", "app:burn", "app:tree,10,2"});
    ASSERT_TRUE(app);
    ASSERT_TRUE(waitUntil([&] { return app->pids().size() == 114; }));
    const auto scope = freezer.scopeOf(app->main.pid(), uid, 4096);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->identity.path, app->path);
    EXPECT_EQ(scope->pids.size(), 114u);

    ASSERT_EQ(freezer.setFrozen(scope->identity, true), ScopeWrite::written);
    ASSERT_TRUE(settles(scope->identity, true));
    EXPECT_EQ(app->file("cgroup.freeze"), "1");
    const std::uint64_t before = app->cpuTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(app->cpuTime(), before);
    // A frozen task is not stopped: its parent and debuggers see it asleep.
    EXPECT_FALSE(isStopped(app->main.pid()));

    ASSERT_EQ(freezer.setFrozen(scope->identity, false), ScopeWrite::written);
    ASSERT_TRUE(settles(scope->identity, false));
    EXPECT_TRUE(waitUntil([&] { return app->cpuTime() > before; }));
}

TEST_F(ScopeFreezerTest, NeverWritesToAScopeThatIsGoneOrReplaced)
{
    auto app = ScopedApp::start(dir, "Gone", {"sleep"});
    ASSERT_TRUE(app);
    const auto scope = freezer.scopeOf(app->main.pid(), uid, 4096);
    ASSERT_TRUE(scope);
    ASSERT_TRUE(DelegatedCgroup::removeUnit(app->folder));
    EXPECT_EQ(freezer.setFrozen(scope->identity, false), ScopeWrite::gone);

    // A new scope under the same name, frozen by someone else: left so.
    ASSERT_EQ(DelegatedCgroup::makeUnit(app->unit), app->folder);
    ASSERT_TRUE(DelegatedCgroup::move(app->main.pid(), app->folder));
    QFile freeze(app->folder + "/cgroup.freeze");
    ASSERT_TRUE(freeze.open(QIODevice::WriteOnly) && freeze.write("1") == 1);
    freeze.close();
    ASSERT_TRUE(waitUntil([&] { return app->frozen(); }));
    EXPECT_EQ(freezer.setFrozen(scope->identity, false), ScopeWrite::replaced);
    EXPECT_FALSE(freezer.isFrozen(scope->identity));
    EXPECT_TRUE(app->frozen());

    DelegatedCgroup::removeUnit(app->folder);
}

TEST_F(ScopeFreezerTest, FindsOnlyApplicationScopesOfTheUser)
{
    // This test program lives in root's cgroup, outside any user manager.
    EXPECT_EQ(freezer.scopeOf(::getpid(), uid, 4096), std::nullopt);
    auto app = ScopedApp::start(dir, "Owned", {"tree", "2", "1"});
    ASSERT_TRUE(app);
    EXPECT_EQ(freezer.scopeOf(app->main.pid(), uid + 1, 4096), std::nullopt);  // not that user's
    EXPECT_EQ(freezer.scopeOf(app->main.pid(), uid, 2), std::nullopt);         // larger than asked for
    ASSERT_TRUE(freezer.scopeOf(app->main.pid(), uid, 3));
    // A process in a cgroup below the scope counts as the scope's.
    ASSERT_TRUE(QDir().mkdir(app->folder + "/inner"));
    ChildProcess other = ChildProcess::helper({"sleep"});
    ASSERT_TRUE(DelegatedCgroup::move(other.pid(), app->folder + "/inner"));
    EXPECT_EQ(freezer.scopeOf(app->main.pid(), uid, 4096)->pids.size(), 4u);
    other.kill();
}

}  // namespace
}  // namespace tarnhalt::test
