// Only the user who runs Tarnhalt may control it. A session bus admits only
// its owner, so this test runs a bus that admits every user and calls the
// program, running as "nobody", from root: the bus lets the call through,
// and Tarnhalt's own check of the caller's uid must refuse it. Only a suite
// started as root can call from another uid; otherwise the test skips.
#include "control/ControlTesting.h"

#include "control/ControlInterface.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

constexpr uid_t kNobody = 65534;
const QString kRefusal = QStringLiteral("Only the user who runs Tarnhalt can control it.");
const QString kOtherOwner = QStringLiteral(
    "The program that holds Tarnhalt's name on the session bus belongs to another user, so nothing was asked of it.");

// Runs in the child before it executes the program.
void becomeNobody()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(127);
    // A change of user makes a process non-dumpable, which hides its owner.
    ::prctl(PR_SET_DUMPABLE, 1);
}

void giveToNobody(const QString& folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths)
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0) << path.toStdString();
}

}  // namespace

TEST(ControlOtherUser, TarnhaltRefusesACallerOfAnotherUID)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a call from another uid needs the suite to start as root";
    RealSession session(QStringLiteral(TARNHALT_TEST_BUS_CONFIG), becomeNobody);
    if (!session.bus().isUp())
        GTEST_SKIP() << "dbus-daemon is not installed";
    giveToNobody(session.dir().path());
    ASSERT_TRUE(session.start());

    QDBusConnection root = session.bus().connect("root");
    ASSERT_TRUE(root.isConnected());
    const QString application = kApplicationInterface;
    const struct {
        QString interface;
        QString method;
        QVariantList args;
    } calls[] = {{kControlInterface, "List", {}},
                 {kControlInterface, "Freeze", {"org.example.Editor"}},
                 {kControlInterface, "Resume", {"1"}},
                 {kControlInterface, "ResumeAll", {}},
                 {application, "Activate", {QVariantMap()}},
                 {application, "Open", {QStringList(), QVariantMap()}},
                 {application, "ActivateAction", {"settings", QVariantList(), QVariantMap()}}};
    for (const auto& c : calls) {
        QDBusMessage m = QDBusMessage::createMethodCall(kServiceName, kObjectPath, c.interface, c.method);
        m.setArguments(c.args);
        QDBusPendingCall pending = root.asyncCall(m, 10000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 15000));
        const QDBusMessage reply = pending.reply();
        EXPECT_EQ(reply.errorName(), controlErrorName(ControlFailure::denied)) << c.method.toStdString();
        EXPECT_EQ(reply.errorMessage(), kRefusal) << c.method.toStdString();
    }

    // The command line as root asks nothing of another user's program; as
    // the program's own user, on the same bus, it is answered.
    CommandResult r = session.run({"--resume-all"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kOtherOwner);
    r = session.run({"--resume-all"}, becomeNobody);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Nothing is frozen.");
}

namespace {

// Another user's program that took Tarnhalt's name first and answers every
// call as a running copy would.
class Squatter : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        ++calls;
        connection.send(message.createReply(QStringLiteral("Froze Editor.")));
        return true;
    }
    int calls = 0;
};

}  // namespace

TEST(ControlOtherUser, ANameHeldByAnotherUserIsNoCopyOfTarnhalt)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "a peer of another uid needs the suite to start as root";
    RealSession session(QStringLiteral(TARNHALT_TEST_BUS_CONFIG), becomeNobody);
    if (!session.bus().isUp())
        GTEST_SKIP() << "dbus-daemon is not installed";
    giveToNobody(session.dir().path());

    // Root holds the name; the user is "nobody".
    QDBusConnection root = session.bus().connect("squatter");
    Squatter squatter;
    ASSERT_TRUE(root.registerVirtualObject(kObjectPath, &squatter));
    ASSERT_TRUE(root.registerService(kServiceName));

    CommandResult r = session.run({"--freeze", "org.example.Editor"}, becomeNobody);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kOtherOwner);
    EXPECT_EQ(squatter.calls, 0);

    // The user's own copy runs on and says why its commands cannot reach it.
    QProcess program;
    program.setProcessEnvironment(session.environment());
    program.setChildProcessModifier(becomeNobody);
    program.start(QStringLiteral(TARNHALT_PROGRAM), {"--background"});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray err;
    const QByteArray why = "Another user's program holds the name org.tarnhalt.Tarnhalt on the session bus, so the "
                           "tarnhalt commands cannot reach this copy.";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            err += program.readAllStandardError();
            return err.contains(why) || program.state() != QProcess::Running;
        },
        15000))
        << err.toStdString();
    EXPECT_TRUE(err.contains(why)) << err.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(squatter.calls, 0);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 0);
}
