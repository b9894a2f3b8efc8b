#include "ui/dashboard/FreezeConfirmation.h"

#include "app/WindowPresenter.h"
#include "support/QtPrinters.h"
#include "ui/dashboard/DashboardPanel.h"
#include "ui/dashboard/DashboardTestSupport.h"
#include "ui/widgets/ActionButton.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <memory>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// A dashboard on screen whose user has never confirmed a freeze, with one
// application asking to be frozen.
struct FirstFreeze {
    DashboardScene d;
    ApplicationSnapshot firefox;
    bool reached = false;  // the model went on to freeze it

    FirstFreeze()
    {
        d.sample.settings.setAcknowledgedFreezeWarning(false);
        d.shown();
        firefox = d.sample.app("Firefox ESR", 201, 2 * GB, 3.0);
        d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {firefox});
        d.sample.watched.onOpen = [this](std::int32_t pid) { reached = reached || pid == firefox.pid; };
        QTest::mouseClick(d.row(firefox)->freezeButton(), Qt::LeftButton);
    }

    QMessageBox* dialog() const { return d.view.confirmation()->dialog(); }
    bool closed() const
    {
        return QTest::qWaitFor([&] { return dialog() == nullptr; }, 5000);
    }
};

}  // namespace

TEST(FreezeConfirmation, AsksWithTitleMessageAndTwoButtons)
{
    FirstFreeze f;
    ASSERT_TRUE(f.d.model().pendingFreeze().has_value());
    QMessageBox* box = f.dialog();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 5000));
    EXPECT_EQ(box->windowTitle(), "Freeze Firefox ESR?");
    EXPECT_EQ(box->text(), "Freeze Firefox ESR?");
    EXPECT_EQ(box->informativeText(), "Pausing this application does not release its memory. Downloads, messages and "
                                      "background tasks stop until you resume it.");
    QStringList buttons;
    for (QAbstractButton* b : box->buttons())
        buttons << b->text();
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Freeze"}));
    EXPECT_EQ(box->escapeButton(), f.d.view.confirmation()->cancelButton());
    EXPECT_FALSE(f.reached);
}

TEST(FreezeConfirmation, EscapeCancelsAndPausesNothing)
{
    FirstFreeze f;
    QMessageBox* box = f.dialog();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 5000));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(f.closed());
    EXPECT_EQ(f.d.model().pendingFreeze(), std::nullopt);
    EXPECT_FALSE(f.reached);
    EXPECT_TRUE(f.d.sample.signaller.sent.empty());
    EXPECT_FALSE(f.d.model().settings().acknowledgedFreezeWarning());
}

TEST(FreezeConfirmation, ClosingCancels)
{
    FirstFreeze f;
    QMessageBox* box = f.dialog();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 5000));
    box->close();
    EXPECT_TRUE(f.closed());
    EXPECT_EQ(f.d.model().pendingFreeze(), std::nullopt);
    EXPECT_FALSE(f.reached);
}

TEST(FreezeConfirmation, FreezeConfirmsOnce)
{
    FirstFreeze f;
    QMessageBox* box = f.dialog();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, 5000));
    QTest::mouseClick(f.d.view.confirmation()->freezeButton(), Qt::LeftButton);
    EXPECT_TRUE(f.closed());
    EXPECT_TRUE(f.reached);
    EXPECT_EQ(f.d.model().pendingFreeze(), std::nullopt);
    EXPECT_TRUE(f.d.model().settings().acknowledgedFreezeWarning());
}

// Cancelled elsewhere (another dashboard answered it): the dialog goes away
// and answers nothing more.
TEST(FreezeConfirmation, ClosesWhenTheModelNoLongerAsks)
{
    FirstFreeze f;
    ASSERT_NE(f.dialog(), nullptr);
    f.d.model().cancelFreeze();
    EXPECT_EQ(f.dialog(), nullptr);
    // Without a pending application the title names none.
    EXPECT_EQ(FreezeConfirmation::title(f.d.model()), "Freeze this application?");
    EXPECT_FALSE(f.reached);
    EXPECT_FALSE(f.d.model().settings().acknowledgedFreezeWarning());
}

// Closing the dashboard dismisses the question: nothing is paused, and it
// does not come back with the dashboard; a new Freeze asks again.
TEST(FreezeConfirmation, GoesWithTheDashboardAndIsNotAskedAgain)
{
    FirstFreeze f;
    ASSERT_NE(f.dialog(), nullptr);
    f.d.view.hide();
    EXPECT_EQ(f.dialog(), nullptr);
    EXPECT_EQ(f.d.model().pendingFreeze(), std::nullopt);

    // Back, after the pass it started on coming back: a question asked
    // again on showing would still be open.
    f.d.shown();
    EXPECT_EQ(f.dialog(), nullptr);
    EXPECT_FALSE(f.reached);
    EXPECT_FALSE(f.d.model().settings().acknowledgedFreezeWarning());

    // Firefox again.
    f.d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {f.firefox});
    QTest::mouseClick(f.d.row(f.firefox)->freezeButton(), Qt::LeftButton);
    ASSERT_NE(f.dialog(), nullptr);
    EXPECT_EQ(f.dialog()->windowTitle(), "Freeze Firefox ESR?");
    EXPECT_FALSE(f.reached);
}

namespace {

// The stand-alone window and the tray panel over one sample model whose
// user has never confirmed a freeze, with Firefox listed. The panel is made
// when it first opens, after the window.
struct TwoDashboards {
    SampleDashboard sample;
    WindowPresenter presenter{*sample.model};
    std::unique_ptr<DashboardPanel> panel;
    ApplicationSnapshot firefox;

    TwoDashboards() { sample.settings.setAcknowledgedFreezeWarning(false); }

    // Shows one, then lists Firefox after the pass it started.
    void open(const std::function<void()>& show)
    {
        ASSERT_TRUE(sample.afterPass(show));
        firefox = sample.app("Firefox ESR", 201, 2 * GB, 3.0);
        sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {firefox});
    }
    void openPanel()
    {
        open([&] {
            if (!panel)
                panel = std::make_unique<DashboardPanel>(*sample.model);
            panel->openAt(QRect(300, 0, 22, 22));
        });
    }
    void openWindow()
    {
        open([&] { presenter.showDashboard(); });
    }

    DashboardView* panelView() const { return panel ? panel->view() : nullptr; }
    DashboardView* windowView() const
    {
        return presenter.dashboardWindow() ? presenter.dashboardWindow()->findChild<DashboardView*>() : nullptr;
    }
    static void pressFreeze(DashboardView* view, const ApplicationSnapshot& app)
    {
        ASSERT_NE(view, nullptr);
        ApplicationRow* row = view->list()->rowFor(app.id());
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row->freezeButton(), Qt::LeftButton);
    }
    // The questions open anywhere.
    static int questions()
    {
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            open += qobject_cast<QMessageBox*>(w) && w->isVisible() ? 1 : 0;
        return open;
    }
    bool oneQuestionOver(DashboardView* view) const
    {
        QMessageBox* box = view->confirmation()->dialog();
        return box && QTest::qWaitFor([&] { return box->isVisible(); }, 5000) && questions() == 1;
    }
};

}  // namespace

// Hiding the tray panel or closing the stand-alone window is a dismissal.
TEST(FreezeConfirmation, ClosingThePanelOrTheWindowDismissesIt)
{
    for (bool inPanel : {true, false}) {
        SCOPED_TRACE(inPanel ? "tray panel" : "stand-alone window");
        TwoDashboards t;
        inPanel ? t.openPanel() : t.openWindow();
        DashboardView* view = inPanel ? t.panelView() : t.windowView();
        TwoDashboards::pressFreeze(view, t.firefox);
        ASSERT_NE(view->confirmation()->dialog(), nullptr);

        if (inPanel)
            t.panel->hide();
        else
            t.presenter.dashboardWindow()->close();
        EXPECT_EQ(view->confirmation()->dialog(), nullptr);
        EXPECT_EQ(t.sample.model->pendingFreeze(), std::nullopt);
        EXPECT_TRUE(t.sample.signaller.sent.empty());
        EXPECT_FALSE(t.sample.settings.acknowledgedFreezeWarning());
    }
}

// With the window open and the panel in front of it, the question opens
// once, over the panel where Freeze was pressed.
TEST(FreezeConfirmation, OpensOnceOverTheDashboardInFront)
{
    TwoDashboards t;
    t.openWindow();
    t.openPanel();
    ASSERT_TRUE(t.windowView()->isVisible());
    TwoDashboards::pressFreeze(t.panelView(), t.firefox);
    ASSERT_TRUE(t.oneQuestionOver(t.panelView()));
    EXPECT_EQ(t.windowView()->confirmation()->dialog(), nullptr);

    QTest::mouseClick(t.panelView()->confirmation()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return TwoDashboards::questions() == 0; }, 5000));
    EXPECT_EQ(t.sample.model->pendingFreeze(), std::nullopt);
}

// A dashboard that opens while the question is on screen elsewhere does not
// ask it a second time.
TEST(FreezeConfirmation, IsNotAskedAgainByADashboardOpeningMeanwhile)
{
    TwoDashboards t;
    t.openWindow();
    TwoDashboards::pressFreeze(t.windowView(), t.firefox);
    ASSERT_TRUE(t.oneQuestionOver(t.windowView()));
    t.openPanel();
    EXPECT_TRUE(t.panelView()->isVisible());
    EXPECT_EQ(t.panelView()->confirmation()->dialog(), nullptr);
    EXPECT_EQ(TwoDashboards::questions(), 1);
    EXPECT_TRUE(t.sample.model->pendingFreeze().has_value());
}
