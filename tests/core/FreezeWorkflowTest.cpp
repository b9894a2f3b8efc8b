#include "core/FreezeWorkflow.h"
#include "freeze/Ledger.h"
#include "support/ModelFixture.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// A folder that its owner cannot write while this lives. Root writes
// anyway, so tests that need it skip under root.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        ::chmod(path_.constData(), 0500);
    }
    ~ReadOnlyFolder() { ::chmod(path_.constData(), 0700); }

private:
    QByteArray path_;
};

struct Workflow {
    TempDir dir;
    QString ledger = dir.file("support/frozen.json");
    FakeProcessFacts facts;
    FakeSignaller signaller{facts};
    FakeScopeFreezer scopes;
    FreezeWorkflow workflow{facts, signaller, scopes, ledger};

    // A record of a stopped application with one helper.
    FreezeRecord stoppedApp(const QString& name, std::int32_t pid)
    {
        FreezeRecord r{"org.example." + name, name, {}, {}, now()};
        for (std::int32_t p : {pid, pid + 1}) {
            BasicProcess& b = facts.add(p, p == pid ? 1 : pid, "/opt/" + name + "/bin", 1000);
            b.status = kStatusStopped;
            const ProcessIdentity id{p, b.startSeconds, b.startMicroseconds, "/opt/" + name + "/bin"};
            if (p == pid)
                r.main = id;
            else
                r.helpers.push_back(id);
        }
        return r;
    }

    QByteArray ledgerText() const
    {
        QFile f(ledger);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A fake application "/opt/<name>": its main process at `pid` with
// `helpers` helpers below it, and the snapshot a sample would give of it.
ApplicationSnapshot fakeApplication(FakeProcessFacts& facts, const QString& name, std::int32_t pid, int helpers)
{
    const QString bundle = "/opt/" + name;
    const BasicProcess main = facts.add(pid, 1, bundle + "/app");
    for (int i = 1; i <= helpers; ++i)
        facts.add(pid + i, pid, bundle + "/helper");
    ApplicationSnapshot s;
    s.pid = pid;
    s.name = name;
    s.bundlePath = bundle;
    s.main = ProcessIdentity{pid, main.startSeconds, main.startMicroseconds, bundle + "/app"};
    return s;
}

}  // namespace

TEST(FreezeWorkflow, RecoveryThatCannotRewriteTheLedgerTurnsPausingOffForTheRun)
{
    if (::getuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    LogCapture log;
    Workflow w;
    const FreezeRecord left = w.stoppedApp("Editor", 100);
    ASSERT_FALSE(writeLedger({left}, w.ledger));
    const QByteArray before = w.ledgerText();
    ReadOnlyFolder readOnly(w.dir.file("support"));

    const WorkflowOutcome recovered = w.workflow.recover();
    EXPECT_EQ(w.signaller.signalsTo(100), std::vector<int>{SIGCONT});
    EXPECT_EQ(w.signaller.signalsTo(101), std::vector<int>{SIGCONT});
    EXPECT_EQ(recovered.records, std::optional(std::vector<FreezeRecord>{}));
    EXPECT_TRUE(recovered.pausingOff);
    EXPECT_EQ(recovered.notice, "Tarnhalt resumed what a previous run left paused, but could not save its recovery "
                                "records, so pausing is turned off.");
    ASSERT_FALSE(LogCapture::lines().isEmpty());
    EXPECT_TRUE(LogCapture::lines().last().startsWith("Ledger unreadable: "));
    EXPECT_TRUE(w.workflow.ledgerUnreadable());

    // From now on the ledger is not written, also once it could be.
    ::chmod(QFile::encodeName(w.dir.file("support")).constData(), 0700);
    EXPECT_EQ(w.workflow.persist({}), WorkflowOutcome{});
    EXPECT_EQ(w.workflow.resumeAtQuit({}).records, std::optional(std::vector<FreezeRecord>{}));
    EXPECT_EQ(w.ledgerText(), before);
}

TEST(FreezeWorkflow, AResumeWhoseLedgerCannotBeRewrittenSaysSoAndTurnsPausingOff)
{
    if (::getuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    LogCapture log;
    Workflow w;
    const FreezeRecord editor = w.stoppedApp("Editor", 100);
    const FreezeRecord viewer = w.stoppedApp("Viewer", 200);
    ASSERT_FALSE(writeLedger({editor, viewer}, w.ledger));
    ReadOnlyFolder readOnly(w.dir.file("support"));

    ApplicationSnapshot s;
    s.pid = 100;
    s.name = "Editor";
    const WorkflowOutcome resumed = w.workflow.resume(s, editor, {editor, viewer});
    EXPECT_EQ(w.signaller.signalsTo(100), std::vector<int>{SIGCONT});
    EXPECT_EQ(resumed.records, std::optional(std::vector<FreezeRecord>{viewer}));
    EXPECT_EQ(resumed.row, (WorkflowOutcome::Row{100, std::nullopt}));
    EXPECT_TRUE(resumed.pausingOff);
    EXPECT_EQ(resumed.notice, "Tarnhalt could not save its pause records.");
    ASSERT_FALSE(LogCapture::lines().isEmpty());
    EXPECT_TRUE(LogCapture::lines().last().startsWith("Save failed: "));
    // What the ledger still holds is recovered at the next launch.
    EXPECT_EQ(readLedger(w.ledger).records, (std::vector<FreezeRecord>{editor, viewer}));
}

// An application larger than the walk's bound is never paused in part:
// neither one found larger at the start, nor one that grows past it while
// it is being stopped.
TEST(FreezeWorkflow, AnApplicationPastTheBoundIsNotPausedInPart)
{
    struct Case {
        const char* what;
        int helpers;
        bool forksOnStop;
        std::vector<std::pair<std::int32_t, int>> sent;
    };
    const Case cases[] = {
        {"larger than the bound at the start", 4, false, {}},
        {"grows past it while being stopped",
         3,
         true,
         {{101, SIGSTOP},
          {102, SIGSTOP},
          {103, SIGSTOP},
          {100, SIGSTOP},
          {100, SIGCONT},
          {101, SIGCONT},
          {102, SIGCONT},
          {103, SIGCONT}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        FakeProcessFacts facts;
        FakeSignaller signaller{facts};
        const FakeScopeFreezer scopes;
        const FreezeWorkflow workflow{facts, signaller, scopes, dir.file("frozen.json"), StopLimits{WalkBound{4, 64}}};
        const ApplicationSnapshot s = fakeApplication(facts, "Big", 100, c.helpers);
        if (c.forksOnStop)
            signaller.onDelivered = [&](std::int32_t pid, int signal) {
                if (signal == SIGSTOP && pid == 101)
                    facts.add(200, 101, "/opt/Big/helper");
            };

        const WorkflowOutcome outcome = workflow.freeze(s, {}, FreezePolicy{{}, 1000});
        EXPECT_EQ(outcome.notice, "Big has more processes than Tarnhalt can pause safely, so it was not paused.")
            << c.what;
        EXPECT_FALSE(outcome.records) << c.what;
        EXPECT_EQ(signaller.sent, c.sent) << c.what;
        EXPECT_TRUE(readLedger(dir.file("frozen.json")).records.empty()) << c.what;
    }
}

// A stopped process that does not come to rest in time could still start
// others unseen: the freeze is undone rather than reported whole.
TEST(FreezeWorkflow, AProcessThatNeverComesToRestUndoesTheFreeze)
{
    TempDir dir;
    FakeProcessFacts facts;
    FakeSignaller signaller{facts};
    const FakeScopeFreezer scopes;
    const FreezeWorkflow workflow{facts, signaller, scopes, dir.file("frozen.json"),
                                  StopLimits{kSafetyBound, 8, std::chrono::milliseconds(20)}};
    const ApplicationSnapshot s = fakeApplication(facts, "Slow", 100, 1);
    facts.neverAtRest.insert(101);

    const WorkflowOutcome outcome = workflow.freeze(s, {}, FreezePolicy{{}, 1000});
    EXPECT_EQ(outcome.notice, "Slow could not be paused.");
    EXPECT_FALSE(outcome.records);
    EXPECT_EQ(signaller.signalsTo(100), (std::vector<int>{SIGSTOP, SIGCONT}));
    EXPECT_EQ(signaller.signalsTo(101), (std::vector<int>{SIGSTOP, SIGCONT}));
    EXPECT_TRUE(readLedger(dir.file("frozen.json")).records.empty());
}

// A scope is thawed whole once its main process is gone, but only one
// recorded in this boot: an inode from another boot names another cgroup.
TEST(FreezeWorkflow, AGivenUpScopeIsThawedOnlyWhenRecordedInThisBoot)
{
    Workflow w;
    FreezeRecord here = w.stoppedApp("Browser", 100);
    here.bootID = *w.facts.boot;
    here.scope = ScopeIdentity{"/app.slice/app-browser-1.scope", 11};
    FreezeRecord earlier = here;
    earlier.bootID = "earlier-boot";
    earlier.scope = ScopeIdentity{"/app.slice/app-browser-2.scope", 12};
    FreezeRecord unknown = earlier;
    unknown.bootID.clear();
    w.workflow.continueHelpers({here, earlier, unknown});
    using Write = std::pair<ScopeIdentity, bool>;
    EXPECT_EQ(w.scopes.writes, std::vector<Write>{Write(*here.scope, false)});
    EXPECT_TRUE(w.facts.processes[101].isStopped());  // the scope's helpers are never signalled
}
