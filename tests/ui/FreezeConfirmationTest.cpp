/*
 * Drives the first-freeze question through a real dashboard: a click on a row's freeze button
 * leaves a pending freeze in the model, and the dialog shows it. The tests answer by key, button
 * or window close, or take the question away through the model or the dashboard. They then compare
 * three things: the model's pending freeze, the stored acknowledgement and whether the application
 * was opened for freezing.
 */
#include "ui/FreezeConfirmation.h"

#include "support/QtPrinters.h"
#include "ui/ActionButton.h"
#include "ui/DashboardTestSupport.h"

#include <QMessageBox>
#include <QPushButton>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// A dashboard on screen whose user has never confirmed a freeze, with one
// application asking to be frozen.
struct FirstFreeze {
    DashboardScene d;
    ApplicationSnapshot firefox;
    bool reached = false;  // the model went on to freeze it

    // The order matters: the acknowledgement is cleared before the click so that the model has to
    // ask, and the hook is in place before it so that a freeze that skipped the question would
    // show in reached.
    FirstFreeze()
    {
        d.sample.settings.setAcknowledgedFreezeWarning(false);
        d.shown();
        firefox = d.sample.app("Firefox ESR", 201, 2 * GB, 3.0);
        d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {firefox});
        // Stays true once set, and ignores the opening of other pids.
        d.sample.watched.onOpen = [this](std::int32_t pid) { reached = reached || pid == firefox.pid; };
        QTest::mouseClick(d.row(firefox)->freezeButton(), Qt::LeftButton);
    }

    // Null while no question is on screen, so fetch it again after anything that may close the
    // dialog.
    QMessageBox* dialog() const { return d.view.confirmation()->dialog(); }
    bool closed() const
    {
        // Runs the event loop for up to 5 seconds, as the dialog need not be gone when the click
        // or key event returns.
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
    // The button order depends on the platform's style, so the texts are compared sorted.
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
    // No signal went out to any process, which says more than reached alone.
    EXPECT_TRUE(f.d.sample.signaller.sent.empty());
    // Cancelling does not count as having read the warning, so the next freeze asks again.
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
    // One click has to both carry out the pending freeze and store the acknowledgement.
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
    // Checked without running the event loop: the dialog must be gone by the time cancelFreeze()
    // returns.
    EXPECT_EQ(f.dialog(), nullptr);
    // Without a pending application the title names none.
    EXPECT_EQ(FreezeConfirmation::title(f.d.model()), "Freeze this application?");
    EXPECT_FALSE(f.reached);
    EXPECT_FALSE(f.d.model().settings().acknowledgedFreezeWarning());
}

// Closing the dashboard takes the question with it, unanswered; it is asked
// again when the dashboard comes back.
TEST(FreezeConfirmation, GoesAndComesBackWithTheDashboard)
{
    FirstFreeze f;
    ASSERT_NE(f.dialog(), nullptr);
    f.d.view.hide();
    EXPECT_EQ(f.dialog(), nullptr);
    // The question lives in the model, not in the dialog, which is why hiding the view does not
    // cancel it and showing it can ask again.
    EXPECT_TRUE(f.d.model().pendingFreeze().has_value());
    f.d.view.show();
    ASSERT_NE(f.dialog(), nullptr);
    EXPECT_EQ(f.dialog()->windowTitle(), "Freeze Firefox ESR?");
    EXPECT_FALSE(f.reached);
}
