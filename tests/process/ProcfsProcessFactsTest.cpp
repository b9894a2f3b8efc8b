/*
 * Tests how process facts are read from procfs, first on a hand-made tree in a temporary folder
 * and then on the running system. The made-up tree allows lines that are hard to get from a real
 * kernel, such as truncated ones or ones naming another pid. The real part starts child processes,
 * waits for their first line and compares what is read with what the test knows about them. Both
 * go through the same kind of reader, with just the root folder changed for the made-up tree.
 */
#include "platform/linux/ProcfsProcessFacts.h"
#include "platform/linux/LinuxPlatform.h"
#include "process/ProcessReaders.h"
#include "support/ChildProcess.h"
#include "support/HelperPath.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace tarnhalt;
using tarnhalt::test::ChildProcess;
using tarnhalt::test::TempDir;
using tarnhalt::test::waitUntil;

namespace {

// A stat line with the given pid, command name, state, flags and start ticks.
QByteArray statLine(int pid, const QByteArray& comm, char state, unsigned long flags = 4194560,
                    unsigned long long startTicks = 12345, int ppid = 1)
{
    // Follows the field order of /proc/<pid>/stat, where flags is field 9 and the start time field
    // 22. A value added or dropped in the filler between them would shift the start time.
    return QByteArray::number(pid) + " (" + comm + ") " + state + " " + QByteArray::number(ppid) + " 100 100 0 -1 " +
           QByteArray::number(static_cast<qulonglong>(flags)) + " 10 0 0 0 7 3 0 0 20 0 1 0 " +
           QByteArray::number(startTicks) +
           " 1000000 200 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n";
}

// A fake procfs tree in a temporary folder.
struct FakeProc {
    TempDir dir;

    // Creates the files of one process. Without exe there is no link, so its executable path
    // cannot be read.
    void add(int pid, const QByteArray& stat, unsigned uid = 1000, const QString& exe = {})
    {
        const QString base = QString::number(pid) + u'/';
        dir.write(base + "stat", stat);
        // The first number is the real user and the second the effective one. They differ by one
        // so that a reader taking the wrong column is caught.
        dir.write(base + "status", "Name:\tx\nUid:\t" + QByteArray::number(uid + 1) + "\t" + QByteArray::number(uid) +
                                       "\t0\t0\nGid:\t0\t0\t0\t0\n");
        dir.write(base + "statm", "1000 250 10 1 0 100 0\n");
        if (!exe.isEmpty())
            QFile::link(exe, dir.file(base + "exe"));
    }
    ProcfsProcessFacts facts() const { return ProcfsProcessFacts(dir.path()); }
};

// Reads a real process of this system; empty once the process is gone.
std::optional<BasicProcess> factsOf(pid_t pid)
{
    return readBasicProcess(static_cast<std::int32_t>(pid), linuxPlatform().facts);
}

}  // namespace

TEST(ProcfsFixture, ParsesEveryStateLetterAndTheKernelThreadFlag)
{
    struct Case {
        char letter;
        std::int32_t status;
    };
    // Upper and lower case T are different states, and only the upper one counts as stopped. W is
    // not a letter the reader knows and gives 0.
    const Case cases[] = {{'R', 2}, {'S', 3}, {'D', 6}, {'T', 4}, {'t', 7}, {'Z', 5}, {'X', 8}, {'I', 9}, {'W', 0}};
    FakeProc proc;
    int pid = 100;
    for (const Case& c : cases) {
        proc.add(pid, statLine(pid, "x", c.letter));
        ++pid;
    }
    const auto facts = proc.facts();
    pid = 100;
    for (const Case& c : cases) {
        // Counts up in step with the loop that added the entries, so each letter meets its own
        // pid.
        auto p = facts.basicProcess(pid++);
        ASSERT_TRUE(p) << c.letter;
        EXPECT_EQ(p->status, c.status) << c.letter;
        EXPECT_EQ(p->status == kStatusStopped, c.letter == 'T') << c.letter;
    }

    proc.add(200, statLine(200, "kworker/0:1", 'I', 0x00208040));
    auto kthread = proc.facts().basicProcess(200);
    ASSERT_TRUE(kthread);
    // The raw flags word is not passed on: this line gives 1 for a kernel thread, and the default
    // flags give 0.
    EXPECT_EQ(kthread->flags, 1u);
    EXPECT_EQ(proc.facts().basicProcess(100)->flags, 0u);
}

TEST(ProcfsFixture, ReadsNamesUidsAndStartTimes)
{
    FakeProc proc;
    // The name holds spaces and closing parentheses itself, so it ends at the last ")" of the line
    // and not at the first.
    proc.add(300, statLine(300, "a (b) ) c", 'S', 0, 12345, 42), 1234, "/opt/App/bin/app");
    proc.add(301, statLine(301, "\xff\xfe", 'S'));
    // The folder says 302 but the line says 999, so the record is refused and not returned under
    // either pid.
    proc.add(302, statLine(999, "other", 'S'));  // names another pid
    proc.add(303, "303 (truncated");
    const auto facts = proc.facts();

    auto p = facts.basicProcess(300);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->comm, "a (b) ) c");
    EXPECT_EQ(p->ppid, 42);
    // The folder's owner counts unless it is root; then the "Uid:" line does.
    EXPECT_EQ(p->uid, ::getuid() != 0 ? ::getuid() : 1234u);
    const std::uint64_t hz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    EXPECT_EQ(p->startSeconds, 12345 / hz);
    // With 100 ticks per second, 12345 ticks are 123 s and 45 ticks over, which makes 450000
    // microseconds.
    EXPECT_EQ(p->startMicroseconds, (12345 % hz) * 1000000 / hz);
    EXPECT_EQ(facts.executablePath(300), QStringLiteral("/opt/App/bin/app"));

    auto invalid = facts.basicProcess(301);
    ASSERT_TRUE(invalid);
    // A name that is not valid UTF-8 becomes empty, but the rest of the record is kept.
    EXPECT_TRUE(invalid->comm.isEmpty());
    EXPECT_FALSE(facts.executablePath(301));
    EXPECT_FALSE(facts.basicProcess(302));
    EXPECT_FALSE(facts.basicProcess(303));
    EXPECT_FALSE(facts.basicProcess(304));
}

TEST(ProcfsFixture, ExecutablePathKeepsInvalidUtf8AndDropsTheDeletedMark)
{
    FakeProc proc;
    proc.add(400, statLine(400, "a", 'S'), 1000, QString::fromUtf8("/opt/caf\xc3\xa9 (deleted)"));
    const QByteArray raw = proc.dir.file("401").toLocal8Bit();
    proc.add(401, statLine(401, "b", 'S'));
    // Made with the system call because a QString cannot carry the byte 0xff unchanged. The add()
    // before it has to come first, as it creates the folder.
    ASSERT_EQ(::symlink("/opt/bad\xff/app", (raw + "/exe").constData()), 0);
    // A file that really bears the name, and is what the link leads to.
    const QString named = proc.dir.write("bin/tool (deleted)", "x");
    proc.add(402, statLine(402, "c", 'S'), 1000, named);
    const auto facts = proc.facts();
    EXPECT_EQ(facts.executablePath(400), QString::fromUtf8("/opt/caf\xc3\xa9"));
    // The invalid byte comes back as U+FFFD, the replacement character.
    EXPECT_EQ(facts.executablePath(401), QString::fromUtf8("/opt/bad\xef\xbf\xbd/app"));
    // The target exists under its full name, so " (deleted)" belongs to the file name and stays.
    EXPECT_EQ(facts.executablePath(402), named);
}

TEST(ProcessReaders, ReplacedOrDeletedExecutableKeepsItsPath)
{
    TempDir dir;
    QDir().mkpath(dir.file("App"));
    // Copies the helper program to the path and makes it executable. QFile::copy does not
    // overwrite, so the path has to be free.
    auto install = [&](const QString& path) {
        EXPECT_TRUE(QFile::copy(tarnhalt::test::helperPath(), path)) << path.toStdString();
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    };
    const QString app = dir.file("App/app");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"replaced",
         [&] {
             install(app + ".new");
             // Renaming over the path swaps the file while the child keeps running the old one.
             // The kernel then marks the old file as deleted in the link, although the path exists
             // again.
             ASSERT_EQ(::rename(QFile::encodeName(app + ".new").constData(), QFile::encodeName(app).constData()), 0);
         }},
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(app)); }},
        // Another file now bears the marked name; it is not the executable.
        {"deleted, a file named like the mark appears",
         [&] {
             ASSERT_TRUE(QFile::remove(app));
             install(app + " (deleted)");
         }},
    };
    for (const Case& c : cases) {
        install(app);
        auto child = ChildProcess::start(app, {"sleep"});
        // Waiting for this line makes sure that the child already runs the program at app before
        // its link is read.
        ASSERT_EQ(child.firstLine(), "ready") << c.what;
        c.change();
        EXPECT_EQ(readExecutablePath(child.pid(), linuxPlatform().facts), app) << c.what;
        // Frees both names for the next case, since install() cannot overwrite them.
        QFile::remove(app);
        QFile::remove(app + " (deleted)");
    }

    // An executable that really has the name keeps it.
    const QString named = dir.file("App/tool (deleted)");
    install(named);
    auto child = ChildProcess::start(named, {"sleep"});
    ASSERT_EQ(child.firstLine(), "ready");
    // Nothing was deleted here, so the ending must not be cut off.
    EXPECT_EQ(readExecutablePath(child.pid(), linuxPlatform().facts), named);
}

TEST(ProcfsFixture, ListsPositiveNumericEntriesAndNothingWithoutProc)
{
    FakeProc proc;
    proc.add(7, statLine(7, "a", 'S'));
    // Numeric, but 0 is not a process that can be listed.
    proc.add(0, statLine(0, "kernel", 'S'));
    proc.dir.write("self/stat", "");
    proc.dir.write("12abc/stat", "");
    proc.dir.write("meminfo", "");
    EXPECT_EQ(proc.facts().allPIDs(), std::vector<std::int32_t>{7});
    EXPECT_EQ(processTable(proc.facts()).keys(), QList<std::int32_t>{7});
    // A root folder that does not exist gives an empty list and no failure.
    EXPECT_TRUE(ProcfsProcessFacts(proc.dir.file("missing")).allPIDs().empty());
}

TEST(ProcessReaders, RealProcessTableHasUsAndNeverPidZero)
{
    const auto pids = listAllPIDs(linuxPlatform().facts);
    EXPECT_FALSE(pids.empty());
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 0), 0);
    const ProcessTable table = processTable(linuxPlatform().facts);
    // ASSERT, because the lookup below has no meaning without this entry.
    ASSERT_TRUE(table.contains(::getpid()));
    const BasicProcess& self = table[::getpid()];
    EXPECT_EQ(self.uid, ::getuid());
    EXPECT_EQ(self.ppid, ::getppid());
    EXPECT_EQ(readExecutablePath(::getpid(), linuxPlatform().facts), QCoreApplication::applicationFilePath());
    EXPECT_FALSE(readBasicProcess(0, linuxPlatform().facts));
    EXPECT_FALSE(readExecutablePath(0, linuxPlatform().facts));
}

TEST(ProcessReaders, RealCommandNames)
{
    // Linux keeps 15 bytes of a name set this way, which the last case fills exactly. The null
    // QString expected for invalid bytes compares equal to an empty one.
    const std::pair<const char*, QString> cases[] = {
        {"a (b) c) d", QStringLiteral("a (b) c) d")},
        {"bad\xff\xfe", QString()},
        {"fifteen-bytes-x", QStringLiteral("fifteen-bytes-x")},
    };
    for (const auto& [name, expected] : cases) {
        // The init capture copies the pointer; a structured binding could not be captured directly
        // before C++20.
        auto child = ChildProcess::fork([name = name] { ::prctl(PR_SET_NAME, name); });
        ASSERT_EQ(child.firstLine(), "ready");
        auto p = factsOf(child.pid());
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->comm, expected) << name;
        EXPECT_EQ(p->ppid, ::getpid());
    }
}

TEST(ProcessReaders, StoppedStateFollowsSignals)
{
    auto child = ChildProcess::helper({"sleep"});
    ASSERT_EQ(child.firstLine(), "ready");
    EXPECT_NE(factsOf(child.pid())->status, kStatusStopped);
    child.signal(SIGSTOP);
    // A signal takes effect some time after it is sent, so the state is polled and not read once.
    EXPECT_TRUE(waitUntil([&] { return factsOf(child.pid())->status == kStatusStopped; }));
    child.signal(SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return factsOf(child.pid())->status != kStatusStopped; }));
    EXPECT_EQ(readExecutablePath(child.pid(), linuxPlatform().facts), tarnhalt::test::helperPath());

    const pid_t gone = child.pid();
    child.kill();
    // Holds only once the child has been reaped as well, since a zombie still has its folder in
    // /proc.
    EXPECT_FALSE(factsOf(gone));
    EXPECT_FALSE(readExecutablePath(gone, linuxPlatform().facts));
    EXPECT_FALSE(processTable(linuxPlatform().facts).contains(gone));
}

TEST(ProcessReaders, IdentityIsTheSameAcrossProgramRuns)
{
    auto child = ChildProcess::helper({"sleep"});
    ASSERT_EQ(child.firstLine(), "ready");
    // Asks from a separate process each time, so that no value kept in memory can make the two
    // answers agree.
    auto run = [&] {
        QProcess probe;
        probe.start(tarnhalt::test::helperPath(), {"identity", QString::number(child.pid())});
        EXPECT_TRUE(probe.waitForFinished(10000));
        return probe.readAllStandardOutput();
    };
    const QByteArray first = run();
    ::usleep(1100 * 1000);  // let the wall clock move on between the two reads
    const QByteArray second = run();
    EXPECT_FALSE(first.isEmpty());
    // A start time worked out from the current wall clock could differ between the runs, and
    // stored identities would then stop matching.
    EXPECT_EQ(first, second);
    auto p = factsOf(child.pid());
    ASSERT_TRUE(p);
    // The helper prints the pid and the start second first, and both must agree with what this
    // process reads itself.
    EXPECT_TRUE(first.startsWith(QByteArray::number(child.pid()) + " " +
                                 QByteArray::number(static_cast<qulonglong>(p->startSeconds)) + " "));
}
