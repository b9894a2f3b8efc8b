/*
 * Tests what the model does with recorded pauses at start and at quit, driving it through a
 * fixture with fake process facts, a fake signaller and a ledger on disk. Recovery cases plant a
 * ledger, start the model, then check the notice, the signals sent, the records held and what the
 * ledger reads as afterwards. Records must be built while the fake facts still describe the paused
 * processes, because those facts supply the identities. Shutdown cases pause applications through
 * the model first, so the ledger they check is the model's own work.
 */
#include "freeze/Ledger.h"
#include "support/ModelFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// Of the fakes' boot unless told.
FreezeRecord recordOf(const FakeProcessFacts& facts, const QString& name, std::int32_t pid,
                      std::vector<std::int32_t> helpers = {}, std::optional<QString> boot = std::nullopt)
{
    // An identity joins the pid with its start time and path, so a later process that merely
    // reuses the pid can be told apart.
    auto identity = [&](std::int32_t p) {
        const BasicProcess& b = facts.processes[p];
        return ProcessIdentity{p, b.startSeconds, b.startMicroseconds, facts.paths[p]};
    };
    // The argument of value_or is evaluated even when a boot is passed, so facts.boot must be set
    // whenever this is called.
    FreezeRecord r{"org.example." + name, name, identity(pid), {}, now(), boot.value_or(*facts.boot)};
    for (std::int32_t h : helpers)
        r.helpers.push_back(identity(h));
    return r;
}

}  // namespace

TEST(Recovery, NothingToRecoverWritesNothing)
{
    // The null array stands for no ledger at all, and "[]" for a readable one without records.
    // Neither may cause a notice or a write.
    for (const QByteArray& content : {QByteArray(), QByteArray("[]")}) {
        ModelFixture f;
        if (!content.isNull())
            f.dir.write("support/frozen.json", content);
        f.make().start();
        EXPECT_FALSE(f.model->notice());
        EXPECT_FALSE(f.model->persistenceBroken());
        EXPECT_EQ(f.ledgerText(), content);
    }
}

TEST(Recovery, ResumesWhatACrashLeftPaused)
{
    // One row: meanwhile runs between writing the ledger and starting the model, and an unset
    // notice means none may be shown. Rows that leave out the last field record the same boot the
    // fakes start with.
    struct Case {
        const char* what;
        int apps;
        std::function<void(ModelFixture&)> meanwhile;
        std::optional<QString> notice;
        QString recordBoot = QStringLiteral("fake-boot");  // empty: a ledger from before boots were kept
    };
    const QString resumedOne = "Resumed App1, which was still paused after Tarnhalt quit unexpectedly.";
    const Case cases[] = {
        {"one application", 1, [](ModelFixture&) {},
         "Resumed App1, which was still paused after Tarnhalt quit unexpectedly."},
        {"three applications", 3, [](ModelFixture&) {},
         "Resumed 3 applications that were still paused after Tarnhalt quit unexpectedly."},
        {"killed meanwhile", 1,
         [](ModelFixture& f) {
             // Both the main process and its helper go, so nothing named in the record is left to
             // resume.
             f.facts.processes.remove(100);
             f.facts.processes.remove(101);
         },
         std::nullopt},
        {"pids reused meanwhile", 1,
         [](ModelFixture& f) {
             // Same pids, but start times nine seconds later than the recorded ones, so the
             // identities no longer match.
             f.facts.processes[100].startSeconds += 9;
             f.facts.processes[101].startSeconds += 9;
         },
         std::nullopt},
        // The same pids, start times and program after a reboot are other
        // processes: nothing is signalled and the record goes.
        {"rebooted meanwhile", 1, [](ModelFixture& f) { f.facts.boot = "later-boot"; }, std::nullopt},
        {"a ledger without boots", 1, [](ModelFixture& f) { f.facts.boot = "later-boot"; }, resumedOne, ""},
        {"the boot unreadable now", 1, [](ModelFixture& f) { f.facts.boot.reset(); }, resumedOne},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        std::vector<FreezeRecord> left;
        for (int i = 1; i <= c.apps; ++i) {
            // Each application gets a pid of its own and the next one for its helper: 100 and 101,
            // 200 and 201, 300 and 301.
            const std::int32_t pid = 100 * i;
            f.addApp(QStringLiteral("App%1").arg(i), pid, {pid + 1});
            f.facts.processes[pid].status = kStatusStopped;
            f.facts.processes[pid + 1].status = kStatusStopped;
            // Must come before meanwhile, which alters or clears the facts copied here. The boot
            // is passed as a set value even when empty, so an empty one is recorded as such and
            // not replaced by the fakes' boot.
            left.push_back(recordOf(f.facts, QStringLiteral("App%1").arg(i), pid, {pid + 1}, c.recordBoot));
        }
        // A false result means the ledger was written.
        ASSERT_FALSE(writeLedger(left, f.ledger));
        c.meanwhile(f);
        f.make().start();
        EXPECT_EQ(f.model->notice(), c.notice) << c.what;
        for (int i = 1; i <= c.apps; ++i) {
            // A process that is not the recorded one is never signalled.
            const bool sameBoot = c.recordBoot.isEmpty() || !f.facts.boot || c.recordBoot == *f.facts.boot;
            // An empty recorded boot or an unreadable current one cannot prove a reboot, so the
            // start time decides alone. With "fake-boot" recorded and "later-boot" running, equal
            // start times are not enough and no signal may be sent.
            if (sameBoot && f.facts.processes.value(100 * i).startSeconds == left[i - 1].main.startSeconds)
                EXPECT_FALSE(f.stopped(100 * i + 1)) << c.what;
            else
                EXPECT_TRUE(f.signaller.sent.empty()) << c.what;
        }
        EXPECT_TRUE(f.model->records().empty()) << c.what;
        const LedgerContents after = readLedger(f.ledger);
        // A ledger whose records are settled must still read as valid and empty, not as
        // unreadable.
        EXPECT_EQ(after.kind, LedgerContents::Kind::records) << c.what;
        EXPECT_TRUE(after.records.empty()) << c.what;
        EXPECT_FALSE(f.model->persistenceBroken()) << c.what;
    }
}

// Content that does not parse may hold records of paused processes, so it must survive start, a
// refused freeze and shutdown byte for byte.
TEST(Recovery, UnreadableLedgerIsLeftAloneForTheWholeRun)
{
    LogCapture log;
    ModelFixture f;
    f.addApp("Editor", 100);
    // Stopped, but named by no readable record: being stopped is not reason enough to send it a
    // signal.
    f.facts.processes[100].status = kStatusStopped;
    f.dir.write("support/frozen.json", "{ not json");
    f.make().start();
    EXPECT_TRUE(f.signaller.sent.empty());
    EXPECT_TRUE(f.model->persistenceBroken());
    EXPECT_EQ(f.model->notice(), "Paused-application records could not be read. They were left untouched, and "
                                 "pausing is turned off until they can be saved.");
    // Guards the next line, since last() needs a list that is not empty.
    ASSERT_FALSE(LogCapture::lines().isEmpty());
    EXPECT_TRUE(LogCapture::lines().last().startsWith("Ledger unreadable: "));
    f.sample();
    f.model->requestFreeze(f.app(100));
    EXPECT_EQ(f.model->notice(), "Pausing is off because Tarnhalt cannot save its recovery records.");
    f.model->shutdown();
    EXPECT_EQ(f.ledgerText(), "{ not json");
}

TEST(Recovery, ARecordThatCannotBeContinuedIsKept)
{
    ModelFixture f;
    f.addApp("Editor", 100, {101});
    f.facts.processes[100].status = kStatusStopped;
    f.facts.processes[101].status = kStatusStopped;
    const FreezeRecord r = recordOf(f.facts, "Editor", 100, {101});
    ASSERT_FALSE(writeLedger({r}, f.ledger));
    // Only the helper refuses its signal, which leaves the application half resumed.
    f.signaller.refuse[101] = EPERM;
    f.make().start();
    // The record is kept whole, including the main process that was already resumed, and the
    // ledger agrees with the model.
    EXPECT_EQ(f.model->records(), std::vector<FreezeRecord>{r});
    EXPECT_EQ(readLedger(f.ledger).records, f.model->records());
    // The main process was resumed, so it is named.
    EXPECT_EQ(f.model->notice(), "Resumed Editor, which was still paused after Tarnhalt quit unexpectedly.");

    // Still refused at quit: it stays for the next launch.
    f.model->shutdown();
    EXPECT_EQ(readLedger(f.ledger).records, std::vector<FreezeRecord>{r});
}

TEST(Shutdown, ResumesEverythingOnceAndOnlyWithTheLock)
{
    {
        ModelFixture f;
        f.addApp("A", 100, {101});
        f.addApp("B", 200);
        f.make();
        f.sample();
        f.model->requestFreeze(f.app(100));
        f.model->requestFreeze(f.app(200));
        // An open window samples every second until the quit.
        f.settings.setRefreshSeconds(1);
        // Created before the dashboard appears, so that no pass is missed.
        QSignalSpy applied(f.model.get(), &MonitorModel::sampled);
        f.model->dashboardAppeared();
        // Each wait needs a further pass, so two of them show that sampling repeats before
        // shutdown is called.
        ASSERT_TRUE(applied.wait(5000));
        ASSERT_TRUE(applied.wait(5000));
        f.model->shutdown();
        EXPECT_TRUE(f.staysQuiet());
        EXPECT_FALSE(f.stopped(100) || f.stopped(101) || f.stopped(200));
        EXPECT_TRUE(readLedger(f.ledger).records.empty());
        // Counted after the first shutdown; the two repeated calls below must add no signal.
        const size_t signalsSoFar = f.signaller.sent.size();
        f.model->shutdown();
        f.model->shutdown();
        EXPECT_EQ(f.signaller.sent.size(), signalsSoFar);
    }
    {
        // A copy without the lock touches neither processes nor the ledger.
        ModelFixture f;
        f.addApp("A", 100);
        f.make();
        f.sample();
        f.model->requestFreeze(f.app(100));
        // Kept as raw bytes, so even a rewrite with the same records in another form would show.
        const QByteArray ledger = f.ledgerText();
        f.holdsLock = false;
        f.model->shutdown();
        EXPECT_TRUE(f.stopped(100));
        EXPECT_EQ(f.ledgerText(), ledger);

        // Nothing was done, so nothing is skipped once the lock is held.
        f.holdsLock = true;
        f.model->shutdown();
        EXPECT_FALSE(f.stopped(100));
        EXPECT_TRUE(readLedger(f.ledger).records.empty());
    }
}

// Failing to save at quit must not keep processes paused: the application is still resumed, and
// the failure goes to the log without a notice.
TEST(Shutdown, FailedWriteAtQuitIsLoggedOnly)
{
    LogCapture log;
    ModelFixture f;
    f.addApp("A", 100);
    f.make();
    f.sample();
    f.model->requestFreeze(f.app(100));
    QFile::remove(f.ledger);
    // The folder has to go before a plain file can take its name. With a file where the ledger's
    // folder belongs, no ledger can be written there.
    QDir(f.dir.file("support")).removeRecursively();
    f.dir.write("support", "not a folder");
    f.model->shutdown();
    EXPECT_FALSE(f.stopped(100));
    EXPECT_TRUE(LogCapture::lines().last().startsWith("Could not clear pause records on quit: "));
    EXPECT_FALSE(f.model->notice());
}

// Both cases must fail at reading, before any parsing. Opening a FIFO that has no writer normally
// blocks, so start() returning at all is part of the check.
TEST(Recovery, AFifoOrOversizedLedgerIsUnreadableAndLeftAlone)
{
    const std::pair<const char*, std::function<void(const QString&)>> cases[] = {
        {"a FIFO",
         [](const QString& p) {
             QDir().mkpath(QFileInfo(p).path());
             // A failed assertion here leaves only the lambda; the stat after the call then stops
             // the test if no ledger was made.
             ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
         }},
        {"too large",
         [](const QString& p) {
             QDir().mkpath(QFileInfo(p).path());
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // An empty JSON array padded with spaces, two bytes over kMaxLedgerBytes, so its size
             // is the only thing wrong with it.
             f.write("[" + QByteArray(kMaxLedgerBytes, ' ') + "]");
         }},
    };
    for (const auto& [what, make] : cases) {
        LogCapture log;
        ModelFixture f;
        f.addApp("Editor", 100);
        f.facts.processes[100].status = kStatusStopped;
        make(f.ledger);
        struct stat before {};
        // Compares metadata instead of content, because reading the FIFO back could block.
        ASSERT_EQ(::stat(QFile::encodeName(f.ledger).constData(), &before), 0);
        f.make().start();
        EXPECT_TRUE(f.signaller.sent.empty()) << what;
        EXPECT_TRUE(f.model->persistenceBroken()) << what;
        EXPECT_EQ(f.model->notice(), "Paused-application records could not be read. They were left untouched, and "
                                     "pausing is turned off until they can be saved.")
            << what;
        ASSERT_FALSE(LogCapture::lines().isEmpty()) << what;
        EXPECT_TRUE(LogCapture::lines().last().startsWith("Ledger unreadable: Could not read ")) << what;
        f.sample();
        f.model->shutdown();
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(f.ledger).constData(), &after), 0);
        // The same inode shows the ledger was not replaced by a new file; the mode also carries
        // the file type, so a FIFO must still be a FIFO.
        EXPECT_EQ(after.st_ino, before.st_ino) << what;
        EXPECT_EQ(after.st_mode, before.st_mode) << what;
        EXPECT_EQ(after.st_size, before.st_size) << what;
    }
}
