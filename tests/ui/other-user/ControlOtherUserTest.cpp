// Only the user who runs Tarnhalt may control it. A session bus admits only
// its owner, so this test runs a bus that admits every user and calls the
// program, running as "nobody", from root: the bus lets the call through,
// and Tarnhalt's own check of the caller's uid must refuse it. Only a suite
// started as root can call from another uid; otherwise the test skips.
#include "ui/ControlTesting.h"

#include "ui/ControlInterface.h"

#include <QDBusMessage>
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
    const struct {
        QString method;
        QVariantList args;
    } calls[] = {{"List", {}}, {"Freeze", {"org.example.Editor"}}, {"Resume", {"1"}}, {"ResumeAll", {}}};
    for (const auto& c : calls) {
        QDBusMessage m = QDBusMessage::createMethodCall(SingleInstance::kServiceName, SingleInstance::kObjectPath,
                                                        kControlInterface, c.method);
        m.setArguments(c.args);
        QDBusPendingCall pending = root.asyncCall(m, 10000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 15000));
        const QDBusMessage reply = pending.reply();
        EXPECT_EQ(reply.errorName(), controlErrorName(ControlFailure::denied)) << c.method.toStdString();
        EXPECT_EQ(reply.errorMessage(), kRefusal) << c.method.toStdString();
    }

    // The command line as root is refused the same way; as the program's own
    // user, on the same bus, it is answered.
    CommandResult r = session.run({"--resume-all"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kRefusal);
    r = session.run({"--resume-all"}, becomeNobody);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Nothing is frozen.");
}
