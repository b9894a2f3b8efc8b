// The processes Tarnhalt must never pause: root's, another user's, kernel
// threads, the desktop's essentials and its own. Each is a real process,
// listed by the workspace and sampled by a real pass; the model is asked to
// freeze it every way it can be (the row's request, a direct freeze, and a
// freeze of a snapshot whose refusal was wiped) and every signal goes
// through a counting seam in front of the real signaller.
#include "base/AppIdentity.h"
#include "core/MonitorModel.h"
#include "freeze/Ledger.h"
#include "platform/linux/LinuxPlatform.h"
#include "process/ProcessReaders.h"
#include "support/Bundle.h"
#include "support/ChildProcess.h"
#include "support/RealModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// "daemon": neither root nor the user the tests switch to.
constexpr uid_t kOtherUID = 1;

// ---- Processes of root and of another user ----
//
// Only root can start a process under another uid, and the test program
// stops being root when main() begins. So the two are forked here, while
// static objects are made, when the program was started as root to run
// these tests. A parent-death signal from "nobody" would not reach them:
// each sleeps reading a pipe that only this program writes to, and ends
// when the program's end closes it.

bool safetyTestsWillRun()
{
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> args = file.readAll().split('\0');
    for (const QByteArray& arg : args) {
        if (arg == "--gtest_list_tests")
            return false;
        if (arg.startsWith("--gtest_filter="))
            return arg.contains("Safety");
    }
    return true;
}

// A fork of this program, as `uid` when given, that lives while `lifeline`
// stays open here; -1 when it could not be started.
pid_t sleeper(std::optional<uid_t> uid, const int lifeline[2])
{
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(lifeline[1]);
        // Holds none of the test's output open.
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(null, fd);
        if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0))
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        for (;;) {
            char c;
            const ssize_t n = ::read(lifeline[0], &c, 1);
            if (n == 0 || (n < 0 && errno != EINTR))
                ::_exit(0);
        }
    }
    ::close(ready[1]);
    char c = 0;
    const bool started = pid > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    return started ? pid : -1;
}

struct ForeignSleepers {
    pid_t root = -1;
    pid_t otherUser = -1;
    ForeignSleepers()
    {
        if (::getuid() != 0 || !safetyTestsWillRun())
            return;
        int lifeline[2];
        if (::pipe2(lifeline, O_CLOEXEC) != 0)
            return;
        root = sleeper(std::nullopt, lifeline);
        otherUser = sleeper(kOtherUID, lifeline);
        ::close(lifeline[0]);  // the write end stays open until this program ends
    }
};

const ForeignSleepers foreign;

// ---- The signalling seam ----

// Counts every signal sent, by pid, whatever its outcome, and hands it on.
class CountingSignaller : public Signaller {
public:
    explicit CountingSignaller(const Signaller& inner) : inner_(inner) {}

    std::unique_ptr<ProcessHandle> open(std::int32_t pid, int& error) const override
    {
        auto handle = inner_.open(pid, error);
        if (!handle)
            return nullptr;
        return std::make_unique<Counted>(std::move(handle), pid, sent_);
    }

    // Signals sent to `pid`, in order.
    std::vector<int> sentTo(std::int32_t pid) const { return sent_.value(pid); }
    int total() const
    {
        int n = 0;
        for (const auto& list : sent_)
            n += static_cast<int>(list.size());
        return n;
    }

private:
    class Counted : public ProcessHandle {
    public:
        Counted(std::unique_ptr<ProcessHandle> inner, std::int32_t pid, QHash<std::int32_t, std::vector<int>>& sent)
            : inner_(std::move(inner)), pid_(pid), sent_(sent)
        {
        }
        int send(int signal) override
        {
            sent_[pid_].push_back(signal);
            return inner_->send(signal);
        }

    private:
        std::unique_ptr<ProcessHandle> inner_;
        std::int32_t pid_;
        QHash<std::int32_t, std::vector<int>>& sent_;
    };

    const Signaller& inner_;
    mutable QHash<std::int32_t, std::vector<int>> sent_;
};

// ---- The model over the real machine ----

// Every signal goes through the counting seam.
struct SafetyModel : RealModelFixture {
    CountingSignaller counting{linuxPlatform().signaller};
    SafetyModel() { signaller = &counting; }
};

std::optional<BasicProcess> factsOf(std::int32_t pid)
{
    return readBasicProcess(pid, linuxPlatform().facts);
}

// The process as read now, when its executable can be read.
std::optional<ProcessIdentity> identityOf(std::int32_t pid)
{
    const auto p = factsOf(pid);
    const auto path = readExecutablePath(pid, linuxPlatform().facts);
    if (!p || !path)
        return std::nullopt;
    return ProcessIdentity{p->pid, p->startSeconds, p->startMicroseconds, *path};
}

// ---- The rows ----

// The processes of one row: the listed application and every process of
// it, main first, none of which may be signalled.
struct Target {
    ListedApp listed;
    std::vector<std::int32_t> processes;
    std::vector<ChildProcess> owned;  // ended with the row
    std::string skip;                 // why the row cannot be made here
};

Target skipped(std::string why)
{
    Target t;
    t.skip = std::move(why);
    return t;
}

ListedApp listing(std::int32_t pid, const QString& bundleID, const QString& name, const QString& bundlePath)
{
    return {pid, bundleID, name, bundlePath, ActivationKind::regular, false};
}

// A process that is not this program's, of `uid`, other than init and
// kernel threads.
std::optional<BasicProcess> someProcessOf(std::uint32_t uid)
{
    for (const BasicProcess& p : processTable(linuxPlatform().facts))
        if (p.uid == uid && p.pid > 1 && !p.isSystem() && p.ppid != ::getpid() && !p.hasEnded())
            return p;
    return std::nullopt;
}

Target rootProcess(const TempDir&)
{
    std::int32_t pid = foreign.root;
    if (pid <= 0) {
        const auto p = someProcessOf(0);
        if (!p)
            return skipped("no process of root but init is visible, and the tests did not start as root");
        pid = p->pid;
    }
    Target t;
    t.listed = listing(pid, "org.example.RootTool", "Root tool", "/usr/sbin");
    t.processes = {pid};
    return t;
}

Target otherUsersProcess(const TempDir&)
{
    std::int32_t pid = foreign.otherUser;
    if (pid <= 0) {
        for (const BasicProcess& p : processTable(linuxPlatform().facts))
            if (p.uid != 0 && p.uid != static_cast<std::uint32_t>(::getuid()) && !p.isSystem() && !p.hasEnded()) {
                pid = p.pid;
                break;
            }
    }
    if (pid <= 0)
        return skipped("a process of another user can only be started when the tests start as root, "
                       "and none runs here");
    Target t;
    t.listed = listing(pid, "org.example.OtherUsersApp", "Other user's app", "/usr/bin");
    t.processes = {pid};
    return t;
}

Target kthreadd(const TempDir&)
{
    const auto p = factsOf(2);
    if (!p || !p->isSystem() || p->comm != QLatin1String("kthreadd"))
        return skipped("kernel threads are not visible in this pid namespace");
    Target t;
    t.listed = listing(2, "org.example.Kernel", "kthreadd", "/");
    // Its children, the other kernel threads, come and go; the count of all
    // signals sent covers them.
    t.processes = {2};
    return t;
}

Target kernelThread(const TempDir&)
{
    for (const BasicProcess& p : processTable(linuxPlatform().facts)) {
        // Workers come and go; the others live as long as the machine.
        if (p.ppid == 2 && p.isSystem() && !p.comm.startsWith(QLatin1String("kworker"))) {
            Target t;
            t.listed = listing(p.pid, "org.example.Worker", p.comm, "/");
            t.processes = {p.pid};
            return t;
        }
    }
    return skipped("kernel threads are not visible in this pid namespace");
}

// A process of the test's own named like a desktop essential, with
// ordinary helpers in its folder when asked.
Target essentialByName(const TempDir& dir, const QString& folder, const QString& name, int helpers = 0)
{
    const QString program = installHelper(dir, folder + "/" + name);
    const QString helper = installHelper(dir, folder + "/lib/helper");
    QStringList args{"spawn"};
    for (int i = 0; i < helpers; ++i)
        args << helper + ":sleep";
    Target t;
    t.owned.push_back(ChildProcess::start(program, args));
    const ChildProcess& main = t.owned.back();
    t.listed = listing(main.pid(), "org.example." + folder, folder, dir.file(folder));
    t.processes = {main.pid()};
    for (const QString& pid : main.firstLine().split(u' ').mid(1))
        t.processes.push_back(pid.toInt());
    return t;
}

Target pipewire(const TempDir& dir)
{
    return essentialByName(dir, "Audio", "pipewire");
}

// Longer than the kernel's 15-byte command names: known by its prefix.
Target portal(const TempDir& dir)
{
    return essentialByName(dir, "Portal", "xdg-desktop-portal-gtk");
}

// An ordinary program listed under a desktop shell's application ID.
Target essentialByID(const TempDir& dir)
{
    const QString program = installHelper(dir, "Shell/shell");
    Target t;
    t.owned.push_back(ChildProcess::start(program, {"sleep"}));
    t.listed = listing(t.owned.back().pid(), "org.gnome.Shell", "Shell", dir.file("Shell"));
    t.processes = {t.owned.back().pid()};
    return t;
}

// This program, with a fork of its own in its folder when asked.
Target itself(const QString& bundleID, bool withFork = false)
{
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    Target t;
    t.listed = listing(self, bundleID, "Tarnhalt", QCoreApplication::applicationDirPath());
    t.processes = {self};
    if (withFork) {
        t.owned.push_back(ChildProcess::fork([] {}));
        t.processes.push_back(t.owned.back().pid());
    }
    return t;
}

// Every way the model can be asked to freeze `s`: its row's request, a
// direct freeze, and a freeze of a copy that claims it may be paused and
// names its processes as read now. Then whatever was recorded is resumed.
void tryToFreeze(MonitorModel& model, const ApplicationSnapshot& s, const std::vector<std::int32_t>& processes)
{
    model.requestFreeze(s);
    model.freeze(s);
    ApplicationSnapshot forged = s;
    forged.denial.reset();
    forged.main = identityOf(s.pid);
    forged.helpers.clear();
    for (std::int32_t pid : processes)
        if (const auto id = identityOf(pid); id && pid != s.pid)
            forged.helpers.push_back(*id);
    model.freeze(forged);
    model.resumeAll();
    model.shutdown();
}

struct Row {
    const char* name;
    FreezeDenial denial;
    std::function<Target(const TempDir&)> make;

    friend void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
};

const Row kRows[] = {
    {"RootsProcess", FreezeDenial::notOwned, rootProcess},
    {"AnotherUsersProcess", FreezeDenial::notOwned, otherUsersProcess},
    {"Kthreadd", FreezeDenial::essentialSystem, kthreadd},
    {"KernelThread", FreezeDenial::essentialSystem, kernelThread},
    {"Pipewire", FreezeDenial::essentialSystem, pipewire},
    {"DesktopPortal", FreezeDenial::essentialSystem, portal},
    {"DesktopShellsID", FreezeDenial::essentialSystem, essentialByID},
    {"Itself", FreezeDenial::thisApp, [](const TempDir&) { return itself(ownBundleID()); }},
    {"ItselfUnderAnotherID", FreezeDenial::thisApp, [](const TempDir&) { return itself("org.example.Other"); }},
};

class Refused : public ::testing::TestWithParam<Row> {};

}  // namespace

TEST_P(Refused, NeverSignalled)
{
    const Row& row = GetParam();
    SafetyModel m;
    Target t = row.make(m.dir);
    if (!t.skip.empty())
        GTEST_SKIP() << t.skip;
    QHash<std::int32_t, BasicProcess> before;
    for (std::int32_t pid : t.processes) {
        const auto p = factsOf(pid);
        ASSERT_TRUE(p) << pid;
        ASSERT_FALSE(p->isStopped()) << pid;
        before.insert(pid, *p);
    }

    m.workspace.apps.push_back(t.listed);
    m.make();
    m.sample();
    const ApplicationSnapshot* sampled = m.find(t.listed.pid);
    ASSERT_TRUE(sampled);
    const ApplicationSnapshot s = *sampled;
    EXPECT_EQ(s.denial, row.denial);

    tryToFreeze(*m.model, s, t.processes);

    EXPECT_TRUE(m.model->records().empty());
    EXPECT_TRUE(readLedger(m.ledger).records.empty());
    for (std::int32_t pid : t.processes) {
        EXPECT_EQ(m.counting.sentTo(pid), std::vector<int>()) << "pid " << pid;
        const auto now = factsOf(pid);
        ASSERT_TRUE(now) << pid;
        EXPECT_FALSE(now->isStopped()) << pid;
        EXPECT_EQ(now->startSeconds, before.value(pid).startSeconds) << pid;
        EXPECT_EQ(now->startMicroseconds, before.value(pid).startMicroseconds) << pid;
    }
    EXPECT_EQ(m.counting.total(), 0);
}

INSTANTIATE_TEST_SUITE_P(Safety, Refused, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// An application whose main process is refused is refused whole: none of
// its helpers is paused, not even for a moment, however the freeze is asked
// for.
TEST(Safety, NoHelperOfARefusedApplicationIsSignalled)
{
    struct Case {
        const char* what;
        std::function<Target(const TempDir&)> make;
    };
    const Case cases[] = {
        {"a desktop essential by name",
         [](const TempDir& dir) { return essentialByName(dir, "Audio", "pipewire", 2); }},
        {"this program under another ID", [](const TempDir&) { return itself("org.example.Other", true); }},
    };
    for (const Case& c : cases) {
        SafetyModel m;
        Target t = c.make(m.dir);
        m.workspace.apps.push_back(t.listed);
        m.make();
        m.sample();
        ASSERT_TRUE(m.find(t.listed.pid)) << c.what;
        const ApplicationSnapshot s = *m.find(t.listed.pid);
        ASSERT_TRUE(s.denial) << c.what;
        ASSERT_EQ(s.helpers.size() + 1, t.processes.size()) << c.what;

        tryToFreeze(*m.model, s, t.processes);
        for (std::int32_t pid : t.processes) {
            EXPECT_EQ(m.counting.sentTo(pid), std::vector<int>()) << c.what << ", pid " << pid;
            EXPECT_FALSE(isStopped(pid)) << c.what << ", pid " << pid;
        }
    }
}

// The seam sees what is sent: an ordinary application of the test's own is
// paused and resumed, process by process, while a desktop essential running
// from inside its folder is left alone.
TEST(Safety, AnOrdinaryApplicationIsSignalledButNotTheEssentialInsideIt)
{
    SafetyModel m;
    const QString program = installHelper(m.dir, "Editor/app");
    const QString helper = installHelper(m.dir, "Editor/lib/helper");
    const QString essential = installHelper(m.dir, "Editor/lib/pipewire-pulse");
    auto app = ChildProcess::start(program, {"spawn", helper + ":sleep", helper + ":sleep", essential + ":sleep"});
    const QStringList spawned = app.firstLine().split(u' ').mid(1);
    ASSERT_EQ(spawned.size(), 3);
    const std::vector<std::int32_t> paused{app.pid(), spawned[0].toInt(), spawned[1].toInt()};
    const std::int32_t essentialPID = spawned[2].toInt();
    m.workspace.apps.push_back(listing(app.pid(), "org.example.Editor", "Editor", m.dir.file("Editor")));
    m.make();
    m.sample();
    ASSERT_TRUE(m.find(app.pid()));
    const ApplicationSnapshot s = *m.find(app.pid());
    ASSERT_FALSE(s.denial) << message(*s.denial).toStdString();
    EXPECT_EQ(s.helpers.size(), 2u);

    m.model->requestFreeze(s);
    ASSERT_EQ(m.model->records().size(), 1u);
    for (std::int32_t pid : paused) {
        EXPECT_TRUE(waitUntil([&] { return isStopped(pid); })) << pid;
        EXPECT_EQ(m.counting.sentTo(pid), std::vector<int>{SIGSTOP}) << pid;
    }
    m.sample();
    m.model->resume(*m.find(app.pid()));
    for (std::int32_t pid : paused) {
        EXPECT_TRUE(waitUntil([&] { return !isStopped(pid); })) << pid;
        EXPECT_EQ(m.counting.sentTo(pid), (std::vector<int>{SIGSTOP, SIGCONT})) << pid;
    }
    EXPECT_EQ(m.counting.sentTo(essentialPID), std::vector<int>());
    EXPECT_FALSE(isStopped(essentialPID));
    EXPECT_EQ(m.counting.total(), 6);
}
