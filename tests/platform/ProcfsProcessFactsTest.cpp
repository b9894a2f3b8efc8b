/*
 * Checks how the facts about a process (state, owner, start time, executable path, memory, CPU
 * time and children) are read, on two levels. The fixture tests write stat, statm, exe and task
 * entries by hand into a temporary tree and point a ProcfsProcessFacts at it, which gives exact
 * values and states that are hard to bring about for real. The reader tests start real children
 * and go through linuxPlatform().facts, so the kernel's own output is covered too. A child is
 * examined only after its "ready" line, since before that it may not have finished setting itself
 * up.
 */
#include "platform/linux/ProcfsProcessFacts.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcStat.h"
#include "process/ProcessReaders.h"
#include "support/ChildProcess.h"
#include "support/HelperPath.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using tarnhalt::test::ChildProcess;
using tarnhalt::test::TempDir;
using tarnhalt::test::waitUntil;

namespace {

// The fields of a stat line a test sets; every other field is 0.
struct StatLine {
    int pid = 0;
    // Raw bytes rather than a QString, so that a test can use a name that is not valid UTF-8.
    QByteArray comm = "x";
    char state = StateLetter::sleeping;
    int ppid = 1;
    unsigned long flags = 0x00400100;  // an ordinary process: PF_RANDOMIZE | PF_SUPERPRIV
    unsigned long long utime = 7;
    unsigned long long stime = 3;
    // Counted in clock ticks, as the kernel writes it; the tests convert with the rate sysconf
    // reports.
    unsigned long long startTicks = 12345;
};

// Builds a complete stat line with its fields in kernel order, so that a parser counting fields
// finds each value where it expects it.
QByteArray statLine(const StatLine& s)
{
    // StatField numbers start at 1 and list indexes at 0, hence the subtraction in set. The comm
    // value gets its parentheses here, so a test passes the bare name.
    QList<QByteArray> fields(52, "0");
    auto set = [&](StatField field, const QByteArray& value) { fields[static_cast<int>(field) - 1] = value; };
    set(StatField::pid, QByteArray::number(s.pid));
    set(StatField::comm, "(" + s.comm + ")");
    set(StatField::state, QByteArray(1, s.state));
    set(StatField::ppid, QByteArray::number(s.ppid));
    set(StatField::flags, QByteArray::number(static_cast<qulonglong>(s.flags)));
    set(StatField::utime, QByteArray::number(s.utime));
    set(StatField::stime, QByteArray::number(s.stime));
    set(StatField::startTime, QByteArray::number(s.startTicks));
    return fields.join(' ') + '\n';
}

// A fake procfs tree in a temporary folder.
struct FakeProc {
    TempDir dir;

    // The exe entry is a symbolic link whose target need not exist, since only the link's text
    // matters. The default statm has 250 resident and 10 shared pages, which makes 240 pages of
    // the process's own. Without it, a test can put a different kind of statm in its place.
    void add(int pid, const QByteArray& stat, const QString& exe = {}, bool withStatm = true)
    {
        const QString base = QString::number(pid) + u'/';
        dir.write(base + "stat", stat);
        if (withStatm)
            dir.write(base + "statm", "1000 250 10 1 0 100 0\n");
        if (!exe.isEmpty())
            QFile::link(exe, dir.file(base + "exe"));
    }
    // The reader is given just the folder's path, and processes added after it was made are found
    // as well; the test with a reused pid depends on that.
    ProcfsProcessFacts facts() const { return ProcfsProcessFacts(dir.path()); }
};

// Reads a real process, unlike FakeProc::facts, and gives nothing once it is gone.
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
    using namespace StateLetter;
    const Case cases[] = {
        {running, kStatusRunning}, {sleeping, kStatusSleeping}, {diskWait, kStatusDiskWait},
        {stopped, kStatusStopped}, {traced, kStatusTraced},     {zombie, kStatusZombie},
        {dead, kStatusDead},       {idle, kStatusIdle},         {'W', kStatusUnknown},  // one the program does not know
    };
    FakeProc proc;
    // Both loops count up from 100 in table order, so the pid ties a row to its folder. A row
    // added to the table needs no other change as long as the pids stay below 200, which the
    // kernel thread uses.
    int pid = 100;
    for (const Case& c : cases) {
        proc.add(pid, statLine({.pid = pid, .state = c.letter}));
        ++pid;
    }
    const auto facts = proc.facts();
    pid = 100;
    for (const Case& c : cases) {
        auto p = facts.basicProcess(pid++);
        ASSERT_TRUE(p) << c.letter;
        EXPECT_EQ(p->status, c.status) << c.letter;
        // Being stopped must follow from the one letter alone. A traced process in particular has
        // a status of its own and must not pass for a stopped one.
        EXPECT_EQ(p->status == kStatusStopped, c.letter == StateLetter::stopped) << c.letter;
    }

    proc.add(200, statLine({.pid = 200, .comm = "kworker/0:1", .state = StateLetter::idle, .flags = 0x00208040}));
    auto kthread = proc.facts().basicProcess(200);
    ASSERT_TRUE(kthread);
    // The kernel's flag word is not passed on as it is: a kernel thread is reported as 1, and the
    // ordinary process from the first row as 0.
    EXPECT_EQ(kthread->flags, 1u);
    EXPECT_EQ(proc.facts().basicProcess(100)->flags, 0u);
}

TEST(ProcfsFixture, ReadsNamesUidsAndStartTimes)
{
    FakeProc proc;
    // The name itself contains ") ", so the parser has to look for the last closing parenthesis.
    // Stopping at an earlier one would shift the fields, and the parent would no longer read as
    // 42.
    proc.add(300, statLine({.pid = 300, .comm = "a (b) ) c", .ppid = 42, .flags = 0, .startTicks = 12345}),
             "/opt/App/bin/app");
    proc.add(301, statLine({.pid = 301, .comm = "\xff\xfe"}));
    // The folder is 302 but its stat names 999; such a contradiction is refused instead of
    // trusting either number.
    proc.add(302, statLine({.pid = 999, .comm = "other"}));  // names another pid
    proc.add(303, "303 (truncated");
    const auto facts = proc.facts();

    auto p = facts.basicProcess(300);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->comm, "a (b) ) c");
    EXPECT_EQ(p->ppid, 42);
    EXPECT_EQ(p->uid, ::getuid());  // the folder's owner
    // The expected values follow the machine's tick rate. At 100 ticks a second, 12345 ticks are
    // 123 seconds and 45 ticks left over, which are 450000 microseconds.
    const std::uint64_t hz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    EXPECT_EQ(p->startSeconds, 12345 / hz);
    EXPECT_EQ(p->startMicroseconds, (12345 % hz) * 1000000 / hz);
    EXPECT_EQ(facts.executablePath(300), QStringLiteral("/opt/App/bin/app"));

    // An undecodable name costs only the name: it comes back empty, and the process is still
    // reported.
    auto invalid = facts.basicProcess(301);
    ASSERT_TRUE(invalid);
    EXPECT_TRUE(invalid->comm.isEmpty());
    // This process was added without an exe link, so there is no path to give.
    EXPECT_FALSE(facts.executablePath(301));
    EXPECT_FALSE(facts.basicProcess(302));
    EXPECT_FALSE(facts.basicProcess(303));
    EXPECT_FALSE(facts.basicProcess(304));
}

TEST(ProcfsFixture, ExecutablePathKeepsInvalidUtf8AndDropsTheDeletedMark)
{
    FakeProc proc;
    proc.add(400, statLine({.pid = 400}), QString::fromUtf8("/opt/caf\xc3\xa9 (deleted)"));
    const QByteArray raw = proc.dir.file("401").toLocal8Bit();
    proc.add(401, statLine({.pid = 401}));
    // The link is made with the system call because its target holds the byte 0xff, which a
    // QString could not carry unchanged. In the path read back, that byte has become the
    // replacement character U+FFFD, which is ef bf bd in UTF-8.
    ASSERT_EQ(::symlink("/opt/bad\xff/app", (raw + "/exe").constData()), 0);
    // A file that really bears the name is judged by the text alone: the
    // file itself is never looked at.
    const QString named = proc.dir.write("bin/tool (deleted)", "x");
    proc.add(402, statLine({.pid = 402}), named);
    const auto facts = proc.facts();
    EXPECT_EQ(facts.executablePath(400), QString::fromUtf8("/opt/caf\xc3\xa9"));
    EXPECT_EQ(facts.executablePath(401), QString::fromUtf8("/opt/bad\xef\xbf\xbd/app"));
    EXPECT_EQ(facts.executablePath(402), proc.dir.file("bin/tool"));
}

TEST(ProcfsFixture, ReadsThePartsAskedForWithCpuTimeFromTheSameStat)
{
    FakeProc proc;
    // User and system time add up, so 700 and 300 ticks must come out as a CPU time of 1000.
    proc.add(500, statLine({.pid = 500, .utime = 700, .stime = 300}), "/opt/App/app");
    // Two ways to lack a usable statm: 501 has no such file, and 502 has one that ends after its
    // first number.
    proc.add(501, statLine({.pid = 501}), "/opt/App/app", false);
    proc.dir.write("502/statm", "1000\n");
    proc.add(502, statLine({.pid = 502}), "/opt/App/app", false);
    const auto facts = proc.facts();
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));

    // With no part asked for, path and usage stay unset although the tree holds both.
    const auto bare = facts.read(500, {});
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->executablePath);
    EXPECT_FALSE(bare->usage);
    const auto full = facts.read(500, {.executablePath = true, .usage = true});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->facts, bare->facts);
    EXPECT_EQ(full->executablePath, QStringLiteral("/opt/App/app"));
    // Resident minus shared pages: the process's own anonymous memory.
    EXPECT_EQ(full->usage, (ProcessUsage{240 * page, 1000}));
    // The single-purpose calls must agree with the combined reading, or callers would see
    // different values depending on the way they ask.
    EXPECT_EQ(facts.usage(500), full->usage);
    EXPECT_EQ(facts.basicProcess(500), full->facts);

    // Without a usable statm the facts and the path still come.
    for (std::int32_t pid : {501, 502}) {
        const auto r = facts.read(pid, {.executablePath = true, .usage = true});
        ASSERT_TRUE(r) << pid;
        EXPECT_FALSE(r->usage) << pid;
        EXPECT_EQ(r->executablePath, QStringLiteral("/opt/App/app")) << pid;
    }
    // Without a stat there is no process to describe, so here the whole reading is missing and not
    // just its parts.
    EXPECT_FALSE(facts.read(503, {.executablePath = true, .usage = true}));
}

// A new process takes the pid while one reading is under way: the reading
// still describes the process it began with. Its statm is a FIFO, so the
// reading waits there, after stat and before exe, while the folder is swapped.
TEST(ProcfsFixture, ReadingStaysWithOneProcessWhenItsPidIsReused)
{
    FakeProc proc;
    proc.add(600, statLine({.pid = 600, .utime = 10, .stime = 5, .startTicks = 1000}), "/opt/Old/app", false);
    const QString fifo = proc.dir.file("600/statm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const auto facts = proc.facts();

    std::atomic<bool> done = false;
    std::optional<ProcessReading> reading;
    // The reading runs in its own thread because it blocks on the FIFO. Its result is a plain
    // variable, so it is looked at only after the join; the atomic flag serves the loop below.
    std::jthread reader([&] {
        reading = facts.read(600, {.executablePath = true, .usage = true});
        done = true;
    });
    // The reader holds the FIFO open once a writer can open it without waiting.
    int writer = -1;
    // Opening a FIFO for writing without waiting fails while nobody has it open for reading, so
    // the first success shows that the reader has arrived. The flag ends the loop if the reading
    // finishes without ever opening statm, which would otherwise spin forever.
    while (writer < 0 && !done) {
        writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            std::this_thread::yield();
    }
    ASSERT_GE(writer, 0) << "the reading never opened statm";
    // A renamed folder is still the same folder to a descriptor that is open on it, while the path
    // 600 becomes free for the new process.
    EXPECT_TRUE(QDir(proc.dir.path()).rename("600", "gone"));
    proc.add(600, statLine({.pid = 600, .utime = 90, .stime = 90, .startTicks = 5000}), "/opt/New/app");
    // Here 40 resident less 10 shared pages leave 30, unlike the 240 of the new process's default
    // statm, so the usage also tells which process was read.
    const QByteArray statm = "1000 40 10 1 0 100 0\n";
    EXPECT_EQ(::write(writer, statm.constData(), static_cast<size_t>(statm.size())), statm.size());
    ::close(writer);
    // The join has to follow the write and the close, because the reader waits for data and then
    // for the end of the file.
    reader.join();

    ASSERT_TRUE(reading);
    const std::uint64_t hz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    // At 100 ticks a second the old process started at 10 seconds and the new one at 50. Path,
    // start time and usage must all belong to the old one; a mixture would mean that a later file
    // was opened through the pid again.
    EXPECT_EQ(reading->facts.startSeconds, 1000 / hz);
    EXPECT_EQ(reading->executablePath, QStringLiteral("/opt/Old/app"));
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(reading->usage, (ProcessUsage{30 * page, 15}));
    // The next reading finds the new process.
    const auto next = facts.read(600, {.executablePath = true});
    ASSERT_TRUE(next);
    EXPECT_EQ(next->facts.startSeconds, 5000 / hz);
    EXPECT_EQ(next->executablePath, QStringLiteral("/opt/New/app"));
}

TEST(ProcessReaders, ReplacedOrDeletedExecutableKeepsItsPath)
{
    TempDir dir;
    QDir().mkpath(dir.file("App"));
    // The permission is set explicitly so that the copy can be executed by its owner.
    auto install = [&](const QString& path) {
        EXPECT_TRUE(QFile::copy(tarnhalt::test::helperPath(), path)) << path.toStdString();
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    };
    const QString app = dir.file("App/app");
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // After each change the kernel's link for the running child carries the " (deleted)" mark,
    // because the file it was started from no longer has a name. The path reported must remain the
    // one it was started under.
    const Case cases[] = {
        {"replaced",
         [&] {
             install(app + ".new");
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
        // The child must already be running from the file before the file is replaced or removed.
        ASSERT_EQ(child.firstLine(), "ready") << c.what;
        c.change();
        EXPECT_EQ(readExecutablePath(child.pid(), linuxPlatform().facts), app) << c.what;
        // QFile::copy does not overwrite, so the next case can install its program only if the
        // path is free. The last case also leaves a file with the marked name behind.
        QFile::remove(app);
        QFile::remove(app + " (deleted)");
    }

    // An executable that really has the name is read without it, from its
    // start on, so that its identity never changes.
    const QString named = dir.file("App/tool (deleted)");
    install(named);
    auto child = ChildProcess::start(named, {"sleep"});
    ASSERT_EQ(child.firstLine(), "ready");
    EXPECT_EQ(readExecutablePath(child.pid(), linuxPlatform().facts), dir.file("App/tool"));
}

TEST(ProcfsFixture, ListsPositiveNumericEntriesAndNothingWithoutProc)
{
    FakeProc proc;
    proc.add(7, statLine({.pid = 7}));
    // Even a complete stat does not make pid 0 a process to list.
    proc.add(0, statLine({.pid = 0, .comm = "kernel"}));
    proc.dir.write("self/stat", "");
    proc.dir.write("12abc/stat", "");
    proc.dir.write("meminfo", "");
    EXPECT_EQ(proc.facts().allPIDs(), std::vector<std::int32_t>{7});
    // The table is built from the same listing, so it must leave out the same entries.
    EXPECT_EQ(processTable(proc.facts()).keys(), QList<std::int32_t>{7});
    EXPECT_TRUE(ProcfsProcessFacts(proc.dir.file("missing")).allPIDs().empty());
}

TEST(ProcfsFixture, BootIDIsTheKernelsLineOrNothing)
{
    FakeProc proc;
    // A missing file and an empty one both mean that no boot ID is known; an empty ID would look
    // like a real value. When there is one, its line break is not part of it.
    EXPECT_FALSE(proc.facts().bootID());
    proc.dir.write("sys/kernel/random/boot_id", "");
    EXPECT_FALSE(proc.facts().bootID());
    proc.dir.write("sys/kernel/random/boot_id", "6c2bd9b4-8a4e-4e8f-9d0e-2d3c4b5a6f70\n");
    EXPECT_EQ(proc.facts().bootID(), "6c2bd9b4-8a4e-4e8f-9d0e-2d3c4b5a6f70");
    // The real one is a UUID, the same at every reading.
    const std::optional<QString> real = linuxPlatform().facts.bootID();
    ASSERT_TRUE(real);
    EXPECT_EQ(real->size(), 36);
    EXPECT_EQ(linuxPlatform().facts.bootID(), real);
}

TEST(ProcessReaders, RealProcessTableHasUsAndNeverPidZero)
{
    const auto pids = listAllPIDs(linuxPlatform().facts);
    EXPECT_FALSE(pids.empty());
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 0), 0);
    const ProcessTable table = processTable(linuxPlatform().facts);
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
    // The kernel keeps 15 bytes of a name and a terminator, so "fifteen-bytes-x" is the longest
    // that survives uncut.
    const std::pair<const char*, QString> cases[] = {
        {"a (b) c) d", QStringLiteral("a (b) c) d")},
        {"bad\xff\xfe", QString()},
        {"fifteen-bytes-x", QStringLiteral("fifteen-bytes-x")},
    };
    for (const auto& [name, expected] : cases) {
        auto child = ChildProcess::fork([name = name] { ::prctl(PR_SET_NAME, name); });
        ASSERT_EQ(child.firstLine(), "ready");
        auto p = factsOf(child.pid());
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->comm, expected) << name;
        EXPECT_EQ(p->ppid, ::getpid());
    }
}

// A process that changed its user, or asked for it, is not dumpable: the
// kernel then shows its files as root's, but its folder as its own.
TEST(ProcessReaders, NonDumpableProcessKeepsItsOwner)
{
    // The two kinds of user need different ways to get there: root can give up its user with
    // setuid, while an ordinary user can only switch the dumpable flag off.
    const bool root = ::getuid() == 0;
    // If the call fails the child exits at once, and the check for its "ready" line fails instead
    // of testing an ordinary process.
    auto child = ChildProcess::fork([root] {
        if (root ? ::setuid(65534) != 0 : ::prctl(PR_SET_DUMPABLE, 0) != 0)
            ::_exit(1);
    });
    ASSERT_EQ(child.firstLine(), "ready");
    struct stat st {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(child.pid()) + "/stat").c_str(), &st), 0);
    // Proves that the condition under test holds. If the stat file still belonged to the child's
    // user, the owner check below would pass even for a reader that takes the uid from the wrong
    // place.
    ASSERT_EQ(st.st_uid, 0u) << "the child is dumpable";
    const auto p = factsOf(child.pid());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->uid, root ? 65534u : ::getuid());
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

    // The pid is noted first because the checks below need it after the child has ended. They do
    // not wait, so kill must also have collected the child: a zombie would still have its folder
    // in /proc.
    const pid_t gone = child.pid();
    child.kill();
    EXPECT_FALSE(factsOf(gone));
    EXPECT_FALSE(readExecutablePath(gone, linuxPlatform().facts));
    EXPECT_FALSE(processTable(linuxPlatform().facts).contains(gone));
}

TEST(ProcessReaders, RealReadingOfABusyProcess)
{
    const ProcessFacts& facts = linuxPlatform().facts;
    auto child = ChildProcess::helper({"burn"});
    ASSERT_EQ(child.firstLine(), "ready");
    const auto r = facts.read(child.pid(), {.executablePath = true, .usage = true});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->facts.ppid, ::getpid());
    EXPECT_EQ(r->facts.uid, ::getuid());
    EXPECT_EQ(r->executablePath, tarnhalt::test::helperPath());
    ASSERT_TRUE(r->usage);
    EXPECT_GT(r->usage->anonymousBytes, 0u);
    // The CPU time of a process that spins grows.
    EXPECT_TRUE(waitUntil([&] {
        // Asks for usage alone. A failed reading counts as not yet grown, so it cannot be
        // dereferenced by mistake.
        const auto later = facts.read(child.pid(), {.usage = true});
        return later && later->usage && later->usage->cpuTime > r->usage->cpuTime;
    }));

    const pid_t gone = child.pid();
    child.kill();
    EXPECT_FALSE(facts.read(gone, {.executablePath = true, .usage = true}));
}

TEST(ProcessReaders, IdentityIsTheSameAcrossProgramRuns)
{
    auto child = ChildProcess::helper({"sleep"});
    ASSERT_EQ(child.firstLine(), "ready");
    // Each run is a separate program, so nothing remembered in memory can make the two answers
    // agree.
    auto run = [&] {
        QProcess probe;
        probe.start(tarnhalt::test::helperPath(), {"identity", QString::number(child.pid())});
        EXPECT_TRUE(probe.waitForFinished(10000));
        return probe.readAllStandardOutput();
    };
    const QByteArray first = run();
    ::usleep(1100 * 1000);  // let the wall clock move on between the two reads
    const QByteArray second = run();
    // Two runs that both printed nothing would also be equal, so the output must not be empty.
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(first, second);
    auto p = factsOf(child.pid());
    ASSERT_TRUE(p);
    EXPECT_TRUE(first.startsWith(QByteArray::number(child.pid()) + " " +
                                 QByteArray::number(static_cast<qulonglong>(p->startSeconds)) + " "));
}

// Children come from every thread's list, and are final only once every
// thread is stopped or has ended; a process that is gone starts no more.
TEST(ProcfsFixture, ChildrenOfEveryThreadSettledOnceAllAreStopped)
{
    struct Case {
        const char* what;
        char mainThread;
        char otherThread;
        bool settled;
    };
    using namespace StateLetter;
    const Case cases[] = {
        {"both threads stopped", stopped, stopped, true},
        {"one thread still runs", stopped, running, false},
        {"one sleeps, it may still wake and fork", sleeping, stopped, false},
        {"stopped beside an ended thread", stopped, zombie, true},
        {"a traced stop, which its tracer may end", traced, stopped, false},
    };
    for (const Case& c : cases) {
        FakeProc proc;
        // The process's own stat says sleeping in every case, yet some cases must be settled, so
        // the answer has to come from the threads' stat files below task.
        proc.add(500, statLine({.pid = 500}), "/opt/App/app");
        proc.dir.write("500/task/500/stat", statLine({.pid = 500, .state = c.mainThread}));
        // Numbers out of order, spread over two threads and followed by a space, as the kernel
        // writes them; the result must be one sorted list of 601, 610 and 620.
        proc.dir.write("500/task/500/children", "620 601 ");
        proc.dir.write("500/task/503/stat", statLine({.pid = 503, .state = c.otherThread}));
        proc.dir.write("500/task/503/children", "610 ");
        const ProcessChildren children = proc.facts().children(500);
        // The children found so far are reported even when the list is not settled, so a caller
        // has to look at the flag before taking it as final.
        EXPECT_EQ(children.pids, (std::vector<std::int32_t>{601, 610, 620})) << c.what;
        EXPECT_EQ(children.settled, c.settled) << c.what;
    }
    FakeProc proc;
    // An empty list that is settled, as opposed to one that may still grow: a caller waiting for
    // the flag is not held up by a process that has ended.
    EXPECT_EQ(proc.facts().children(700), (ProcessChildren{{}, true}));
}
