// The command line against the real program: a running copy in the
// background on a bus of the test's own, and a real application it lists.
#include "control/ControlTesting.h"

#include "control/ControlInterface.h"

#include <QDBusMessage>
#include <QDBusPendingCall>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

const QString kEditor = QStringLiteral("org.example.Editor");

struct ControlCommandTest : ::testing::Test {
    RealSession session{QStringLiteral(TARNHALT_TEST_BUS_CONFIG)};
    std::vector<pid_t> editor;

    void SetUp() override
    {
        if (!session.bus().isUp())
            GTEST_SKIP() << "dbus-daemon is not installed";
        editor = session.startEditor();
        ASSERT_TRUE(session.start());
    }
};

}  // namespace

TEST_F(ControlCommandTest, FreezesAndResumesARealApplicationByBundleIDAndByPID)
{
    CommandResult r = session.run({"--freeze", kEditor});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Froze Editor.");
    EXPECT_TRUE(allStopped(editor));

    r = session.run({"--resume", kEditor});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Resumed Editor.");
    EXPECT_TRUE(noneStopped(editor));

    r = session.run({"--freeze", QString::number(editor.front())});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(allStopped(editor));
    // Asked again, it is already done.
    r = session.run({"--freeze", kEditor});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Editor is already frozen.");

    r = session.run({"--resume-all"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Resumed Editor.");
    EXPECT_TRUE(noneStopped(editor));
    r = session.run({"--resume-all"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Nothing is frozen.");
}

TEST_F(ControlCommandTest, ToggleTwiceReturnsTheApplicationToRunning)
{
    CommandResult r = session.run({"--toggle", kEditor});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Froze Editor.");
    EXPECT_TRUE(allStopped(editor));

    r = session.run({"--toggle", kEditor});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Resumed Editor.");
    EXPECT_TRUE(noneStopped(editor));
}

// Refusals come back with the dashboard's sentence on standard error and
// status 1; without a running copy the status is 3. Nothing is signalled.
TEST_F(ControlCommandTest, RefusedAndUnknownIDsAndNoRunningCopy)
{
    const QString self = QStringLiteral("Tarnhalt does not pause itself.");
    const QString tooLong = QStringLiteral("That ID is too long: Tarnhalt takes IDs of up to 4,096 bytes.");
    const QString unknown = QStringLiteral(
        "Tarnhalt lists no application with the bundle ID or pid %1. To see the IDs, run tarnhalt --list.");
    const struct {
        QStringList args;
        QString err;
    } cases[] = {
        {{"--freeze", "org.tarnhalt.Tarnhalt"}, self},
        {{"--freeze", QString::number(session.programPID())}, self},
        {{"--toggle", "org.tarnhalt.Tarnhalt"}, self},
        {{"--freeze", "org.example.Missing"}, unknown.arg("org.example.Missing")},
        {{"--resume", "org.example.Missing"}, unknown.arg("org.example.Missing")},
        {{"--toggle", "org.example.Missing"}, unknown.arg("org.example.Missing")},
        {{"--freeze", "1"}, unknown.arg("1")},
        // The longest ID taken is looked for; a longer one is refused unread.
        {{"--freeze", QString(4096, u'a')}, unknown.arg(QString(4096, u'a'))},
        {{"--resume", QString(4097, u'a')}, tooLong},
        {{"--freeze", QString(2049, u'\u00e9')}, tooLong},
    };
    for (const auto& c : cases) {
        const CommandResult r = session.run(c.args);
        EXPECT_EQ(r.status, 1) << c.args.join(u' ').toStdString();
        EXPECT_EQ(r.err, c.err) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_TRUE(noneStopped(editor));
    EXPECT_FALSE(isStopped(session.programPID()));

    session.quit();
    for (const QStringList& args :
         {QStringList{"--freeze", kEditor}, QStringList{"--toggle", kEditor}, QStringList{"--resume-all"}}) {
        const CommandResult r = session.run(args);
        EXPECT_EQ(r.status, 3) << args.join(u' ').toStdString();
        EXPECT_EQ(r.err, "Tarnhalt is not running.");
    }
    EXPECT_TRUE(noneStopped(editor));
}

// A flood of calls, half with IDs of a megabyte, all sent at once: each is
// answered, done or Failed, none taken for another user's; the interface
// still answers afterwards, and the program quits on the signal. The calls
// come from four callers: the bus itself lets no one caller wait for more
// than 128 replies.
TEST_F(ControlCommandTest, AFloodOfCallsIsAnsweredAndLeavesTheInterfaceWorking)
{
    std::vector<QDBusConnection> callers;
    for (int i = 0; i < 4; ++i)
        callers.push_back(session.bus().connect(QStringLiteral("flood%1").arg(i)));
    const QString huge(1 << 20, u'x');
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < 200; ++i) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(kServiceName, kObjectPath, kControlInterface, QStringLiteral("Freeze"));
        m << (i % 2 ? huge : kEditor);
        calls.push_back(callers[static_cast<size_t>(i % 4)].asyncCall(m, 60000));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(calls.begin(), calls.end(), [](const auto& c) { return c.isFinished(); }); }, 70000));
    int done = 0;
    int failed = 0;
    for (const QDBusPendingCall& c : calls) {
        const QDBusMessage reply = c.reply();
        if (reply.type() == QDBusMessage::ReplyMessage)
            ++done;
        else if (reply.errorName() == controlErrorName(ControlFailure::failed))
            ++failed;
        else
            ADD_FAILURE() << reply.errorName().toStdString() << ": " << reply.errorMessage().left(200).toStdString();
    }
    EXPECT_GE(done, 1);
    EXPECT_GE(failed, 100);
    EXPECT_EQ(done + failed, 200);
    EXPECT_TRUE(allStopped(editor));

    const CommandResult r = session.run({"--resume", kEditor});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Resumed Editor.");
    EXPECT_TRUE(noneStopped(editor));
    EXPECT_TRUE(session.quit());
}
