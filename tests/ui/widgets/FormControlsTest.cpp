/*
 * Sends key and mouse events to a switch, a segmented control and a stepper, then checks their
 * state, the signals they emit and what they expose to assistive technology. Tests that need focus
 * build the control inside Shown, which waits for an active window first; those about geometry
 * alone create it directly. For the segmented control and the stepper, a value set from code stays
 * silent, while one chosen by the user is reported.
 */
#include "ui/widgets/SegmentedControl.h"
#include "ui/widgets/Stepper.h"
#include "ui/widgets/SwitchButton.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnhalt;

namespace {

// A shown, active window holding the control, so that it can take focus.
template <typename T>
struct Shown {
    // Parent of the control, so it deletes the control when Shown goes out of scope.
    QWidget window;
    T* control;
    // The window is appended as the last constructor argument, so T has to take its parent there.
    template <typename... Args>
    explicit Shown(Args&&... args) : control(new T(std::forward<Args>(args)..., &window))
    {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(control);
        window.show();
        window.activateWindow();
        // Activation arrives through the event loop, and a widget has keyboard focus only in the
        // active window. ASSERT_TRUE would not compile here, because it returns from the function
        // and this is a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        control->setFocus();
    }
};

}  // namespace

TEST(SwitchButton, TogglesWithSpaceAndAClickAnywhereOnIt)
{
    Shown<SwitchButton> s(QStringLiteral("Launch at login"));
    SwitchButton* b = s.control;
    QSignalSpy toggled(b, &SwitchButton::toggled);
    EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(b->hasFocus());

    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_TRUE(b->isChecked());
    QTest::mouseClick(b, Qt::LeftButton, {}, b->trackRect().center());
    EXPECT_FALSE(b->isChecked());
    // The label is part of the control, as a check box's is.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
    EXPECT_TRUE(b->isChecked());
    // One signal for each change: the key, the click on the track and the click on the label.
    EXPECT_EQ(toggled.size(), 3);

    // A disabled control ignores the click, so it keeps the checked state left by the last one.
    b->setEnabled(false);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->trackRect().center());
    EXPECT_TRUE(b->isChecked());
}

TEST(SwitchButton, IsACheckBoxNamedByItsLabel)
{
    Shown<SwitchButton> s(QStringLiteral("Alert me about heavy applications"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(s.control);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_EQ(iface->text(QAccessible::Name), "Alert me about heavy applications");
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_FALSE(iface->state().checked);
    // The interface is queried once and read again after the change: its state has to be live, not
    // a copy from the time of the query.
    s.control->setChecked(true);
    EXPECT_TRUE(iface->state().checked);
    EXPECT_TRUE(iface->state().focusable);
}

TEST(SwitchButton, LeavesRoomForItsLabel)
{
    SwitchButton b(QStringLiteral("Alert me about heavy applications"));
    b.resize(b.sizeHint());
    // With the label starting at x = 0, the difference is the gap between text and track, at least
    // 12 pixels at the hinted size.
    EXPECT_GE(b.trackRect().left() - b.fontMetrics().horizontalAdvance(b.text()), 12);
    // QRect::right() is left + width - 1, so width() - 1 is the last column inside the control.
    EXPECT_LE(b.trackRect().right(), b.width() - 1);
}

TEST(SegmentedControl, ArrowKeysMoveTheChoiceAndReportIt)
{
    Shown<SegmentedControl> s(QStringList{"1s", "2s", "5s", "10s"});
    SegmentedControl* c = s.control;
    QSignalSpy chosen(c, &SegmentedControl::activated);
    // Chosen from code, so the spy must stay empty.
    c->setCurrentIndex(1);
    EXPECT_EQ(chosen.size(), 0);
    c->segment(1)->setFocus();

    QTest::keyClick(c->segment(1), Qt::Key_Right);
    EXPECT_EQ(c->currentIndex(), 2);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 2);
    // Focus moves along with the choice, so the next key goes to the widget that has it now. Two
    // steps left from 2 end at 0 and bring the reports to three.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(c->currentIndex(), 0);
    EXPECT_EQ(chosen.size(), 3);

    // Only one segment is ever chosen; none when the value is not offered.
    int checked = 0;
    for (int i = 0; i < c->count(); ++i)
        checked += c->segment(i)->isChecked();
    EXPECT_EQ(checked, 1);
    // -1 clears the choice altogether, and the control must still accept a valid index afterwards.
    c->setCurrentIndex(-1);
    EXPECT_EQ(c->currentIndex(), -1);
    for (int i = 0; i < c->count(); ++i)
        EXPECT_FALSE(c->segment(i)->isChecked());
    c->setCurrentIndex(3);
    EXPECT_EQ(c->currentIndex(), 3);
}

TEST(SegmentedControl, SegmentsShareTheWidthEqually)
{
    SegmentedControl c(QStringList{"1s", "2s", "5s", "10s"});
    // 220 divides evenly into four segments of 55, so no leftover pixel can make one wider.
    c.setFixedWidth(220);
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    for (int i = 0; i < c.count(); ++i)
        EXPECT_EQ(c.segment(i)->width(), 55) << i;
}

TEST(Stepper, StepsWithinItsBoundsAndReportsOnlyChanges)
{
    Shown<Stepper> s(5, 120, 5);
    Stepper* st = s.control;
    QSignalSpy edited(st, &Stepper::valueEdited);
    st->setValue(15);
    EXPECT_EQ(edited.size(), 0);
    // A value out of range is clamped and not refused: 500 becomes the maximum, 120.
    st->setValue(500);
    EXPECT_EQ(st->value(), 120);
    st->setValue(15);

    // Each pair is a key and the value expected after it, starting from 15 in steps of 5. The
    // order matters, since every row continues from the one before.
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_Up, 20},    {Qt::Key_Right, 25}, {Qt::Key_Plus, 30}, {Qt::Key_Down, 25}, {Qt::Key_Left, 20},
        {Qt::Key_Minus, 15}, {Qt::Key_End, 120},  {Qt::Key_Up, 120},  {Qt::Key_Home, 5},  {Qt::Key_Down, 5},
    };
    for (const auto& [key, value] : keys) {
        QTest::keyClick(st, key);
        EXPECT_EQ(st->value(), value) << key;
    }
    // Ten keys were sent, but Up at 120 and Down at 5 changed nothing, which leaves eight reports.
    EXPECT_EQ(edited.size(), 8);
}

TEST(Stepper, IsASpinBoxWithAValueForAssistiveTechnology)
{
    Shown<Stepper> s(5, 120, 5);
    s.control->setValue(15);
    s.control->setAccessibleName(QStringLiteral("Wait 15 minutes before reminding me"));
    QSignalSpy edited(s.control, &Stepper::valueEdited);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(s.control);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::SpinBox);
    EXPECT_EQ(iface->text(QAccessible::Name), "Wait 15 minutes before reminding me");
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->currentValue().toInt(), 15);
    EXPECT_EQ(value->minimumValue().toInt(), 5);
    EXPECT_EQ(value->maximumValue().toInt(), 120);
    EXPECT_EQ(value->minimumStepSize().toInt(), 5);
    // A value set through the accessibility interface counts as the user's edit: unlike
    // setValue(), it emits valueEdited.
    value->setCurrentValue(40);
    EXPECT_EQ(s.control->value(), 40);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0][0].toInt(), 40);
}
