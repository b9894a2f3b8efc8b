#include "app/ShellFixture.h"

#include "app/WindowPresenter.h"
#include "ui/dashboard/DashboardPanel.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/tray/MenuBarIcon.h"
#include "ui/tray/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <gtest/gtest.h>

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

QImage shownImage(TrayIcon& tray)
{
    return tray.tray()
        .icon()
        .pixmap(QSize(MenuBarIcon::kSize, MenuBarIcon::kSize))
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QStringList menuTexts(QMenu& menu)
{
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return texts;
}

struct TrayFixture : ShellFixture {
    TrayIcon& launch()
    {
        background = true;
        make();
        EXPECT_TRUE(shell->launch());
        return *shell->tray();
    }
};

}  // namespace

TEST(TrayIcon, PictureTooltipAndResumeAllFollowTheRecords)
{
    TrayFixture f;
    f.addApp("Editor", 600);
    TrayIcon& tray = f.launch();
    const QImage resting = MenuBarIcon{false}.image(1, tray.ink());
    const QImage paused = MenuBarIcon{true}.image(1, tray.ink());
    ASSERT_NE(resting, paused);

    EXPECT_EQ(tray.tray().toolTip(), QStringLiteral("Tarnhalt"));
    EXPECT_EQ(shownImage(tray), resting);
    EXPECT_FALSE(tray.resumeAllAction().isEnabled());

    f.freezeAll();
    ASSERT_EQ(f.model().records().size(), 1u);
    EXPECT_EQ(tray.tray().toolTip(), QStringLiteral("Tarnhalt, applications paused"));
    EXPECT_EQ(shownImage(tray), paused);
    EXPECT_TRUE(tray.resumeAllAction().isEnabled());

    f.model().resume(f.model().applications().at(0));
    EXPECT_TRUE(f.model().records().empty());
    EXPECT_EQ(tray.tray().toolTip(), QStringLiteral("Tarnhalt"));
    EXPECT_EQ(shownImage(tray), resting);
    EXPECT_FALSE(tray.resumeAllAction().isEnabled());
}

namespace {

// What an XEmbed tray names on its manager window, set by the test.
struct FakeTrayColors final : TrayColorSource {
    std::optional<std::uint32_t> colour;
    Listener listener;
    std::optional<std::uint32_t> foreground() const override { return colour; }
    void follow(Listener l) override { listener = std::move(l); }
    void set(std::optional<std::uint32_t> c)
    {
        colour = c;
        listener();
    }
};

}  // namespace

// The picture is drawn in the tray's colour while the tray names one, in
// the palette's text colour otherwise, and follows both as they change.
TEST(TrayIcon, DrawsInTheTraysColourElseThePalettesText)
{
    TrayFixture f;
    f.launch();
    auto owned = std::make_unique<FakeTrayColors>();
    FakeTrayColors& colours = *owned;
    colours.colour = 0xe04020;
    TrayIcon tray(f.model(), std::move(owned));
    ASSERT_TRUE(colours.listener);
    EXPECT_EQ(tray.ink(), QColor(0xe0, 0x40, 0x20));
    EXPECT_EQ(shownImage(tray), MenuBarIcon{false}.image(1, QColor(0xe0, 0x40, 0x20)));

    colours.set(0x102030);
    EXPECT_EQ(shownImage(tray), MenuBarIcon{false}.image(1, QColor(0x10, 0x20, 0x30)));

    const QPalette original = QApplication::palette();
    colours.set(std::nullopt);
    EXPECT_EQ(tray.ink(), original.color(QPalette::WindowText));
    QPalette changed = original;
    changed.setColor(QPalette::WindowText, QColor(0xfa, 0xfa, 0xfa));
    QApplication::setPalette(changed);
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.ink(), QColor(0xfa, 0xfa, 0xfa));
    EXPECT_EQ(shownImage(tray), MenuBarIcon{false}.image(1, QColor(0xfa, 0xfa, 0xfa)));
    QApplication::setPalette(original);
    QCoreApplication::processEvents();
    EXPECT_EQ(tray.ink(), original.color(QPalette::WindowText));
}

TEST(TrayIcon, StartsPausedWhenRecoveryKeepsARecord)
{
    TrayFixture f;
    f.addApp("Stuck", 500);
    f.leaveRecordOf(500);
    // The process refuses SIGCONT: its record stays after recovery.
    f.signaller.refuse.insert(500, EPERM);
    TrayIcon& tray = f.launch();
    ASSERT_EQ(f.model().records().size(), 1u);
    EXPECT_EQ(tray.tray().toolTip(), QStringLiteral("Tarnhalt, applications paused"));
    EXPECT_TRUE(tray.resumeAllAction().isEnabled());
}

TEST(TrayIcon, MenuOffersTheDashboardSettingsResumeAllAndQuit)
{
    TrayFixture f;
    TrayIcon& tray = f.launch();
    EXPECT_EQ(menuTexts(tray.menu()), (QStringList{"Open Tarnhalt", "Settings…", "Resume All", "—", "Quit Tarnhalt"}));
    EXPECT_EQ(tray.tray().contextMenu(), &tray.menu());

    tray.menu().actions().at(1)->trigger();
    ASSERT_TRUE(f.shell->presenter().settingsWindow());
    EXPECT_TRUE(f.shell->presenter().settingsWindow()->isVisible());

    tray.menu().actions().at(0)->trigger();
    ASSERT_TRUE(tray.panel());
    EXPECT_TRUE(tray.panel()->isVisible());
}

TEST(TrayIcon, ResumeAllResumesEveryRecordedApplication)
{
    TrayFixture f;
    f.addApp("Editor", 600);
    f.addApp("Viewer", 700);
    f.addApp("Player", 800);
    TrayIcon& tray = f.launch();
    f.freezeAll();
    ASSERT_EQ(f.model().records().size(), 3u);

    tray.resumeAllAction().trigger();
    EXPECT_TRUE(f.model().records().empty());
    for (std::int32_t pid : {600, 700, 800})
        EXPECT_FALSE(f.stopped(pid)) << pid;
    EXPECT_TRUE(readLedger(f.ledger).records.empty());
    EXPECT_FALSE(tray.resumeAllAction().isEnabled());
    // Resuming is not quitting: the program keeps running and sampling.
    EXPECT_FALSE(f.model().didShutdown());
}

TEST(TrayIcon, QuitResumesEverythingFirst)
{
    TrayFixture f;
    f.addApp("Editor", 600);
    TrayIcon& tray = f.launch();
    f.freezeAll();
    ASSERT_TRUE(f.stopped(600));
    tray.menu().actions().last()->trigger();
    EXPECT_TRUE(f.model().didShutdown());
    EXPECT_FALSE(f.stopped(600));
    EXPECT_TRUE(readLedger(f.ledger).records.empty());
}

// A click opens the panel, the next closes it; Escape closes it too. The
// panel's view counts as a dashboard while it shows.
TEST(DashboardPanel, OpensAndClosesWithClicksAndEscape)
{
    TrayFixture f;
    TrayIcon& tray = f.launch();
    tray.toggleDashboard();
    DashboardPanel* panel = tray.panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 1);

    tray.toggleDashboard();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 0);

    tray.toggleDashboard();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel->view(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 0);
}

// Focus moving to another window closes the panel, but its own menus and
// dialogs do not; the click on the icon that took the focus away does not
// open it again.
TEST(DashboardPanel, ClosesWhenTheFocusLeavesForAnotherWindow)
{
    TrayFixture f;
    TrayIcon& tray = f.launch();
    tray.toggleDashboard();
    DashboardPanel* panel = tray.panel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));

    QMessageBox confirmation(QMessageBox::Question, "Freeze Editor?", "", QMessageBox::Cancel, panel->view());
    confirmation.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&confirmation));
    EXPECT_TRUE(panel->isVisible());
    confirmation.hide();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));

    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 0);
    EXPECT_TRUE(panel->justClosed());
    tray.toggleDashboard();
    EXPECT_FALSE(panel->isVisible());
}

namespace {

struct PlacementCase {
    const char* name;
    QRect anchor;
    QPoint expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanelPlacement : public ::testing::TestWithParam<PlacementCase> {};

const QRect kArea(0, 0, 1280, 800);
const QSize kPanel(422, 500);

}  // namespace

// Below the anchor and centred on it, above it when there is no room below,
// always inside the screen's free area.
TEST_P(PanelPlacement, HangsFromTheAnchorInsideTheScreen)
{
    const PlacementCase c = GetParam();
    const QPoint at = DashboardPanel::placement(c.anchor, kPanel, kArea);
    EXPECT_EQ(at, c.expected);
    EXPECT_TRUE(kArea.contains(QRect(at, kPanel)));
}

INSTANTIATE_TEST_SUITE_P(Anchors, PanelPlacement,
                         ::testing::Values(
                             // An icon in the middle of a top panel: centred below it.
                             PlacementCase{"topMiddle", QRect(629, 5, 22, 22), QPoint(428, 31)},
                             // An icon in the top right corner: pushed left to stay on screen.
                             PlacementCase{"topRight", QRect(1250, 5, 22, 22), QPoint(858, 31)},
                             // An icon in the bottom left corner: above it, pushed right.
                             PlacementCase{"bottomLeft", QRect(4, 774, 22, 22), QPoint(0, 270)},
                             // The pointer in the middle of the screen: below it.
                             PlacementCase{"pointerMiddle", QRect(640, 250, 1, 1), QPoint(429, 255)},
                             // The pointer low on the screen: above it.
                             PlacementCase{"pointerLow", QRect(640, 700, 1, 1), QPoint(429, 196)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PanelPlacement, APanelTallerThanTheScreenKeepsItsTopVisible)
{
    const QPoint at = DashboardPanel::placement(QRect(629, 5, 22, 22), QSize(422, 900), kArea);
    EXPECT_EQ(at, QPoint(428, 0));
}
