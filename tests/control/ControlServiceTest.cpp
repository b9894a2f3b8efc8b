// The control interface of the real shell over fake processes, called on a
// bus of the test's own: what each call does to the model, the errors it
// answers with, and the command line talking to it.
#include "app/ShellFixture.h"
#include "control/ControlTesting.h"

#include "app/SingleInstance.h"
#include "app/WindowPresenter.h"
#include "control/ControlInterface.h"
#include "core/UserSentences.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// Counts the Changed signals the bus delivers.
class ChangedCounter : public QObject {
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void changed() { ++count; }
};

struct ControlServiceTest : ::testing::Test {
    TestBus bus{QStringLiteral(TARNHALT_TEST_BUS_CONFIG)};
    ShellFixture f;
    QDBusConnection caller{QString()};

    void SetUp() override
    {
        if (!bus.isUp())
            GTEST_SKIP() << "dbus-daemon is not installed";
        f.background = true;
        f.sessionBus = [this] { return bus.connect("shell"); };
        f.addApp("Editor", 200);
    }

    // Every pass waits in its memory reading until `*hold` is false again;
    // shared with the pass, which may outlive the test's own frame.
    std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
    void holdPasses()
    {
        *hold = true;
        f.memory.during = [hold = hold] {
            while (*hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    void TearDown() override { *hold = false; }

    AppShell& launch()
    {
        AppShell& shell = f.make();
        EXPECT_TRUE(shell.launch());
        caller = bus.connect("caller");
        return shell;
    }

    // One call, answered while the event loop runs: the shell lives here.
    QDBusMessage call(const QString& method, const QVariantList& args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kControlInterface, method);
        m.setArguments(args);
        QDBusPendingCall pending = caller.asyncCall(m, 10000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 15000));
        return pending.reply();
    }

    static QString text(const QDBusMessage& reply)
    {
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                          : reply.errorName() + ": " + reply.errorMessage();
    }

    // Another instance of Editor: the same bundle ID, another main pid.
    void addSecondEditor(std::int32_t pid, const QString& name = "Editor")
    {
        f.facts.add(pid, 1, "/opt/Editor/editor", static_cast<std::uint32_t>(::getuid())).comm = "editor";
        f.workspace.apps.push_back({pid, "org.example.Editor", name, "/opt/Editor", ActivationKind::regular, false});
    }
};

}  // namespace

// With no window open the model has sampled nothing; the call takes a
// sample first. The first-freeze confirmation is the dashboard's: an
// explicit command is not held for it, and the setting stays unanswered.
TEST_F(ControlServiceTest, AnswersAfterAFreshSampleAndSkipsTheConfirmation)
{
    AppShell& shell = launch();
    ASSERT_FALSE(shell.model().hasSampled());

    EXPECT_EQ(text(call("Freeze", {"org.example.Editor"})), "Froze Editor.");
    EXPECT_TRUE(f.stopped(200));
    ASSERT_EQ(shell.model().records().size(), 1u);
    EXPECT_FALSE(shell.model().pendingFreeze());
    EXPECT_FALSE(shell.model().settings().acknowledgedFreezeWarning());
    const QWidget* dashboard = shell.presenter().dashboardWindow();
    EXPECT_FALSE(dashboard && dashboard->isVisible());

    const QJsonObject listed = QJsonDocument::fromJson(text(call("List")).toUtf8()).object();
    bool frozen = false;
    for (const QJsonValue& app : listed.value("applications").toArray())
        frozen = frozen ||
                 (app.toObject().value("pid").toInt() == 200 && app.toObject().value("pausing").toString() == "frozen");
    EXPECT_TRUE(frozen) << text(call("List")).toStdString();

    EXPECT_EQ(text(call("Resume", {"200"})), "Resumed Editor.");
    EXPECT_FALSE(f.stopped(200));
    EXPECT_TRUE(shell.model().records().empty());
}

TEST_F(ControlServiceTest, ABundleIDNamesEveryInstanceAndResumeFindsUnlistedRecords)
{
    addSecondEditor(300);
    AppShell& shell = launch();
    EXPECT_EQ(text(call("Freeze", {"org.example.Editor"})), "Froze 2 applications: Editor, Editor.");
    EXPECT_TRUE(f.stopped(200));
    EXPECT_TRUE(f.stopped(300));
    EXPECT_EQ(text(call("Freeze", {"300"})), "Editor is already frozen.");

    // Its main process can no longer be read: the application is not listed,
    // and its record is still the way to resume it.
    f.workspace.apps.pop_back();
    EXPECT_EQ(text(call("Resume", {"300"})), "Resumed Editor.");
    EXPECT_FALSE(f.stopped(300));
    EXPECT_EQ(text(call("ResumeAll")), "Resumed Editor.");
    EXPECT_FALSE(f.stopped(200));
    EXPECT_TRUE(shell.model().records().empty());
    EXPECT_EQ(text(call("ResumeAll")), "Nothing is frozen.");
    EXPECT_EQ(text(call("Resume", {"org.example.Editor"})), "Editor is not frozen.");
}

// A pass under way when a call comes listed the applications before it: the
// call waits for a pass that began after it, and sees what started meanwhile.
TEST_F(ControlServiceTest, APassUnderWayWhenTheCallComesDoesNotAnswerIt)
{
    // Mail runs already, but the workspace lists it only once the pass is held.
    f.facts.add(300, 1, "/opt/Mail/mail", static_cast<std::uint32_t>(::getuid())).comm = "mail";
    holdPasses();
    AppShell& shell = launch();
    shell.model().sampleNow();
    f.workspace.apps.push_back({300, "org.example.Mail", "Mail", "/opt/Mail", ActivationKind::regular, false});

    QDBusMessage m = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kControlInterface, "Freeze");
    m.setArguments({"org.example.Mail"});
    QDBusPendingCall pending = caller.asyncCall(m, 20000);
    // Time for the call to reach the service while the pass is held; were it
    // late, a pass of its own would answer it.
    QTest::qWait(500);
    EXPECT_FALSE(pending.isFinished());
    *hold = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 20000));
    EXPECT_EQ(text(pending.reply()), "Froze Mail.");
    EXPECT_TRUE(f.stopped(300));
}

// While a pass is held, calls pile up: 64 wait for it, the rest are
// answered Failed at once, and the 64 are answered once it ends.
TEST_F(ControlServiceTest, AtMostSixtyFourCallsWaitAndTheRestFailAtOnce)
{
    holdPasses();
    AppShell& shell = launch();
    shell.model().sampleNow();

    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 100; ++i)
        calls.push_back(caller.asyncCall(
            QDBusMessage::createMethodCall(kServiceName, kObjectPath, kControlInterface, "ResumeAll")));
    const auto finished = [&] {
        return std::count_if(calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished() >= 36; }, 20000));
    *hold = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished() == 100; }, 20000));
    int busy = 0;
    for (const QDBusPendingCall& c : calls) {
        const QString answer = text(c.reply());
        if (answer == controlErrorName(ControlFailure::failed) +
                          ": Tarnhalt has too many requests waiting. Try again in a "
                          "moment.")
            ++busy;
        else
            EXPECT_EQ(answer, "Nothing is frozen.");
    }
    EXPECT_EQ(busy, 36);
    EXPECT_EQ(text(call("ResumeAll")), "Nothing is frozen.");
}

// Each refusal is a D-Bus error of its own with the sentence the dashboard
// shows, and nothing is left stopped.
TEST_F(ControlServiceTest, RefusalsAreErrorsWithTheDashboardsSentences)
{
    const auto nothing = [](ShellFixture&) {};
    const struct {
        const char* name;
        std::function<void(ShellFixture&)> setUp;  // before the launch
        QString id;
        ControlFailure failure;
        QString sentence;
    } cases[] = {
        {"protected", nothing, "org.example.Editor", ControlFailure::denied, "You protected this application."},
        {"another user's", nothing, "400", ControlFailure::denied, "Tarnhalt only pauses applications running as you."},
        {"unknown", nothing, "org.example.Missing", ControlFailure::notFound,
         "Tarnhalt lists no application with the bundle ID or pid org.example.Missing. To see the IDs, run "
         "tarnhalt --list."},
        {"system refuses", [](ShellFixture& f) { f.signaller.refuse.insert(200, EPERM); }, "200",
         ControlFailure::failed, "The system refused to pause Editor. Tarnhalt does not ask for administrator access."},
        {"no lock", [](ShellFixture& f) { f.lock = InstanceLockOutcome::unavailable; }, "200",
         ControlFailure::pausingOff, sentences::pausingOff()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture each;
        each.background = true;
        each.sessionBus = [this] { return bus.connect("shell"); };
        each.addApp("Editor", 200);
        each.facts.add(400, 1, "/opt/Other/other", 0).comm = "other";
        each.workspace.apps.push_back(
            {400, "org.example.Other", "Other", "/opt/Other", ActivationKind::regular, false});
        c.setUp(each);
        AppShell& shell = each.make();
        ASSERT_TRUE(shell.launch());
        shell.model().settings().addProtectedApp("org.example.Editor", "Editor");
        if (QLatin1String(c.name) != QLatin1String("protected"))
            shell.model().settings().removeProtectedApp("org.example.Editor");
        caller = bus.connect("caller");

        const QDBusMessage reply = call("Freeze", {c.id});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), controlErrorName(c.failure));
        EXPECT_EQ(reply.errorMessage(), c.sentence);
        EXPECT_FALSE(each.stopped(200));
        EXPECT_FALSE(each.stopped(400));
        EXPECT_TRUE(shell.model().records().empty());
        each.shell.reset();
        QDBusConnection::disconnectFromBus("shell");
        QDBusConnection::disconnectFromBus("caller");
    }
}

// An ID that names several applications can fail part-way. A freeze stops
// at the failure, a resume goes on past it; either way the error keeps its
// name and says what was done besides.
TEST_F(ControlServiceTest, APartFailureSaysWhatWasDone)
{
    // Another instance of Editor, named apart to tell them from each other.
    addSecondEditor(300, "Editor Two");
    AppShell& shell = launch();
    const QString refused = "The system refused to pause Editor Two. Tarnhalt does not ask for administrator access.";

    f.signaller.refuse.insert(300, EPERM);
    QDBusMessage reply = call("Freeze", {"org.example.Editor"});
    EXPECT_EQ(reply.errorName(), controlErrorName(ControlFailure::failed));
    EXPECT_EQ(reply.errorMessage(), refused + " Froze Editor (pid 200) before that.");
    EXPECT_TRUE(f.stopped(200));
    EXPECT_FALSE(f.stopped(300));
    ASSERT_EQ(shell.model().records().size(), 1u);

    f.signaller.refuse.remove(300);
    EXPECT_EQ(text(call("Freeze", {"300"})), "Froze Editor Two.");
    f.signaller.refuse.insert(200, EPERM);
    const QString notResumed = "Editor could not be resumed. Tarnhalt will try again when it quits.";
    for (const char* method : {"Resume", "ResumeAll"}) {
        SCOPED_TRACE(method);
        reply = call(method, QLatin1String(method) == QLatin1String("Resume") ? QVariantList{"org.example.Editor"}
                                                                              : QVariantList{});
        EXPECT_EQ(reply.errorName(), controlErrorName(ControlFailure::failed));
        EXPECT_EQ(reply.errorMessage(), notResumed + " Resumed Editor Two (pid 300).");
        EXPECT_TRUE(f.stopped(200));
        EXPECT_FALSE(f.stopped(300));
        ASSERT_EQ(shell.model().records().size(), 1u);
        EXPECT_EQ(text(call("Freeze", {"300"})), "Froze Editor Two.");
    }
    f.signaller.refuse.remove(200);
    EXPECT_EQ(text(call("ResumeAll")), "Resumed 2 applications: Editor, Editor Two.");
    EXPECT_FALSE(f.stopped(200));
}

// A freeze through the kernel's freezer ends after the call was taken: the
// answer waits for the scope to settle. A call for an application whose
// freeze is under way already waits for that one, and answers with how it
// ended: here a scope that never settles, thawed after two seconds.
TEST_F(ControlServiceTest, AScopeFreezeIsAnsweredOnceItHasEnded)
{
    f.scopes.scopes.insert(200, ApplicationScope{ScopeIdentity{"/app.slice/app-editor.scope", 7}, {200}});
    AppShell& shell = launch();
    EXPECT_EQ(text(call("Freeze", {"200"})), "Froze Editor.");
    ASSERT_EQ(shell.model().records().size(), 1u);
    EXPECT_TRUE(shell.model().records().front().scope);
    EXPECT_FALSE(f.stopped(200));  // thawed whole, never signalled
    EXPECT_EQ(text(call("Resume", {"200"})), "Resumed Editor.");

    f.scopes.settles = false;
    const std::vector<ApplicationSnapshot> listed = shell.model().applications();
    const auto editor = std::ranges::find(listed, 200, &ApplicationSnapshot::pid);
    ASSERT_NE(editor, listed.end());
    EXPECT_FALSE(shell.model().freeze(*editor));
    ASSERT_TRUE(shell.model().busyPIDs().contains(200));
    const QDBusMessage reply = call("Freeze", {"200"});
    EXPECT_EQ(reply.errorName(), controlErrorName(ControlFailure::failed));
    EXPECT_EQ(reply.errorMessage(), "Editor could not be paused.");
    EXPECT_TRUE(shell.model().records().empty());
    EXPECT_TRUE(shell.model().busyPIDs().isEmpty());
}

// Whatever applies a sample or changes the records: the timer, a window,
// the dashboard's buttons, the tray's Resume All.
TEST_F(ControlServiceTest, ChangedFollowsEachAppliedSampleAndRecordChange)
{
    AppShell& shell = launch();
    ChangedCounter counter;
    ASSERT_TRUE(caller.connect(kServiceName, kObjectPath, kControlInterface, "Changed", &counter, SLOT(changed())));
    f.sample();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.count == 1; }, 5000));
    shell.model().freeze(shell.model().applications().front());
    ASSERT_EQ(shell.model().records().size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.count == 2; }, 5000));
    shell.model().resumeAll();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.count == 3; }, 5000));
}

// The command line forwards to the running copy: the fake processes only
// that copy knows are what stops, and its window stays closed.
TEST_F(ControlServiceTest, TheCommandLineGoesThroughTheRunningCopyAndActivatesNothing)
{
    AppShell& shell = launch();
    QSignalSpy activated(shell.instance(), &SingleInstance::activated);
    const QProcessEnvironment env = programEnvironment(f.dir.file("client"), bus.address());

    CommandResult r = runTarnhalt({"--freeze", "org.example.Editor"}, env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Froze Editor.");
    EXPECT_TRUE(f.stopped(200));
    r = runTarnhalt({"--toggle", "200"}, env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Resumed Editor.");
    EXPECT_FALSE(f.stopped(200));
    r = runTarnhalt({"--list", "--json"}, env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();

    EXPECT_EQ(activated.count(), 0);
    const QWidget* dashboard = shell.presenter().dashboardWindow();
    EXPECT_FALSE(dashboard && dashboard->isVisible());
}

// An application that is frozen but no longer listed still has its record:
// a toggle resumes it by the record. An ID nothing names stays unknown.
TEST_F(ControlServiceTest, ToggleResumesARecordedApplicationThatIsNotListed)
{
    addSecondEditor(300);
    launch();
    EXPECT_EQ(text(call("Freeze", {"300"})), "Froze Editor.");
    f.workspace.apps.pop_back();
    const QProcessEnvironment env = programEnvironment(f.dir.file("client"), bus.address());

    CommandResult r = runTarnhalt({"--toggle", "300"}, env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Resumed Editor.");
    EXPECT_FALSE(f.stopped(300));
    r = runTarnhalt({"--toggle", "300"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Tarnhalt lists no application with the bundle ID or pid 300. To see the IDs, run tarnhalt --list.");
    EXPECT_FALSE(f.stopped(300));
    EXPECT_FALSE(f.stopped(200));
}

#include "ControlServiceTest.moc"
