/*
 * Runs the model against real child processes, so stops and continues take effect a little later
 * and have to be waited for. A test starts applications in a temporary folder, lists them, makes
 * the model, samples and acts, then compares the processes with the records and the ledger on
 * disk. A crash is played by a separate helper process that freezes into the same ledger and is
 * then killed; a model started afterwards has to recover from that file alone.
 */
#include "freeze/Ledger.h"
#include "platform/linux/LinuxPlatform.h"
#include "process/ProcessReaders.h"
#include "support/Bundle.h"
#include "support/ChildProcess.h"
#include "support/FakeServices.h"

#include "core/MonitorModel.h"
#include "support/RealModel.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(RealFreeze, FreezeAndResumeAnApplicationWithHelpers)
{
    RealModelFixture m;
    RealApp app = RealApp::start(m.dir, "Editor");
    ASSERT_EQ(app.helpers.size(), 2u);
    m.list(app, "Editor");
    m.make();
    m.sample();
    ASSERT_EQ(m.model->applications().size(), 1u);
    const ApplicationSnapshot s = m.model->applications()[0];
    // The message is only evaluated when the check fails, so the denial is never read while it is
    // empty.
    EXPECT_FALSE(s.denial) << message(*s.denial).toStdString();
    EXPECT_EQ(s.helpers.size(), 2u);

    m.model->requestFreeze(s);
    EXPECT_FALSE(m.model->notice()) << m.model->notice()->toStdString();
    // A signal is only queued when the call returns. The records are complete at once, but the
    // processes have to be polled.
    EXPECT_TRUE(waitUntil([&] { return app.allStopped(); }));
    ASSERT_EQ(readLedger(m.ledger).records, m.model->records());
    EXPECT_EQ(m.model->records().at(0).helpers.size(), 2u);

    m.sample();
    EXPECT_TRUE(m.model->applications()[0].isFrozen);
    m.model->resume(m.model->applications()[0]);
    EXPECT_TRUE(waitUntil([&] { return app.noneStopped(); }));
    EXPECT_TRUE(m.model->records().empty());
    EXPECT_EQ(readLedger(m.ledger).kind, LedgerContents::Kind::records);
    EXPECT_TRUE(readLedger(m.ledger).records.empty());
}

TEST(RealFreeze, AnotherToolsContinueIsNoticedAtTheNextPass)
{
    RealModelFixture m;
    RealApp app = RealApp::start(m.dir, "Editor");
    m.list(app, "Editor");
    m.make();
    m.sample();
    m.model->requestFreeze(m.model->applications()[0]);
    ASSERT_TRUE(waitUntil([&] { return app.allStopped(); }));
    // Sent straight to the processes, past the model, whose record and row are now out of date
    // until it samples.
    for (pid_t p : app.all())
        ::kill(p, SIGCONT);
    // All of them must be running before the sample, since a helper still seen as stopped would
    // keep the record.
    ASSERT_TRUE(waitUntil([&] { return app.noneStopped(); }));
    m.sample();
    EXPECT_FALSE(m.model->applications()[0].isFrozen);
    EXPECT_TRUE(m.model->records().empty());
    EXPECT_TRUE(readLedger(m.ledger).records.empty());
}

TEST(RealFreeze, ShutdownResumesEverythingOnce)
{
    RealModelFixture m;
    RealApp a = RealApp::start(m.dir, "A");
    RealApp b = RealApp::start(m.dir, "B");
    m.list(a, "A");
    m.list(b, "B");
    m.make();
    m.sample();
    for (const ApplicationSnapshot& s : m.model->applications())
        m.model->requestFreeze(s);
    ASSERT_EQ(m.model->records().size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return a.allStopped() && b.allStopped(); }));
    m.model->shutdown();
    EXPECT_TRUE(waitUntil([&] { return a.noneStopped() && b.noneStopped(); }));
    EXPECT_TRUE(readLedger(m.ledger).records.empty());

    // Later calls do nothing: what is stopped now stays stopped.
    ::kill(a.main.pid(), SIGSTOP);
    // The process is stopped by hand after the first shutdown, so a repeated resume would show up
    // as it running again.
    ASSERT_TRUE(waitUntil([&] { return isStopped(a.main.pid()); }));
    m.model->shutdown();
    m.model->shutdown();
    // That nothing happens can only be seen by waiting: a stray continue gets 50 ms to take effect
    // before the check.
    QTest::qWait(50);
    EXPECT_TRUE(isStopped(a.main.pid()));
    ::kill(a.main.pid(), SIGCONT);
}

TEST(RealFreeze, RecoveryAfterACrash)
{
    struct Case {
        const char* what;
        int apps;
        bool killPaused;
        std::optional<QString> notice;
    };
    const Case cases[] = {
        {"one application", 1, false, "Resumed App 0, which was still paused after Tarnhalt quit unexpectedly."},
        {"three applications", 3, false,
         "Resumed 3 applications that were still paused after Tarnhalt quit unexpectedly."},
        {"the paused application was killed", 1, true, std::nullopt},
    };
    for (const Case& c : cases) {
        RealModelFixture m;
        std::vector<RealApp> apps;
        // The helper is given the ledger to write, a settings file of its own, and then one
        // pid:bundle pair for each application to freeze.
        QStringList args{"freeze", m.ledger, m.dir.file("crashed.conf")};
        for (int i = 0; i < c.apps; ++i) {
            apps.push_back(RealApp::start(m.dir, QStringLiteral("App%1").arg(i)));
            args << QStringLiteral("%1:%2").arg(apps.back().main.pid()).arg(apps.back().bundle);
        }
        auto crashed = ChildProcess::helper(args);
        // This line is the sign that the helper has finished freezing. Killing it earlier could
        // leave some applications running or unrecorded.
        ASSERT_EQ(crashed.firstLine(), QStringLiteral("frozen %1").arg(c.apps)) << c.what;
        for (const RealApp& app : apps)
            ASSERT_TRUE(waitUntil([&] { return app.allStopped(); })) << c.what;
        // SIGKILL cannot be caught, so no shutdown code runs: the applications stay stopped and
        // the ledger keeps their records.
        crashed.signal(SIGKILL);
        crashed.wait();
        if (c.killPaused) {
            for (RealApp& app : apps) {
                app.main.kill();  // its helpers die with it
                for (pid_t h : app.helpers)
                    ASSERT_TRUE(waitUntil([&] {
                        // A helper counts as gone when it can no longer be read or is listed as
                        // ended. Recovery must not start before that, or it might still find a
                        // paused process to resume and report.
                        const auto p = readBasicProcess(h, linuxPlatform().facts);
                        return !p || p->hasEnded();
                    }));
            }
        }

        // No application is listed and no sample taken, so recovery has only the ledger to go by.
        m.make().start();
        EXPECT_EQ(m.model->notice(), c.notice) << c.what;
        // Killed applications have nothing left to continue, but their records must still be
        // cleared, as checked below.
        if (!c.killPaused) {
            for (const RealApp& app : apps)
                EXPECT_TRUE(waitUntil([&] { return app.noneStopped(); })) << c.what;
        }
        EXPECT_EQ(readLedger(m.ledger).kind, LedgerContents::Kind::records) << c.what;
        EXPECT_TRUE(readLedger(m.ledger).records.empty()) << c.what;
        EXPECT_FALSE(m.model->persistenceBroken()) << c.what;
    }
}

TEST(RealFreeze, RecoveryLeavesAnUnreadableLedgerAlone)
{
    RealModelFixture m;
    RealApp app = RealApp::start(m.dir, "Editor");
    // Stopped by hand, so that any signal recovery sent by mistake would become visible.
    for (pid_t p : app.all())
        ::kill(p, SIGSTOP);
    m.dir.write("support/frozen.json", "this is not JSON");
    m.make().start();
    EXPECT_TRUE(m.model->persistenceBroken());
    QTest::qWait(50);
    EXPECT_TRUE(app.allStopped());  // nothing was signalled
    m.model->shutdown();
    // Shutdown must not write over a ledger that could not be read, so the bytes are compared, not
    // the parsed content.
    EXPECT_EQ(m.ledgerBytes(), "this is not JSON");
    for (pid_t p : app.all())
        ::kill(p, SIGCONT);
}

// A package upgrade replaces or deletes the executable of a frozen
// application; its processes are still the ones that were paused.
TEST(RealFreeze, ExecutableReplacedOrDeletedWhileFrozen)
{
    enum class Ending { resume, shutdown, crash };
    struct Change {
        const char* what;
        std::function<void(const TempDir&, const QString&)> apply;
    };
    // On Linux the exe link of a running process gains a "(deleted)" suffix once its file is
    // replaced or removed, so a comparison by plain path would no longer recognise the process.
    const Change changes[] = {
        {"replaced",
         [](const TempDir& dir, const QString& name) {
             // Installed under another name and then renamed over the old file. The running
             // processes keep the old file, while the path now leads to the new one; writing into
             // an executable that is running would be refused.
             const QString fresh = installHelper(dir, name + "/app.new");
             ASSERT_EQ(
                 ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(dir.file(name + "/app")).constData()),
                 0);
         }},
        {"deleted",
         [](const TempDir& dir, const QString& name) { ASSERT_TRUE(QFile::remove(dir.file(name + "/app"))); }},
    };
    const std::pair<Ending, const char*> endings[] = {
        {Ending::resume, "resume"}, {Ending::shutdown, "shutdown"}, {Ending::crash, "crash recovery"}};
    // Two changes and three endings give six runs, each with new processes and a new ledger.
    for (const Change& change : changes) {
        for (const auto& [ending, endingName] : endings) {
            const std::string what = std::string(change.what) + ", then " + endingName;
            RealModelFixture m;
            RealApp app = RealApp::startOneExecutable(m.dir, "Editor");
            ASSERT_EQ(app.helpers.size(), 2u) << what;
            std::optional<ChildProcess> crashed;
            if (ending == Ending::crash) {
                crashed.emplace(ChildProcess::helper({"freeze", m.ledger, m.dir.file("crashed.conf"),
                                                      QStringLiteral("%1:%2").arg(app.main.pid()).arg(app.bundle)}));
                ASSERT_EQ(crashed->firstLine(), "frozen 1") << what;
            } else {
                m.list(app, "Editor");
                m.make();
                m.sample();
                m.model->requestFreeze(m.model->applications().at(0));
                ASSERT_EQ(m.model->records().size(), 1u) << what;
            }
            ASSERT_TRUE(waitUntil([&] { return app.allStopped(); })) << what;
            ASSERT_EQ(readLedger(m.ledger).records.at(0).helpers.size(), 2u) << what;

            // Comes only after everything is stopped and both helpers are recorded, so the ledger
            // holds the identities from before the change.
            change.apply(m.dir, "Editor");
            switch (ending) {
            case Ending::resume:
                m.sample();
                // The sample after the change must still match the running processes to the
                // record, or the row would lose its frozen state and the resume its record.
                EXPECT_TRUE(m.model->applications().at(0).isFrozen) << what;
                m.model->resume(m.model->applications().at(0));
                break;
            case Ending::shutdown: m.model->shutdown(); break;
            case Ending::crash:
                crashed->signal(SIGKILL);
                crashed->wait();
                m.make().start();
                // The name comes from the record the killed process wrote, App 0, and not from the
                // folder, which is called Editor.
                EXPECT_EQ(m.model->notice(),
                          QStringLiteral("Resumed App 0, which was still paused after Tarnhalt quit unexpectedly."))
                    << what;
                break;
            }
            EXPECT_TRUE(waitUntil([&] { return app.noneStopped(); })) << what;
            EXPECT_TRUE(m.model->records().empty()) << what;
            EXPECT_EQ(readLedger(m.ledger).kind, LedgerContents::Kind::records) << what;
            EXPECT_TRUE(readLedger(m.ledger).records.empty()) << what;
        }
    }
}

// The pass began while the application still ran; the freeze that happens
// before its batch comes back is newer than anything the batch saw.
TEST(RealFreeze, AFreezeDuringAPassOutlivesThatPass)
{
    RealModelFixture m;
    // Atomic because the test thread sets it while the pass reads it on another thread; the two
    // meet through the semaphores.
    std::atomic<bool> holdNextPass{false};
    QSemaphore passWaiting;
    QSemaphore freezeDone;
    NoMemorySource gate;
    gate.during = [&] {
        // The exchange holds back just one pass. The first sample finds the flag unset, and the
        // passes after the held one run through again.
        if (!holdNextPass.exchange(false))
            return;
        passWaiting.release();
        // Both waits end after 10 seconds, so a failure does not hang the run.
        freezeDone.tryAcquire(1, 10000);
    };
    m.memory = &gate;
    // One process, so no stopped helper can keep its record by chance.
    const QString program = installHelper(m.dir, "Solo/app");
    RealApp app{ChildProcess::start(program, {"sleep"}), {}, m.dir.file("Solo")};
    ASSERT_EQ(app.main.firstLine(), "ready");
    m.list(app, "Solo");
    m.make();
    m.sample();
    const ApplicationSnapshot running = m.model->applications().at(0);
    ASSERT_FALSE(running.isStopped);

    // Connected before the pass starts, so its end cannot be missed.
    QSignalSpy applied(m.model.get(), &MonitorModel::sampled);
    holdNextPass = true;
    m.model->sampleNow();
    ASSERT_TRUE(passWaiting.tryAcquire(1, 10000));  // the pass has read the application running
    // The freeze falls between the pass reading the process and its batch being applied. That
    // batch still says running, and taking it at its word would drop the new record.
    m.model->requestFreeze(running);
    freezeDone.release();
    // Waiting runs the event loop, which lets the held batch reach the model on this thread.
    ASSERT_TRUE(applied.wait(10000));

    // SIGSTOP takes effect when the process is next scheduled.
    EXPECT_TRUE(waitUntil([&] { return app.allStopped(); }));
    // The record must have outlived the stale batch, and the row and the ledger must agree with
    // it.
    ASSERT_EQ(m.model->records().size(), 1u);
    EXPECT_EQ(readLedger(m.ledger).records, m.model->records());
    EXPECT_TRUE(m.model->applications().at(0).isFrozen);
    EXPECT_EQ(m.model->applications().at(0).record, m.model->records().at(0));

    // Later passes see it stopped; resuming still works.
    m.sample();
    ASSERT_TRUE(m.model->applications().at(0).isFrozen);
    m.model->resume(m.model->applications().at(0));
    EXPECT_TRUE(waitUntil([&] { return app.noneStopped(); }));
    EXPECT_TRUE(readLedger(m.ledger).records.empty());
}
