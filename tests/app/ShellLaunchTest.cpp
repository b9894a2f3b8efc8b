#include "app/ShellFixture.h"

#include "app/WindowPresenter.h"
#include "ui/dashboard/DashboardHeader.h"
#include "ui/dashboard/DashboardPanel.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/tray/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// The stand-alone dashboard window, when one is on screen.
QWidget* shownDashboard(const AppShell& shell)
{
    QWidget* w = shell.presenter().dashboardWindow();
    return w && w->isVisible() ? w : nullptr;
}

QWidget* shownSettings(const AppShell& shell)
{
    QWidget* w = shell.presenter().settingsWindow();
    return w && w->isVisible() ? w : nullptr;
}

struct LockCase {
    const char* name;
    InstanceLockOutcome lock;
    bool runs;
    bool pausingOff;
};

void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << c.name;
}

class LaunchLock : public ::testing::TestWithParam<LockCase> {};

}  // namespace

// The lock is settled first: with it or without a place for records the
// model starts (and recovers), with another copy running nothing starts.
TEST_P(LaunchLock, StartsTheModelUnlessAnotherCopyRuns)
{
    const LockCase c = GetParam();
    ShellFixture f;
    f.addApp("Left", 500);
    f.leaveRecordOf(500);
    const QByteArray before = f.ledgerText();
    f.lock = c.lock;
    AppShell& shell = f.make();

    EXPECT_EQ(shell.launch(), c.runs);
    EXPECT_EQ(shell.started(), c.runs);
    EXPECT_EQ(f.appearanceCalls, c.runs ? 1 : 0);
    EXPECT_EQ(shell.tray() != nullptr, c.runs);
    EXPECT_EQ(f.model().persistenceBroken(), c.pausingOff);
    // Recovery ran exactly when the model started.
    EXPECT_EQ(f.stopped(500), !c.runs);
    if (!c.runs) {
        EXPECT_FALSE(f.model().notice());
        // Quitting this copy touches neither the ledger nor the processes.
        QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
        shell.quit();
        EXPECT_EQ(f.ledgerText(), before);
        EXPECT_TRUE(f.stopped(500));
        EXPECT_FALSE(shownDashboard(shell));
        EXPECT_FALSE(shownSettings(shell));
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LaunchLock,
                         ::testing::Values(LockCase{"acquired", InstanceLockOutcome::acquired, true, false},
                                           LockCase{"unavailable", InstanceLockOutcome::unavailable, true, true},
                                           LockCase{"alreadyRunning", InstanceLockOutcome::alreadyRunning, false,
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchLock, PausingIsOffFromTheFirstMomentWhenTheLockIsUnavailable)
{
    ShellFixture f;
    f.addApp("Editor", 600);
    f.lock = InstanceLockOutcome::unavailable;
    ASSERT_TRUE(f.make().launch());
    EXPECT_EQ(f.model().notice(), QStringLiteral("Pausing is off because Tarnhalt cannot store recovery records."));
    f.freezeAll();
    EXPECT_FALSE(f.stopped(600));
    EXPECT_TRUE(f.model().records().empty());
    // Without the lock this copy writes no ledger, at quit either.
    f.shell->quit();
    EXPECT_FALSE(QFile::exists(f.ledger));
}

namespace {

struct SwitchCase {
    const char* name;
    std::optional<QByteArray> window;
    std::optional<QByteArray> settings;
    bool opensDashboard;
    bool opensSettings;
};

void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class LaunchSwitches : public ::testing::TestWithParam<SwitchCase> {};

}  // namespace

// Each switch opens its window only when its value is exactly "1".
TEST_P(LaunchSwitches, OpenTheirWindowsOnlyForExactlyOne)
{
    const SwitchCase c = GetParam();
    ShellFixture f;
    // With no tray the shell would open the dashboard by itself.
    f.background = true;
    if (c.window)
        f.environment.insert("TARNHALT_SHOW_WINDOW", *c.window);
    if (c.settings)
        f.environment.insert("TARNHALT_SHOW_SETTINGS", *c.settings);
    AppShell& shell = f.make();
    ASSERT_TRUE(shell.launch());

    EXPECT_EQ(shownDashboard(shell) != nullptr, c.opensDashboard);
    EXPECT_EQ(shownSettings(shell) != nullptr, c.opensSettings);
    EXPECT_EQ(f.model().schedule().dashboardObservers(), c.opensDashboard ? 1 : 0);
    EXPECT_EQ(f.model().schedule().settingsObservers(), c.opensSettings ? 1 : 0);
    if (c.opensDashboard || c.opensSettings) {
        // A window that opens samples at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.model().hasSampled(); }, 10000));
    }
    if (c.opensDashboard && c.opensSettings) {
        // The settings window opens second and so ends up in front.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() != nullptr; }, 5000));
        EXPECT_EQ(QApplication::activeWindow(), shownSettings(shell));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, LaunchSwitches,
                         ::testing::Values(SwitchCase{"unset", std::nullopt, std::nullopt, false, false},
                                           SwitchCase{"windowOne", "1", std::nullopt, true, false},
                                           SwitchCase{"windowTrue", "true", std::nullopt, false, false},
                                           SwitchCase{"windowTwo", "2", std::nullopt, false, false},
                                           SwitchCase{"windowEmpty", "", std::nullopt, false, false},
                                           SwitchCase{"windowLeadingZero", "01", std::nullopt, false, false},
                                           SwitchCase{"settingsOne", std::nullopt, "1", false, true},
                                           SwitchCase{"settingsTrue", std::nullopt, "true", false, false},
                                           SwitchCase{"settingsEmpty", std::nullopt, "", false, false},
                                           SwitchCase{"bothOne", "1", "1", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class NoTray : public ::testing::TestWithParam<bool> {};

}  // namespace

// With no tray after the wait the dashboard window opens, so the program is
// never invisible; a copy started in the background waits to be started
// again instead.
TEST_P(NoTray, OpensTheDashboardUnlessInTheBackground)
{
    const bool background = GetParam();
    ShellFixture f;
    f.background = background;
    AppShell& shell = f.make();
    QSignalSpy ended(&shell, &AppShell::trayWaitEnded);
    ASSERT_TRUE(shell.launch());
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_EQ(shownDashboard(shell) != nullptr, !background);
}

INSTANTIATE_TEST_SUITE_P(Start, NoTray, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "background" : "plain"; });

TEST(NoTray, DoesNotOpenASecondDashboardOverTheOneTheSwitchOpened)
{
    ShellFixture f;
    f.environment.insert("TARNHALT_SHOW_WINDOW", "1");
    AppShell& shell = f.make();
    QSignalSpy ended(&shell, &AppShell::trayWaitEnded);
    ASSERT_TRUE(shell.launch());
    QWidget* first = shownDashboard(shell);
    ASSERT_TRUE(first);
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(shownDashboard(shell), first);
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 1);
}

// "Settings…" in the tray's menu and in the panel's header both open the
// presenter's settings window.
TEST(Shell, SettingsFromTheTrayAndItsPanelReachThePresenter)
{
    ShellFixture f;
    AppShell& shell = f.make();
    ASSERT_TRUE(shell.launch());
    for (const bool fromPanel : {false, true}) {
        SCOPED_TRACE(fromPanel ? "panel header" : "tray menu");
        if (QWidget* w = shell.presenter().settingsWindow())
            w->hide();
        ASSERT_FALSE(shownSettings(shell));
        if (fromPanel) {
            shell.tray()->openDashboard();
            if (!shell.tray()->panel())
                GTEST_SKIP() << "no panel where windows cannot be placed";
            shell.tray()->panel()->view()->header()->menu()->actions().constFirst()->trigger();
        } else {
            shell.tray()->menu().actions().at(1)->trigger();
        }
        EXPECT_TRUE(shownSettings(shell));
    }
}

// aboutToQuit and every Quit command resume what this copy paused, once.
TEST(Shell, QuittingResumesEverythingOnce)
{
    ShellFixture f;
    f.addApp("Editor", 600);
    f.addApp("Viewer", 700);
    AppShell& shell = f.make();
    ASSERT_TRUE(shell.launch());
    f.freezeAll();
    ASSERT_TRUE(f.stopped(600) && f.stopped(700));
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_FALSE(f.stopped(600));
    EXPECT_FALSE(f.stopped(700));
    EXPECT_EQ(readLedger(f.ledger).records.size(), 0u);
    const auto sent = f.signaller.sent.size();
    shell.quit();
    EXPECT_EQ(f.signaller.sent.size(), sent);
}
