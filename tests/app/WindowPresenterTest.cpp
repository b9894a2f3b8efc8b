#include "app/ShellFixture.h"

#include "app/WindowPresenter.h"
#include "ui/dashboard/DashboardHeader.h"
#include "ui/dashboard/DashboardTestSupport.h"
#include "ui/dashboard/MemoryCard.h"
#include "ui/dashboard/NoticeBanner.h"
#include "ui/dashboard/SearchSortBar.h"
#include "ui/widgets/ToneLabel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(SettingsWindow, IsMadeOnceAndCountedOncePerShowing)
{
    ShellFixture f;
    f.make();
    WindowPresenter& p = f.shell->presenter();
    p.showSettings();
    QWidget* window = p.settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarnhalt Settings"));
    EXPECT_EQ(window->size(), QSize(560, 680));
    EXPECT_EQ(window->minimumSize(), QSize(500, 480));
    EXPECT_TRUE(window->isVisible());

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
    WindowPresenter& p = f.shell->presenter();
    p.showDashboard();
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));

    second->close();
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 0);
}

// Escape closes it as its close button does: it stops counting, and the
// program keeps running.
TEST(DashboardWindow, ClosesOnEscape)
{
    ShellFixture f;
    f.make();
    WindowPresenter& p = f.shell->presenter();
    p.showDashboard();
    QWidget* window = p.dashboardWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->findChild<DashboardView*>(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.model().schedule().dashboardObservers(), 0);
    EXPECT_EQ(p.dashboardWindow(), window);
}

namespace {

// The stand-alone window over a sample model, with six applications listed
// and memory figures, optionally under a notice.
struct SixInTheWindow {
    SampleDashboard sample;
    WindowPresenter presenter{*sample.model};
    QWidget* window = nullptr;
    DashboardView* view = nullptr;

    explicit SixInTheWindow(const QString& notice)
    {
        // The batch below comes after the pass the window started on
        // appearing, so that it is the last.
        EXPECT_TRUE(sample.afterPass([&] {
            presenter.showDashboard();
            window = presenter.dashboardWindow();
            view = window->findChild<DashboardView*>();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }));
        sample.apply(SampleDashboard::memory(10 * GB, 16 * GB, MemoryPressure::warning), sample.numberedApps(6, 1.0));
        if (!notice.isEmpty())
            sample.model->setNotice(notice);
        // Layouts settle over a few rounds of events.
        QTest::qWait(50);
    }

    QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }
};

// What a region needs at its width: a wrapped text takes the height it
// needs there.
int neededHeight(const QWidget* w)
{
    return w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
}

}  // namespace

// The window never resizes: with six rows, with or without a notice, the
// whole dashboard shows at its full width, and only the list scrolls.
TEST(DashboardWindow, ShowsTheWholeDashboardWithSixRows)
{
    for (const QString& notice :
         {QString(), QStringLiteral("Resumed Inkscape, which was still paused after Tarnhalt quit unexpectedly.")}) {
        SCOPED_TRACE(notice.isEmpty() ? "without a notice" : "with a notice");
        SixInTheWindow w(notice);
        ASSERT_TRUE(w.view);
        EXPECT_EQ(w.window->size(), QSize(420, 640));
        ApplicationList* list = w.view->list();
        ASSERT_EQ(list->rows().size(), 6u);
        EXPECT_EQ(w.view->notice()->isVisible(), !notice.isEmpty());

        for (QScrollBar* bar : w.window->findChildren<QScrollBar*>())
            EXPECT_TRUE(!bar->isVisible() || list->scrollArea()->isAncestorOf(bar)) << "a scroll bar outside the list";
        EXPECT_EQ(w.inWindow(w.view), QRect(0, 0, 420, w.view->height()));
        EXPECT_LE(w.view->height(), 640);

        // Every region whole, one below the other, and all inside the window.
        std::vector<QWidget*> regions{w.view->header(), w.view->memoryCard(), w.view->controls(), list,
                                      w.view->footer()};
        if (w.view->notice()->isVisible())
            regions.insert(regions.begin() + 1, w.view->notice());
        // The headline counts up to its figure, and the layout follows each
        // new text a round of events later; on a busy machine that takes a
        // while.
        (void)QTest::qWaitFor(
            [&] {
                return std::all_of(regions.begin(), regions.end(),
                                   [&](QWidget* r) { return r == list || r->height() >= neededHeight(r); });
            },
            2000);
        int top = 0;
        for (QWidget* region : regions) {
            const QRect r = w.inWindow(region);
            EXPECT_TRUE(w.window->rect().contains(r)) << region->objectName().toStdString();
            EXPECT_GE(r.top(), top) << region->objectName().toStdString();
            top = r.bottom() + 1;
            if (region != list) {
                EXPECT_GE(region->height(), neededHeight(region)) << region->objectName().toStdString();
            }
        }
        // The list gave up height and scrolls through the rest.
        EXPECT_LT(list->scrollArea()->height(), ApplicationList::kMaxHeight);
        EXPECT_GE(list->scrollArea()->height(), ApplicationRow::kHeight);
        EXPECT_GT(list->scrollArea()->verticalScrollBar()->maximum(), 0);
    }
}
