#include "app/ShellFixture.h"

#include "app/SingleInstance.h"
#include "app/WindowPresenter.h"
#include "support/ChildProcess.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// A session bus of the test's own, and named connections to it.
class PrivateBus {
public:
    PrivateBus() : daemon_(startDaemon()) { address_ = daemon_ ? daemon_->firstLine() : QString(); }
    ~PrivateBus()
    {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
    }
    bool isUp() const { return !address_.isEmpty(); }
    QDBusConnection connect(const QString& name)
    {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    static std::optional<ChildProcess> startDaemon()
    {
        if (!QFileInfo::exists("/usr/bin/dbus-daemon"))
            return std::nullopt;
        return ChildProcess::start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    }

    std::optional<ChildProcess> daemon_;
    QString address_;
    QStringList names_;
};

// Calls a method of org.freedesktop.Application on the name's owner and
// waits for the answer, running the event loop meanwhile.
bool callApplication(QDBusConnection& caller, const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kApplicationInterface, method);
    call.setArguments(args);
    QDBusPendingCall pending = caller.asyncCall(call, 5000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 10000))
        return false;
    return !pending.isError();
}

bool shown(QWidget* w)
{
    return w && w->isVisible();
}

}  // namespace

TEST(SingleInstance, TheNameIsOwnedByOneCopyAtATime)
{
    PrivateBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "dbus-daemon is not installed";
    auto first = std::make_unique<SingleInstance>(bus.connect("first"));
    EXPECT_EQ(first->claim(), SingleInstance::Claim::owned);
    SingleInstance second(bus.connect("second"));
    EXPECT_EQ(second.claim(), SingleInstance::Claim::taken);
    first.reset();
    SingleInstance third(bus.connect("third"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return third.claim() == SingleInstance::Claim::owned; }, 5000));
}

TEST(SingleInstance, WithoutABusThereIsNothingToClaim)
{
    SingleInstance none(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none"));
    EXPECT_EQ(none.claim(), SingleInstance::Claim::noBus);
    EXPECT_FALSE(none.activateRunning(100));
    QDBusConnection::disconnectFromBus("none");
}

// The standard interface, as a desktop launcher calls it: Activate opens
// the stand-alone dashboard, ActivateAction("settings") the settings.
TEST(SingleInstance, ActivateOpensTheDashboardAndTheSettingsActionTheSettings)
{
    PrivateBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "dbus-daemon is not installed";
    ShellFixture f;
    f.background = true;
    f.sessionBus = [&] { return bus.connect("shell"); };
    AppShell& shell = f.make();
    ASSERT_TRUE(shell.launch());
    WindowPresenter& presenter = shell.presenter();
    QDBusConnection caller = bus.connect("caller");

    EXPECT_TRUE(callApplication(caller, "Activate", {QVariantMap()}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(presenter.dashboardWindow()); }, 5000));
    EXPECT_FALSE(shown(presenter.settingsWindow()));

    EXPECT_TRUE(callApplication(caller, "ActivateAction", {QStringLiteral("settings"), QVariantList(), QVariantMap()}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(presenter.settingsWindow()); }, 5000));

    // An action it does not know is answered and ignored.
    QWidget* dashboard = presenter.dashboardWindow();
    EXPECT_TRUE(
        callApplication(caller, "ActivateAction", {QStringLiteral("frobnicate"), QVariantList(), QVariantMap()}));
    EXPECT_EQ(presenter.dashboardWindow(), dashboard);
}

// A copy that finds the name taken (say, two copies with different data
// folders) asks the owner to show itself and quits without starting.
TEST(SingleInstance, ASecondCopyActivatesTheFirstAndDoesNotStart)
{
    PrivateBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "dbus-daemon is not installed";
    ShellFixture first;
    first.background = true;
    first.sessionBus = [&] { return bus.connect("first"); };
    ASSERT_TRUE(first.make().launch());

    ShellFixture second;
    second.sessionBus = [&] { return bus.connect("second"); };
    AppShell& copy = second.make();
    // The owner runs on this very thread, so the call cannot be answered
    // in time; it is delivered all the same.
    EXPECT_FALSE(copy.launch());
    EXPECT_FALSE(copy.started());
    EXPECT_EQ(second.appearanceCalls, 0);
    EXPECT_FALSE(QFile::exists(second.ledger));
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_FALSE(QFile::exists(second.ledger));

    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(first.shell->presenter().dashboardWindow()); }, 5000));
}
