/*
 * Checks how the presenter opens, closes and reopens the settings and dashboard windows, and how
 * many observers the model's schedule counts for them. Each test calls make() on its fixture
 * before reaching for the presenter, then shows a window and reads the counts back. The settings
 * window survives being closed, while a new dashboard window takes the place of the old one.
 */
#include "ui/ShellFixture.h"

#include "ui/SettingsPresenter.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(SettingsWindow, IsMadeOnceAndCountedOncePerShowing)
{
    ShellFixture f;
    f.make();
    SettingsPresenter& p = f.shell->presenter();
    p.showSettings();
    QWidget* window = p.settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarnhalt Settings"));
    EXPECT_EQ(window->size(), QSize(560, 680));
    EXPECT_EQ(window->minimumSize(), QSize(500, 480));
    EXPECT_TRUE(window->isVisible());

    // Showing an open window again must not register a second observer, or closing it once would
    // leave the count at 1.
    p.showSettings();
    EXPECT_EQ(f.model().schedule().settingsObservers(), 1);
    EXPECT_EQ(p.settingsWindow(), window);

    window->close();
    EXPECT_FALSE(p.isShowingSettings());
    EXPECT_EQ(f.model().schedule().settingsObservers(), 0);

    // The same window comes back.
    p.showSettings();
    EXPECT_EQ(p.settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(f.model().schedule().settingsObservers(), 1);
}

TEST(DashboardWindow, IsANewFixedWindowEachTimeReplacingTheLast)
{
    ShellFixture f;
    f.make();
    SettingsPresenter& p = f.shell->presenter();
    p.showDashboard();
    // A QPointer, because this window is destroyed later in the test: it then reads null instead
    // of dangling.
    QPointer<QWidget> first = p.dashboardWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Tarnhalt"));
    EXPECT_EQ(first->size(), QSize(420, 640));
    EXPECT_EQ(first->minimumSize(), first->maximumSize());
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 1);

    p.showDashboard();
    QWidget* second = p.dashboardWindow();
    EXPECT_NE(second, first.data());
    EXPECT_TRUE(second->isVisible());
    // The replaced window stops counting at once and goes away.
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 1);
    // Deletion may need the event loop, which runs here for up to 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));

    second->close();
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 0);
}
