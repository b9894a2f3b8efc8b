/*
 * Runs the lock in helper processes and reads the outcome from the first line each one prints:
 * "acquired", "alreadyRunning" or "unavailable". The helpers get a temporary data folder through
 * dataHome, so those sharing a folder compete for the same data/Tarnhalt/instance.lock. A holder's
 * first line is read before the next helper starts; without that order, either of the two could
 * win.
 */
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>

using tarnhalt::test::ChildProcess;
using tarnhalt::test::KillOnExit;
using tarnhalt::test::TempDir;
using tarnhalt::test::waitUntil;

namespace {

QStringList dataHome(const TempDir& dir)
{
    return {QStringLiteral("XDG_DATA_HOME=") + dir.file("data")};
}

}  // namespace

TEST(InstanceLock, OneHolderAtATimeAndFreedByAKill)
{
    TempDir dir;
    auto first = ChildProcess::helper({"lock"}, dataHome(dir));
    ASSERT_EQ(first.firstLine(), "acquired");
    EXPECT_TRUE(QFileInfo::exists(dir.file("data/Tarnhalt/instance.lock")));

    auto second = ChildProcess::helper({"lock"}, dataHome(dir));
    EXPECT_EQ(second.firstLine(), "alreadyRunning");

    // SIGKILL cannot be caught, so the holder runs no cleanup. The third helper can succeed only
    // if the lock goes away with the process itself.
    first.signal(SIGKILL);
    first.wait();
    auto third = ChildProcess::helper({"lock"}, dataHome(dir));
    EXPECT_EQ(third.firstLine(), "acquired");
}

TEST(InstanceLock, ProgramsStartedByTheHolderDoNotInheritIt)
{
    TempDir dir;
    auto holder = ChildProcess::helper({"lock-spawn"}, dataHome(dir));
    ASSERT_EQ(holder.firstLine(), "acquired");
    const QString line = holder.readLine();
    const pid_t grandchild = line.toInt();
    ASSERT_GT(grandchild, 0) << "expected a pid, got " << line.toStdString();
    // The grandchild outlives its killed parent, so the test has to end it, also when a later
    // assertion fails.
    const KillOnExit guard(grandchild);
    // Until it execs, the forked child shares the holder's open lock file
    // (close-on-exec closes it at exec): wait until it runs its own program.
    ASSERT_TRUE(waitUntil([&] {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(grandchild));
        return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').value(1) == "sleep";
    }));
    holder.signal(SIGKILL);
    holder.wait();
    ASSERT_EQ(::kill(grandchild, 0), 0);  // still running, yet the lock is free
    auto next = ChildProcess::helper({"lock"}, dataHome(dir));
    EXPECT_EQ(next.firstLine(), "acquired");
}

TEST(InstanceLock, UncreatableFolderIsUnavailable)
{
    TempDir dir;
    // Below a regular file no folder can be made, whatever the user's rights, so this holds for
    // root too.
    dir.write("data", "a file where the folder should be");
    auto child = ChildProcess::helper({"lock"}, dataHome(dir));
    EXPECT_EQ(child.firstLine(), "unavailable");
}

TEST(InstanceLock, AFifoOrDeviceInPlaceOfTheLockFileIsUnavailable)
{
    const std::pair<const char*, std::function<void(const QString&)>> cases[] = {
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
        {"a device", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/null", p)); }},
    };
    for (const auto& [what, make] : cases) {
        TempDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.file("data/Tarnhalt")));
        // An ASSERT inside make leaves only the lambda: a failed set-up is reported, but the case
        // still runs on.
        make(dir.file("data/Tarnhalt/instance.lock"));
        auto child = ChildProcess::helper({"lock"}, dataHome(dir));
        EXPECT_EQ(child.firstLine(), "unavailable") << what;
    }
}
