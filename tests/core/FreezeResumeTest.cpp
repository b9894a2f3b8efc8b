/*
 * Drives the model through freezing and resuming with faked processes and signals, and compares
 * four views of the result: the signals sent, the model's records, the ledger read back from disk
 * and the application's row. A test builds a fixture, samples so that the row exists, changes the
 * fake world behind the model's back, and then acts. The model therefore often works from a
 * snapshot that is already out of date and has to notice it. Signal lists are compared in order,
 * so a changed order of stops fails here as well.
 */
#include "freeze/Ledger.h"
#include "support/ModelFixture.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// Written out here instead of taken from the model, so a change of its wording fails. Two routes
// must end in this same sentence: pausing marked unavailable from outside, and a failed save
// during a resume.
const QString kPausingOff = QStringLiteral("Pausing is off because Tarnhalt cannot save its recovery records.");

// The application is sampled but still running here; a test pauses it itself. That leaves room to
// change the fakes between the sample and the freeze.
struct Frozen : ModelFixture {
    Frozen()
    {
        addApp("Editor", 100, {101, 102});
        make();
        sample();
    }
};

}  // namespace

TEST(FreezeResume, FreezeStopsHelpersFirstAndRecordsThem)
{
    Frozen f;
    f.model->requestFreeze(f.app(100));
    // The main process comes last. A helper that refuses therefore ends the freeze before the main
    // process has been touched, which the table of failures below relies on.
    EXPECT_EQ(f.signaller.sent,
              (std::vector<std::pair<std::int32_t, int>>{{101, SIGSTOP}, {102, SIGSTOP}, {100, SIGSTOP}}));
    ASSERT_EQ(f.model->records().size(), 1u);
    const FreezeRecord& r = f.model->records()[0];
    EXPECT_EQ(r.bundleID, "org.example.Editor");
    EXPECT_EQ(r.main, *f.app(100).main);
    EXPECT_EQ(r.helpers, f.app(100).helpers);
    EXPECT_EQ(r.bootID, "fake-boot");
    EXPECT_TRUE(f.app(100).isFrozen);
    EXPECT_TRUE(f.app(100).isStopped);
    EXPECT_EQ(f.app(100).record, r);
    // The ledger is read back from disk, so this compares what a later launch would find with what
    // the model holds now.
    EXPECT_EQ(readLedger(f.ledger).records, f.model->records());
    EXPECT_TRUE(f.model->busyPIDs().isEmpty());
    EXPECT_FALSE(f.model->notice());

    // The next sample still sees it frozen.
    f.sample();
    EXPECT_TRUE(f.app(100).isFrozen);

    // The row is looked up again after the sample, so the snapshot handed over is the current one.
    f.model->resume(f.app(100));
    EXPECT_FALSE(f.stopped(100) || f.stopped(101) || f.stopped(102));
    EXPECT_TRUE(f.model->records().empty());
    EXPECT_FALSE(f.app(100).isFrozen);
    EXPECT_FALSE(f.app(100).record);
    // An empty list alone does not tell how the file was read. The kind shows that the ledger is
    // still a readable one that simply holds no records.
    EXPECT_EQ(readLedger(f.ledger).kind, LedgerContents::Kind::records);
    EXPECT_TRUE(readLedger(f.ledger).records.empty());
}

TEST(FreezeResume, FailuresUndoEverythingWithOneNotice)
{
    struct Case {
        const char* what;
        std::function<void(Frozen&)> between;  // after the sample, before the freeze
        QString notice;
        ActionOutcome::Kind kind;
        // A main process found refused before anything is stopped leaves
        // every helper untouched.
        std::vector<std::pair<std::int32_t, int>> signals;
    };
    // The signals are attempts, including refused ones. When 102 refuses, 101 has been stopped,
    // 102 has been tried, and only 101 is continued: 102 never stopped, and 100 was never reached.
    // A case with an empty list fails on the check of the main process, before the first helper.
    const Case cases[] = {
        {"main restarted",
         [](Frozen& f) { f.facts.processes[100].startSeconds += 5; },
         "Editor restarted, so Tarnhalt did not pause it.",
         ActionOutcome::Kind::restarted,
         {}},
        {"helper refuses with EPERM",
         [](Frozen& f) { f.signaller.refuse[102] = EPERM; },
         "The system refused to pause Editor. Tarnhalt does not ask for administrator access.",
         ActionOutcome::Kind::signalFailed,
         {{101, SIGSTOP}, {102, SIGSTOP}, {101, SIGCONT}}},
        {"helper refuses otherwise",
         [](Frozen& f) { f.signaller.refuse[101] = EINVAL; },
         "Editor could not be paused.",
         ActionOutcome::Kind::signalFailed,
         {{101, SIGSTOP}}},
        {"main ended",
         [](Frozen& f) { f.facts.processes.remove(100); },
         "Editor ended before it could be paused.",
         ActionOutcome::Kind::exited,
         {}},
        {"main path unreadable",
         [](Frozen& f) { f.facts.paths.remove(100); },
         "Editor could not be verified, so it was not paused.",
         ActionOutcome::Kind::unverified,
         {}},
        // A main process that fails only when it is signalled comes after its
        // helpers were stopped: they are continued again.
        {"main refuses with EPERM",
         [](Frozen& f) { f.signaller.refuse[100] = EPERM; },
         "The system refused to pause Editor. Tarnhalt does not ask for administrator access.",
         ActionOutcome::Kind::signalFailed,
         {{101, SIGSTOP}, {102, SIGSTOP}, {100, SIGSTOP}, {101, SIGCONT}, {102, SIGCONT}}},
        {"main now root's",
         [](Frozen& f) { f.facts.processes[100].uid = 0; },
         "Tarnhalt only pauses applications running as you.",
         ActionOutcome::Kind::denied,
         {}},
    };
    for (const Case& c : cases) {
        // Refusals and removed processes stay in the fakes, so each case needs a fixture of its
        // own.
        Frozen f;
        // The row was sampled before this change and still shows the old state. The freeze can
        // only find the failure by reading the process facts again.
        c.between(f);
        // The spy must be connected before the request, because the end is signalled while
        // requestFreeze runs; no event loop turns before the count is checked.
        QSignalSpy ended(f.model.get(), &MonitorModel::freezeEnded);
        f.model->requestFreeze(f.app(100));
        EXPECT_EQ(f.model->notice(), c.notice) << c.what;
        ASSERT_EQ(ended.size(), 1) << c.what;
        // The second argument of the signal is the outcome. Its sentence must equal the notice, so
        // a listener to the signal and a reader of the notice are told the same.
        EXPECT_EQ(ended.at(0).at(1).value<ActionOutcome>(), (ActionOutcome{c.kind, c.notice})) << c.what;
        EXPECT_EQ(f.signaller.sent, c.signals) << c.what;
        // Only the helpers are checked, as no case gets a stop delivered to the main process.
        EXPECT_FALSE(f.stopped(101) || f.stopped(102)) << c.what;
        EXPECT_TRUE(f.model->records().empty()) << c.what;
        EXPECT_FALSE(f.app(100).isFrozen) << c.what;
        EXPECT_TRUE(f.model->busyPIDs().isEmpty()) << c.what;
        // Recorded before the stops, the record is gone again.
        EXPECT_TRUE(readLedger(f.ledger).records.empty()) << c.what;
    }
}

// A lost main process fails the freeze, but a lost helper does not. With 101 gone and 102 now a
// different process outside the application, 100 alone is stopped, the record has no helpers and
// no notice appears.
TEST(FreezeResume, VanishedOrReplacedHelpersAreLeftOut)
{
    Frozen f;
    f.facts.processes.remove(101);             // quit since the sample
    f.facts.processes[102].startSeconds += 1;  // pid reused by another program's process
    // The new parent matters as much as the new start time: a new process still below 100 would
    // count as a helper and be stopped too.
    f.facts.processes[102].ppid = 1;
    f.model->requestFreeze(f.app(100));
    ASSERT_EQ(f.model->records().size(), 1u);
    EXPECT_TRUE(f.model->records()[0].helpers.empty());
    EXPECT_EQ(f.signaller.sent, (std::vector<std::pair<std::int32_t, int>>{{100, SIGSTOP}}));
    EXPECT_FALSE(f.model->notice());
}

TEST(FreezeResume, RefusalsBeforeAnySignal)
{
    {
        Frozen f;
        ApplicationSnapshot unverifiable = f.app(100);
        unverifiable.main.reset();
        // Calls freeze directly with an edited copy, since the fixture's own row does have a main
        // process identity.
        f.model->freeze(unverifiable);
        EXPECT_EQ(f.model->notice(), "Editor could not be verified, so it was not paused.");
        EXPECT_TRUE(f.signaller.sent.empty());
    }
    {
        Frozen f;
        f.model->markPersistenceUnavailable();
        f.model->requestFreeze(f.app(100));
        EXPECT_EQ(f.model->notice(), kPausingOff);
        // Both ways in must refuse, as freeze can be called without going through requestFreeze.
        f.model->freeze(f.app(100));
        EXPECT_EQ(f.model->notice(), kPausingOff);
        EXPECT_TRUE(f.signaller.sent.empty());
    }
    {
        // A denied or busy row is ignored.
        ModelFixture f;
        f.addApp("Editor", 100);
        // The identifier has to change before the sample, because the denial is already part of
        // the sampled row. That is why this block builds on the plain fixture and not on Frozen,
        // which samples in its constructor.
        f.workspace.apps[0].bundleID = "org.tarnhalt.Tarnhalt";
        f.make();
        f.sample();
        EXPECT_EQ(f.app(100).denial, FreezeDenial::thisApp);
        f.model->requestFreeze(f.app(100));
        EXPECT_TRUE(f.signaller.sent.empty());
        // Unlike the two refusals above, a request on a denied row stays silent.
        EXPECT_FALSE(f.model->notice());
    }
}

TEST(FreezeResume, UnwritableLedgerUndoesTheFreeze)
{
    LogCapture log;
    Frozen f;
    // A plain file in the folder's place makes the save fail for root too, so this test needs no
    // skip, unlike the one that relies on folder permissions.
    f.dir.write("support", "a file where the folder should be");
    f.model->requestFreeze(f.app(100));
    EXPECT_EQ(f.model->notice(), "Editor was not left paused because the recovery record could not be saved.");
    EXPECT_TRUE(f.signaller.sent.empty());  // the record comes before any stop
    EXPECT_TRUE(f.model->records().empty());
    // A save that fails before any stop leaves nothing paused, so pausing stays on and the retry
    // below can succeed. A failed save after a resume is treated differently: it turns pausing
    // off.
    EXPECT_FALSE(f.model->persistenceBroken());
    ASSERT_FALSE(LogCapture::lines().isEmpty());
    EXPECT_TRUE(LogCapture::lines().last().startsWith("Pause record failed: "))
        << LogCapture::lines().last().toStdString();

    // Once the folder can be made, a freeze succeeds.
    QFile::remove(f.dir.file("support"));
    f.model->requestFreeze(f.app(100));
    EXPECT_EQ(f.model->records().size(), 1u);
}

TEST(FreezeResume, FirstFreezeIsConfirmedOnTheCurrentSnapshot)
{
    Frozen f;
    // Without the acknowledgement a request only parks the snapshot in pendingFreeze and sends no
    // signal.
    f.settings.setAcknowledgedFreezeWarning(false);
    const ApplicationSnapshot shown = f.app(100);
    f.model->requestFreeze(shown);
    EXPECT_EQ(f.model->pendingFreeze(), shown);
    EXPECT_TRUE(f.signaller.sent.empty());

    // A new helper appears before the user confirms.
    f.facts.add(103, 100, "/opt/Editor/helper", static_cast<std::uint32_t>(::getuid()));
    f.sample();
    f.model->confirmFreeze();
    EXPECT_FALSE(f.model->pendingFreeze());
    EXPECT_TRUE(f.settings.acknowledgedFreezeWarning());
    ASSERT_EQ(f.model->records().size(), 1u);
    // Helpers 101, 102 and 103 are recorded, whereas the parked snapshot knew only the first two.
    EXPECT_EQ(f.model->records()[0].helpers.size(), 3u);

    // Cancelling clears; confirming after the application quit uses the
    // pending snapshot and reports the main process's end.
    Frozen g;
    // Confirming stored the acknowledgement in the first fixture's settings, so a second fixture
    // is used and its setting cleared.
    g.settings.setAcknowledgedFreezeWarning(false);
    g.model->requestFreeze(g.app(100));
    g.model->cancelFreeze();
    EXPECT_FALSE(g.model->pendingFreeze());
    g.model->requestFreeze(g.app(100));
    for (std::int32_t pid : {100, 101, 102})
        g.facts.processes.remove(pid);
    // The workspace entry has to go along with the processes, so that the sample leaves no current
    // row for the confirmation to use.
    g.workspace.apps.clear();
    g.sample();
    g.model->confirmFreeze();
    EXPECT_EQ(g.model->notice(), "Editor ended before it could be paused.");
    EXPECT_TRUE(g.model->records().empty());
}

TEST(FreezeResume, ResumeThatLeavesAHelperStoppedKeepsTheRecord)
{
    Frozen f;
    f.model->requestFreeze(f.app(100));
    ASSERT_EQ(f.model->records().size(), 1u);
    // Set only after the freeze, so that the stop of 102 went through and just its continue is
    // refused.
    f.signaller.refuse[102] = EPERM;
    f.model->resume(f.app(100));
    EXPECT_EQ(f.model->notice(), "Editor could not be resumed. Tarnhalt will try again when it quits.");
    EXPECT_EQ(f.model->records().size(), 1u);
    EXPECT_EQ(readLedger(f.ledger).records, f.model->records());
    EXPECT_FALSE(f.stopped(100));
    EXPECT_TRUE(f.stopped(102));

    // The main process runs again, but a helper is still stopped: the record
    // stays for the retry at quit.
    f.sample();
    // The row follows the main process, while the record lasts as long as something it names is
    // still stopped. The two may therefore disagree, as they do here.
    EXPECT_FALSE(f.app(100).isFrozen);
    EXPECT_EQ(f.model->records().size(), 1u);

    // The refusal must be lifted first, or the retry made by shutdown would fail in the same way.
    f.signaller.refuse.clear();
    f.model->shutdown();
    EXPECT_FALSE(f.stopped(102));
    EXPECT_TRUE(f.model->records().empty());
    EXPECT_TRUE(readLedger(f.ledger).records.empty());
}

TEST(FreezeResume, ProtectAndUnprotectChangeTheRowAtOnce)
{
    Frozen f;
    f.model->protect(f.app(100));
    // No sample runs between protect and this check, so the model has to change the row itself.
    EXPECT_EQ(f.app(100).denial, FreezeDenial::userProtected);
    EXPECT_EQ(f.settings.protectedApps(), (QList<ProtectedApp>{{"org.example.Editor", "Editor"}}));
    f.model->requestFreeze(f.app(100));
    EXPECT_TRUE(f.signaller.sent.empty());
    f.model->unprotect("org.example.Editor");
    EXPECT_FALSE(f.app(100).denial);

    ApplicationSnapshot noBundle = f.app(100);
    noBundle.bundleID.reset();
    // Protection is stored by bundle identifier. Without one there is nothing to store, and the
    // list stays empty as unprotect left it.
    f.model->protect(noBundle);
    EXPECT_TRUE(f.settings.protectedApps().isEmpty());
}

TEST(FreezeResume, FreezingAgainReplacesARecordOfTheSamePid)
{
    Frozen f;
    f.model->requestFreeze(f.app(100));
    // Resumed by someone else; the record is stale until the next sample.
    for (std::int32_t pid : {100, 101, 102})
        f.facts.processes[pid].status = kStatusSleeping;
    ApplicationSnapshot again = f.app(100);
    // No sample has run since the processes were continued, so the row still says frozen. The copy
    // is edited to get a second freeze of the same pid.
    again.isFrozen = false;
    f.model->freeze(again);
    // The new record takes the place of the old one. Two records for pid 100 would make a later
    // resume or recovery handle it twice.
    EXPECT_EQ(f.model->records().size(), 1u);
    EXPECT_EQ(readLedger(f.ledger).records.size(), 1u);
}

TEST(FreezeResume, AResumeWhoseLedgerCannotBeRewrittenTurnsPausingOff)
{
    if (::getuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    LogCapture log;
    Frozen f;
    f.model->requestFreeze(f.app(100));
    ASSERT_EQ(f.model->records().size(), 1u);
    const QByteArray support = QFile::encodeName(f.dir.file("support"));
    // The first freeze created this folder, so the permissions can only be taken away now. Mode
    // 0500 still allows reading the ledger but not creating or replacing files beside it.
    ASSERT_EQ(::chmod(support.constData(), 0500), 0);
    f.model->resume(f.app(100));
    ::chmod(support.constData(), 0700);
    EXPECT_FALSE(f.stopped(100) || f.stopped(101) || f.stopped(102));
    // The processes were continued before the save failed, so the model drops the record although
    // the file could not be brought in line.
    EXPECT_TRUE(f.model->records().empty());
    EXPECT_FALSE(f.app(100).isFrozen);
    EXPECT_TRUE(f.model->persistenceBroken());
    EXPECT_EQ(f.model->notice(), "Tarnhalt could not save its pause records.");
    EXPECT_TRUE(LogCapture::lines().last().startsWith("Save failed: "));
    // The folder is writable again by now, yet the request is still refused: once broken,
    // persistence stays off for this model.
    f.model->requestFreeze(f.app(100));
    EXPECT_EQ(f.model->notice(), kPausingOff);
}

// A freeze stops what the application is when it stops: whatever its
// processes start meanwhile is stopped too, until a look finds nothing new;
// an application that never settles is not left paused in part.
TEST(FreezeResume, ProcessesStartedDuringTheFreezeAreStoppedOrTheFreezeIsUndone)
{
    struct Case {
        const char* what;
        int forks;  // children started, one by each process at its stop; -1: endlessly
        std::optional<QString> notice;
    };
    const Case cases[] = {
        {"a few children started while stopping", 5, std::nullopt},
        {"more started than any number of rounds stops", -1,
         "Editor kept starting new processes, so Tarnhalt did not pause it."},
    };
    for (const Case& c : cases) {
        Frozen f;
        std::int32_t next = 500;
        f.signaller.onDelivered = [&](std::int32_t pid, int signal) {
            // Continues must be passed over, or undoing an endless case would itself start new
            // children. With 5 forks the first three stops add 500 to 502 and the next two add 503
            // and 504; then next is 505 and no more are started.
            if (signal != SIGSTOP || (c.forks >= 0 && next >= 500 + c.forks))
                return;
            f.facts.add(next++, pid, "/opt/Editor/helper", static_cast<std::uint32_t>(::getuid())).comm = "helper";
        };
        f.model->requestFreeze(f.app(100));
        EXPECT_EQ(f.model->notice(), c.notice) << c.what;
        // Collects the two original helpers, the main process and whatever was started, so that
        // the checks below also cover children from the last round.
        std::vector<std::int32_t> all{100, 101, 102};
        for (std::int32_t pid = 500; pid < next; ++pid)
            all.push_back(pid);
        if (!c.notice) {
            ASSERT_EQ(f.model->records().size(), 1u) << c.what;
            // The 2 sampled helpers and the 5 started ones make 7.
            EXPECT_EQ(f.model->records()[0].helpers.size(), 2u + static_cast<size_t>(c.forks)) << c.what;
            EXPECT_EQ(readLedger(f.ledger).records, f.model->records()) << c.what;
            for (std::int32_t pid : all)
                EXPECT_TRUE(f.stopped(pid)) << c.what << " " << pid;
        } else {
            EXPECT_TRUE(f.model->records().empty()) << c.what;
            EXPECT_FALSE(f.app(100).isFrozen) << c.what;
            for (std::int32_t pid : all)
                EXPECT_FALSE(f.stopped(pid)) << c.what << " " << pid;
        }
    }
}

// Every process is in the ledger before its stop, and the model takes the
// record only once the freeze is done.
TEST(FreezeResume, EachProcessIsRecordedBeforeItIsStopped)
{
    Frozen f;
    std::vector<std::int32_t> unrecorded;
    f.signaller.onDelivered = [&](std::int32_t pid, int signal) {
        if (signal != SIGSTOP)
            return;
        const LedgerContents now = readLedger(f.ledger);
        const bool named = std::ranges::any_of(now.records, [pid](const FreezeRecord& r) {
            return r.main.pid == pid || std::ranges::any_of(r.helpers, [pid](const auto& h) { return h.pid == pid; });
        });
        // Notes a pid for either breach: it was stopped before the ledger named it, or the model
        // took the record before the freeze was done.
        if (!named || !f.model->records().empty())
            unrecorded.push_back(pid);
    };
    f.model->requestFreeze(f.app(100));
    // Without this, the empty list below would also pass if no stop had been delivered at all.
    EXPECT_TRUE(f.stopped(100) && f.stopped(101) && f.stopped(102));
    EXPECT_TRUE(unrecorded.empty());
    EXPECT_EQ(readLedger(f.ledger).records, f.model->records());
}

// While the kernel freezes a scope, its record is in the ledger and not yet
// among the model's records: whatever else writes the ledger meanwhile (a
// freeze, a resume, a sample that drops a record) keeps it, so that a crash
// then still leaves the scope to be thawed at the next launch. Quitting
// thaws it.
TEST(FreezeResume, AScopeStillFreezingKeepsItsRecordThroughOtherWrites)
{
    ModelFixture f;
    f.addApp("Editor", 200);
    f.addApp("Mail", 300, {301});
    f.scopes.scopes.insert(200, ApplicationScope{ScopeIdentity{"/app.slice/app-editor.scope", 7}, {200}});
    // Keeps the scope's freeze from completing, which holds the model in the in-between state for
    // the rest of the test.
    f.scopes.settles = false;
    f.make();
    f.sample();
    auto ledgerMains = [&] {
        QList<std::int32_t> mains;
        for (const FreezeRecord& r : readLedger(f.ledger).records)
            mains.append(r.main.pid);
        // Sorted because the checks are about which records survive, not about their order in the
        // file.
        std::ranges::sort(mains);
        return mains;
    };

    // No outcome comes back because the freeze is still under way; the busy pid and the ledger are
    // the only traces of it.
    EXPECT_FALSE(f.model->freeze(f.app(200)));
    ASSERT_TRUE(f.model->busyPIDs().contains(200));
    EXPECT_EQ(ledgerMains(), QList<std::int32_t>{200});

    // Mail has no scope, so it is paused by signals and finishes within the call. Its write must
    // add 300 without losing 200, which the model does not list yet.
    const std::optional<ActionOutcome> mail = f.model->freeze(f.app(300));
    ASSERT_TRUE(mail && mail->kind == ActionOutcome::Kind::done) << mail->sentence.toStdString();
    EXPECT_EQ(ledgerMains(), (QList<std::int32_t>{200, 300}));
    f.model->resume(f.app(300));
    EXPECT_EQ(ledgerMains(), QList<std::int32_t>{200});
    // Editor must still be pending here, otherwise the shutdown below would not be tested against
    // an unfinished freeze.
    ASSERT_TRUE(f.model->busyPIDs().contains(200));

    f.model->shutdown();
    // The last write has to be a thaw, marked by false, of the very same scope: path and number 7
    // both have to match.
    EXPECT_EQ(f.scopes.writes.back(), std::pair(ScopeIdentity{"/app.slice/app-editor.scope", 7}, false));
    EXPECT_TRUE(readLedger(f.ledger).records.empty());
}
