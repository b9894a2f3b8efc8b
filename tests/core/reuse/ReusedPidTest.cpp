// A pid of a frozen application's main process taken by a new process of
// the same program. Made real as root: a process that stays root creates
// the new process at the freed pid (clone3 with set_tid) and hands it to
// "nobody", as whom the test runs.
#include "support/AsUser.h"
#include "support/RealModel.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <linux/sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// Runs as root: for each pid and program it reads, starts the program as
// "nobody" under that pid, and answers with the pid or -1. Ends when its
// question pipe closes.
[[noreturn]] void serveSpawns(int questions, int answers)
{
    struct Question {
        pid_t pid;
        char program[4096];
    } q{};
    while (::read(questions, &q, sizeof q) == static_cast<ssize_t>(sizeof q)) {
        pid_t made = -1;
        for (int attempt = 0; attempt < 50 && made < 0; ++attempt) {
            pid_t tid = q.pid;
            clone_args args{};
            args.exit_signal = SIGCHLD;
            args.set_tid = reinterpret_cast<std::uint64_t>(&tid);
            args.set_tid_size = 1;
            const long r = ::syscall(SYS_clone3, &args, sizeof args);
            if (r == 0) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                    ::_exit(126);
                ::prctl(PR_SET_DUMPABLE, 1);
                char sleep[] = "sleep";
                char* argv[] = {q.program, sleep, nullptr};
                ::execv(q.program, argv);
                ::_exit(127);
            }
            if (r > 0)
                made = static_cast<pid_t>(r);
            else if (errno != EEXIST)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // not yet released
        }
        if (::write(answers, &made, sizeof made) != sizeof made)
            break;
    }
    ::_exit(0);
}

struct Spawner {
    int questions = -1, answers = -1;

    pid_t spawnAt(pid_t pid, const QString& program) const
    {
        struct {
            pid_t pid;
            char program[4096];
        } q{};
        q.pid = pid;
        qstrncpy(q.program, QFile::encodeName(program).constData(), sizeof q.program);
        pid_t made = -1;
        if (::write(questions, &q, sizeof q) != static_cast<ssize_t>(sizeof q) ||
            ::read(answers, &made, sizeof made) != sizeof made)
            return -1;
        return made;
    }
};

}  // namespace

TEST(ReusedPid, ANewProcessUnderTheMainPidLeavesNoHelperStoppedAndUnrecorded)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can create a process under a chosen pid";
    int toSpawner[2], fromSpawner[2];
    ASSERT_EQ(::pipe2(toSpawner, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromSpawner, O_CLOEXEC), 0);
    const pid_t spawner = ::fork();
    ASSERT_GE(spawner, 0);
    if (spawner == 0) {
        ::close(toSpawner[1]);
        ::close(fromSpawner[0]);
        serveSpawns(toSpawner[0], fromSpawner[1]);
    }
    ::close(toSpawner[0]);
    ::close(fromSpawner[1]);
    const Spawner spawn{toSpawner[1], fromSpawner[0]};
    const QString scratch = dropRootToNobody();

    {
        RealModelFixture f;
        RealApp app = RealApp::start(f.dir, "Editor", 4);
        f.list(app, "Editor");
        f.make();
        f.sample();
        f.model->requestFreeze(*f.find(app.main.pid()));
        ASSERT_EQ(f.model->records().size(), 1u);
        ASSERT_TRUE(app.allStopped());
        const ProcessIdentity oldMain = f.model->records()[0].main;

        // The main process ends; its helpers stay stopped and recorded.
        const pid_t pid = app.main.pid();
        app.main.kill();
        const pid_t reused = spawn.spawnAt(pid, f.dir.file("Editor/app"));
        if (reused != pid)
            GTEST_SKIP() << "the pid could not be taken again";
        KillOnExit newMain(reused);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == f.dir.file("Editor/app"); },
            5000));

        // The next sample gives the old record up and continues its helpers;
        // the new process is an application of its own and freezes with a
        // record of its own.
        f.sample();
        EXPECT_TRUE(std::none_of(app.helpers.begin(), app.helpers.end(), isStopped));
        EXPECT_TRUE(f.model->records().empty());
        f.model->requestFreeze(*f.find(pid));
        ASSERT_EQ(f.model->records().size(), 1u);
        EXPECT_TRUE(isStopped(pid));
        EXPECT_EQ(f.model->records()[0].main.pid, pid);
        EXPECT_NE(f.model->records()[0].main, oldMain);
        EXPECT_TRUE(std::none_of(app.helpers.begin(), app.helpers.end(), isStopped));
        f.model->shutdown();
        EXPECT_FALSE(isStopped(pid));
    }
    ::close(toSpawner[1]);
    ::close(fromSpawner[0]);
    QDir(scratch).removeRecursively();
}
