/*
 * Exercises the settings window with synthetic mouse, keyboard and wheel input and checks the
 * binding both ways: a control writes its setting, and a setting written elsewhere moves the
 * control. Every test but the one with a faked permission builds its own SettingsFixture, so
 * thresholds, login status and protected applications start afresh. Widgets are looked up by
 * object name, so those names are a contract between the view and these tests. Signal spies on the
 * settings count writes, which shows a control that echoes a value back. The generated moc file is
 * included at the end because UrlCatcher, a Q_OBJECT class, is declared in a source file.
 */
#include "ui/settings/SettingsFixture.h"

#include "ui/settings/AlertSettingsSection.h"
#include "ui/settings/AlertSwitchGroup.h"
#include "ui/settings/FormGroup.h"
#include "ui/settings/FormNote.h"
#include "ui/widgets/LinkButton.h"
#include "ui/widgets/SegmentedControl.h"
#include "ui/widgets/Stepper.h"
#include "ui/widgets/SwitchButton.h"

#include <QAccessible>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// Catches what QDesktopServices would open for one URL scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString& scheme) : scheme_(scheme)
    {
        // Qt calls the handler by slot name, so "open" must match a slot that takes one QUrl. From
        // here on, openUrl() for this scheme ends in `urls` and no browser starts.
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    // The registration holds for the whole process, not for one test, so it is withdrawn with the
    // catcher.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }

private:
    QString scheme_;
};

// isVisible() is false as soon as any ancestor is hidden, so texts in a hidden group or a closed
// window are left out. The order is that of the object tree, not of the screen, so callers only
// ask whether a text is contained.
QStringList shownLabelTexts(const QWidget& root)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    return texts;
}

QList<QWidget*> shownProtectedRows(const QWidget& root)
{
    QList<QWidget*> rows;
    for (QWidget* row : root.findChildren<QWidget*>(QStringLiteral("protectedRow")))
        if (row->isVisible())
            rows << row;
    // findChildren() returns rows in child order, which need not be the order on screen, so they
    // are sorted by position. y() is relative to the parent, so this holds for rows that share
    // one.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return rows;
}

// Whether a label shows `text` as written: it takes the room the plain text
// takes, and tells assistive technology the same words. Markup read as
// such, or an '&' read as a shortcut mark, shows other characters.
void expectShownAsWritten(const QLabel* label, const QString& text)
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(label) << text.toStdString();
    // The reference label is forced to plain text and takes the same font and wrapping, so that
    // only a different reading of the text can change the size. Read as markup, "<b>X</b>" would
    // be one letter wide instead of eight characters.
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(label->font());
    plain.setWordWrap(label->wordWrap());
    plain.setText(text);
    EXPECT_EQ(label->sizeHint().width(), plain.sizeHint().width()) << text.toStdString();
    EXPECT_EQ(label->sizeHint().height(), plain.sizeHint().height()) << text.toStdString();
    // The query takes a non-const object, hence the cast; the label is only read.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label));
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->text(QAccessible::Name), text);
}

// Returns the first button with exactly this text, or null when the row has none.
QPushButton* buttonIn(const QWidget* row, const QString& text)
{
    for (QPushButton* b : row->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Presses the slider's handle and drags it to x, holding the button.
void dragSliderTo(QSlider* slider, int x, bool press, bool release)
{
    // The option is filled by hand because QSlider's own initStyleOption() is protected. It has to
    // mirror the slider's current range and position, or the style would compute the handle's
    // rectangle for another value.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    // The press must land on the handle: a press on the groove would not start a drag. A long drag
    // is a series of calls, with `press` set on the first and `release` on the last, and the
    // button stays down in between.
    if (press)
        QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    // A move during a drag reports no changed button but the left one as held. x is not clamped,
    // so callers can pull past either end of the slider.
    QMouseEvent move(QEvent::MouseMove, QPointF(x, handle.center().y()), slider->mapToGlobal(QPointF(x, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    if (release)
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, handle.center().y()));
}

}  // namespace

TEST(SettingsView, FourSectionsInOrderWithTheirTexts)
{
    SettingsFixture f;
    QWidget& w = f.open();

    QList<FormSection*> sections = w.findChildren<FormSection*>();
    // Sorted by position, so the test checks the order the user sees and not the order of
    // creation.
    std::sort(sections.begin(), sections.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    QStringList titles;
    for (FormSection* s : sections)
        titles << s->header()->text();
    EXPECT_EQ(titles, (QStringList{"General", "Alerts", "Protection", "About"}));

    // Pairs of object name and exact text. A wording or version changed in the view has to be
    // changed here too.
    const std::pair<const char*, const char*> texts[] = {
        {"refreshNote", "The dashboard refreshes on this interval while it is open. With it closed, Tarnhalt samples "
                        "only while alerts are on, and then no faster than every 2 seconds."},
        {"alertsNote", "An application has to stay over the threshold for three samples. Tarnhalt will not remind you "
                       "again until the wait has passed, and it never pauses an application for you."},
        {"protectionNote", "Always protected: Tarnhalt, the desktop shell, the display server, the session's services "
                           "and other essential system processes. Root-owned processes are left alone."},
        {"protectedEmpty",
         "No extra applications are protected. Use an application's menu in the dashboard to add one."},
        {"tagline", "Take control of your computer's memory."},
        {"version", "1.0.0"},
        {"freezingNote", "Freezing pauses an app. It does not release its memory. Downloads, messages and background "
                         "tasks stop until you resume. Quitting Tarnhalt resumes everything it paused."},
    };
    for (const auto& [name, text] : texts) {
        QLabel* label = f.find<QLabel>(name);
        // find() only records a failure and returns null, so this stops the test before the
        // pointer is used.
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), text) << name;
        EXPECT_TRUE(label->isVisible()) << name;
    }
    for (const char* name : {"refreshNote", "alertsNote", "protectionNote", "protectedEmpty", "freezingNote"}) {
        auto* note = f.find<FormNote>(name);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->tone(), FormNote::Tone::secondary) << name;
    }
    // These captions are looked up by their text among the visible labels, not by object name.
    const QStringList labels = shownLabelTexts(w);
    for (const char* text : {"Appearance", "Refresh", "CPU", "Memory", "Version"})
        EXPECT_TRUE(labels.contains(text)) << text;
    EXPECT_EQ(f.find<SwitchButton>("launchAtLogin")->text(), "Launch at login");
    EXPECT_EQ(f.find<SwitchButton>("alertsSwitch")->text(), "Alert me about heavy applications");
    EXPECT_EQ(f.find<QPushButton>("quit")->text(), "Quit Tarnhalt");
}

TEST(SettingsView, LoginSwitchAndSentenceFollowTheStatus)
{
    // Only the value 1 may show the switch as on; each of the others has to leave it off. The
    // fixture is rebuilt for every value because the status is set before the window opens.
    for (int status : {0, 1, 2, 3, 7}) {
        SettingsFixture f;
        f.login->status = LoginItemService::Status{status};
        f.open();
        SCOPED_TRACE(status);
        EXPECT_EQ(f.find<SwitchButton>("launchAtLogin")->isChecked(), status == 1);
        // The expected sentence comes from the controller itself, so this checks that the view
        // shows it and not how it is worded.
        EXPECT_EQ(f.find<QLabel>("loginStatus")->text(),
                  LoginItemController::statusSentence(LoginItemService::Status{status}));
        EXPECT_FALSE(f.find<QLabel>("loginError")->isVisible());
    }
}

TEST(SettingsView, LoginSwitchSpringsBackOnFailureAndShowsTheErrorInRed)
{
    SettingsFixture f;
    f.login->failure = QStringLiteral("The autostart folder is read-only.");
    f.open();
    auto* toggle = f.find<SwitchButton>("launchAtLogin");
    auto* error = f.find<FormNote>("loginError");

    QTest::mouseClick(toggle, Qt::LeftButton);
    // The service counted the attempt but kept its status, so the switch must return to the status
    // and not stay where the click put it.
    EXPECT_EQ(f.login->changes, 1);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Launch at login could not be changed. The autostart folder is read-only.");
    EXPECT_EQ(error->tone(), FormNote::Tone::error);
    EXPECT_EQ(f.find<QLabel>("loginStatus")->text(),
              LoginItemController::statusSentence(LoginItemService::Status::notRegistered));

    // The service shares this state with the test through a shared_ptr, so clearing the failure
    // takes effect in the window that is already open.
    f.login->failure.reset();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(f.find<QLabel>("loginStatus")->text(),
              LoginItemController::statusSentence(LoginItemService::Status::enabled));

    // Turning it off again goes to the service too.
    QTest::keyClick(toggle, Qt::Key_Space);
    // Three attempts reached the service: the failed one, the one that turned it on and this one.
    EXPECT_EQ(f.login->changes, 3);
    EXPECT_EQ(f.login->status, LoginItemService::Status::notRegistered);
    EXPECT_FALSE(toggle->isChecked());
}

TEST(SettingsView, AppearancePickerWritesAndFollowsTheSetting)
{
    SettingsFixture f;
    f.open();
    auto* picker = f.find<QComboBox>("appearance");
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items << picker->itemText(i);
    EXPECT_EQ(items, (QStringList{"System", "Light", "Dark"}));
    EXPECT_EQ(picker->currentText(), "System");

    QSignalSpy writes(&f.settings, &AppSettings::appearanceChanged);
    // On a closed combo box the Down key moves one entry: System to Light, then Light to Dark,
    // with one write each.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(f.settings.appearance(), AppearanceChoice::light);
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(f.settings.appearance(), AppearanceChoice::dark);
    EXPECT_EQ(writes.size(), 2);

    // Written elsewhere: shown at once, and not written back.
    f.settings.setAppearance(AppearanceChoice::system);
    EXPECT_EQ(picker->currentText(), "System");
    // The third signal comes from the test's own setter. A picker that wrote a different value in
    // response would add a fourth.
    EXPECT_EQ(writes.size(), 3);
}

TEST(SettingsView, RefreshSegmentsAre220WideAndWriteTheirInterval)
{
    SettingsFixture f;
    f.open();
    auto* refresh = f.find<SegmentedControl>("refresh");
    EXPECT_EQ(refresh->width(), 220);
    QStringList labels;
    for (int i = 0; i < refresh->count(); ++i)
        labels << refresh->segment(i)->text();
    EXPECT_EQ(labels, (QStringList{"1s", "2s", "5s", "10s"}));
    EXPECT_EQ(refresh->currentIndex(), 1);

    QSignalSpy writes(&f.settings, &AppSettings::refreshSecondsChanged);
    // Segment index and the seconds it stands for. The order starts away from the preselected 2s,
    // and each click picks a segment other than the current one, so four clicks give exactly four
    // writes: 5, 10, 1, 2.
    const std::pair<int, qint64> clicks[] = {{2, 5}, {3, 10}, {0, 1}, {1, 2}};
    for (const auto& [index, seconds] : clicks) {
        QTest::mouseClick(refresh->segment(index), Qt::LeftButton);
        EXPECT_EQ(f.settings.refreshSeconds(), seconds);
        EXPECT_EQ(refresh->currentIndex(), index);
    }
    EXPECT_EQ(writes.size(), 4);

    f.settings.setRefreshSeconds(10);
    EXPECT_EQ(refresh->currentIndex(), 3);
    EXPECT_TRUE(refresh->segment(3)->isChecked());
    // One more than after the clicks: the setter's own signal, with nothing written back by the
    // control.
    EXPECT_EQ(writes.size(), 5);
}

// Scrolling the page over a slider or the pop-up must not change them.
TEST(SettingsView, TheWheelScrollsThePageOverControlsWithoutFocus)
{
    SettingsFixture f;
    QWidget& w = f.open();
    auto* scroll = f.find<QScrollArea>("settingsScroll");
    auto* cpu = f.find<QSlider>("cpuSlider");
    auto* picker = f.find<QComboBox>("appearance");
    // Without room to scroll, the checks below could not tell a page that scrolls from one that
    // ignores the wheel.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Focus is parked on a control that is not turned below, so neither the picker nor the slider
    // has it.
    f.find<SwitchButton>("launchAtLogin")->setFocus();

    const auto turn = [](QWidget* target, int steps) {
        const QPointF at = QRectF(target->rect()).center();
        // One notch of a wheel is 120 units, and a negative angle scrolls down. So `turn(w, 1)`
        // moves the page down and `turn(w, -1)` raises a slider. The event goes straight to the
        // target; if the target ignores it, Qt passes it on to the parents, which is how it
        // reaches the scroll area.
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    turn(picker, 1);
    EXPECT_EQ(f.settings.appearance(), AppearanceChoice::system);
    EXPECT_FALSE(picker->hasFocus());
    const int scrolled = scroll->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    turn(cpu, 1);
    EXPECT_EQ(f.settings.cpuThreshold(), 80.0);
    // Compared with the position after the first turn, so the page must still have room left after
    // one notch.
    EXPECT_GT(scroll->verticalScrollBar()->value(), scrolled);

    // Once chosen with the keyboard or a click, the wheel moves the slider.
    cpu->setFocus();
    turn(cpu, -1);
    // Only that the value moved is checked, since how many steps one notch makes depends on Qt's
    // wheel settings.
    EXPECT_NE(f.settings.cpuThreshold(), 80.0);
}

TEST(SettingsView, ValueTexts)
{
    SettingsFixture f;
    f.open();
    auto* cpu = f.find<QLabel>("cpuValue");
    auto* memory = f.find<QLabel>("memoryValue");
    auto* wait = f.find<QLabel>("cooldownLabel");

    // 92.5 fixes the rounding: halves go up to 93, whereas printf's "%.0f" rounds that tie to the
    // even 92.
    const std::pair<double, const char*> cpuCases[] = {
        {90, "90% of one core"}, {92.5, "93% of one core"}, {20, "20% of one core"}, {400, "400% of one core"}};
    for (const auto& [value, text] : cpuCases) {
        f.settings.setCpuThreshold(value);
        EXPECT_EQ(cpu->text(), text) << value;
    }
    // Units are decimal, so half a gigabyte reads 500 MB, and whole gigabytes carry no ".0".
    const std::pair<double, const char*> memoryCases[] = {
        {0.5, "500 MB"}, {1.5, "1.5 GB"}, {16, "16 GB"}, {1, "1 GB"}, {2, "2 GB"}};
    for (const auto& [value, text] : memoryCases) {
        f.settings.setMemoryThresholdGB(value);
        EXPECT_EQ(memory->text(), text) << value;
    }
    const std::pair<qint64, const char*> waitCases[] = {
        {15, "Wait 15 minutes before reminding me"},
        {5, "Wait 5 minutes before reminding me"},
        {120, "Wait 120 minutes before reminding me"},
    };
    for (const auto& [minutes, text] : waitCases) {
        f.settings.setCooldownMinutes(minutes);
        EXPECT_EQ(wait->text(), text) << minutes;
        // The stepper shows no sentence of its own, so its accessible name has to change together
        // with the label.
        EXPECT_EQ(f.find<Stepper>("cooldownStepper")->accessibleName(), text);
    }
}

TEST(SettingsView, CpuSliderSnapsToTensAndItsTextFollowsWhileDragging)
{
    SettingsFixture f;
    f.open();
    auto* slider = f.find<QSlider>("cpuSlider");
    auto* text = f.find<QLabel>("cpuValue");
    // The slider counts in tens of percent: position 8 is a threshold of 80, and its range of 2 to
    // 40 covers 20 to 400.
    EXPECT_EQ(slider->value() * 10, 80);

    // Drag across the groove without letting go: every position is a step.
    bool first = true;
    QList<double> seen;
    for (int x = 0; x <= slider->width(); x += 7) {
        dragSliderTo(slider, x, first, false);
        first = false;
        // Stops the test if the first press missed the handle, since the moves that follow would
        // then change nothing.
        ASSERT_TRUE(slider->isSliderDown());
        const double value = f.settings.cpuThreshold();
        EXPECT_EQ(std::fmod(value, 10.0), 0.0) << value;
        EXPECT_GE(value, 20.0);
        EXPECT_LE(value, 400.0);
        // "%.0f" is enough here because the values are multiples of ten, with no half to round.
        EXPECT_EQ(text->text(), QString::asprintf("%.0f", value) + "% of one core");
        if (seen.isEmpty() || seen.last() != value)
            seen << value;
    }
    // The release lies 40 pixels past the right edge, so the value must stop at the upper bound.
    dragSliderTo(slider, slider->width() + 40, false, true);
    EXPECT_EQ(f.settings.cpuThreshold(), 400.0);
    EXPECT_EQ(seen.first(), 20.0);
    // `seen` grows only when the value changes, so more than ten entries show that the setting
    // followed the drag and did not jump from end to end.
    EXPECT_GT(seen.size(), 10);

    // The keyboard moves one step at a time and stops at the ends.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(f.settings.cpuThreshold(), 390.0);
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(f.settings.cpuThreshold(), 20.0);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(f.settings.cpuThreshold(), 20.0);
}

TEST(SettingsView, MemorySliderSnapsToHalvesOfAGigabyte)
{
    SettingsFixture f;
    f.open();
    auto* slider = f.find<QSlider>("memorySlider");
    auto* text = f.find<QLabel>("memoryValue");
    bool first = true;
    for (int x = 0; x <= slider->width(); x += 11) {
        dragSliderTo(slider, x, first, false);
        first = false;
        const double value = f.settings.memoryThresholdGB();
        // Halves are exact in binary floating point, so the remainder can be compared with zero
        // without a tolerance.
        EXPECT_EQ(std::fmod(value, 0.5), 0.0) << value;
        EXPECT_GE(value, 0.5);
        EXPECT_LE(value, 16.0);
        EXPECT_EQ(text->text(), memoryThresholdText(value));
    }
    // Let go beyond the left edge: the value stops at the lower bound, and the key presses below
    // start from there.
    dragSliderTo(slider, -40, false, true);
    EXPECT_EQ(f.settings.memoryThresholdGB(), 0.5);
    EXPECT_EQ(text->text(), "500 MB");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(f.settings.memoryThresholdGB(), 1.0);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(f.settings.memoryThresholdGB(), 16.0);
    EXPECT_EQ(text->text(), "16 GB");
}

TEST(SettingsView, AValueBetweenStepsIsShownAndNotWrittenBack)
{
    SettingsFixture f;
    // All three values lie between or off the controls' steps and are stored before the spies
    // exist, so any write counted while the window opens would come from the view.
    f.settings.setCpuThreshold(92.5);
    f.settings.setMemoryThresholdGB(1.2);
    f.settings.setCooldownMinutes(7);
    QSignalSpy cpuWrites(&f.settings, &AppSettings::cpuThresholdChanged);
    QSignalSpy memoryWrites(&f.settings, &AppSettings::memoryThresholdGBChanged);
    QSignalSpy waitWrites(&f.settings, &AppSettings::cooldownMinutesChanged);
    f.open();
    f.settings.setCpuThreshold(147);
    // 147 is 14.7 steps of ten, so the handle goes to 15. The setting must stay 147; a slider that
    // wrote its position back would make it 150.
    EXPECT_EQ(f.find<QSlider>("cpuSlider")->value(), 15);
    EXPECT_EQ(f.settings.cpuThreshold(), 147.0);
    EXPECT_EQ(f.find<QLabel>("cpuValue")->text(), "147% of one core");
    EXPECT_EQ(f.settings.memoryThresholdGB(), 1.2);
    EXPECT_EQ(f.find<QLabel>("memoryValue")->text(), "1.2 GB");
    EXPECT_EQ(f.settings.cooldownMinutes(), 7);
    // The single write is the test's own 147. The other two settings were never written after the
    // spies were set up, so opening the window changed neither.
    EXPECT_EQ(cpuWrites.size(), 1);
    EXPECT_EQ(memoryWrites.size(), 0);
    EXPECT_EQ(waitWrites.size(), 0);
}

TEST(SettingsView, WaitStepperMovesInFivesWithinItsBounds)
{
    SettingsFixture f;
    f.open();
    auto* stepper = f.find<Stepper>("cooldownStepper");
    auto* label = f.find<QLabel>("cooldownLabel");
    QSignalSpy writes(&f.settings, &AppSettings::cooldownMinutesChanged);

    QTest::mouseClick(stepper, Qt::LeftButton, {}, stepper->upRect().center());
    // From the default 15 minutes one step up gives 20, and the two steps down that follow give
    // 10.
    EXPECT_EQ(f.settings.cooldownMinutes(), 20);
    EXPECT_EQ(label->text(), "Wait 20 minutes before reminding me");
    QTest::mouseClick(stepper, Qt::LeftButton, {}, stepper->downRect().center());
    QTest::mouseClick(stepper, Qt::LeftButton, {}, stepper->downRect().center());
    EXPECT_EQ(f.settings.cooldownMinutes(), 10);

    stepper->setFocus();
    QTest::keyClick(stepper, Qt::Key_Down);
    EXPECT_EQ(f.settings.cooldownMinutes(), 5);
    const int before = static_cast<int>(writes.size());
    QTest::keyClick(stepper, Qt::Key_Down);
    EXPECT_EQ(f.settings.cooldownMinutes(), 5);
    // At the lower bound a further step must not even emit a change, which the equal value alone
    // would not show.
    EXPECT_EQ(writes.size(), before);

    f.settings.setCooldownMinutes(115);
    QTest::keyClick(stepper, Qt::Key_Up);
    EXPECT_EQ(f.settings.cooldownMinutes(), 120);
    QTest::keyClick(stepper, Qt::Key_Up);
    QTest::mouseClick(stepper, Qt::LeftButton, {}, stepper->upRect().center());
    EXPECT_EQ(f.settings.cooldownMinutes(), 120);
    EXPECT_EQ(label->text(), "Wait 120 minutes before reminding me");

    // An odd stored value steps by five from where it is.
    f.settings.setCooldownMinutes(7);
    QTest::keyClick(stepper, Qt::Key_Up);
    // 7 plus 5 is 12: the step is added to the stored value, which is not first rounded to a
    // multiple of five.
    EXPECT_EQ(f.settings.cooldownMinutes(), 12);
}

TEST(SettingsView, AlertsSwitchShowsTheSettingNotItsLastPosition)
{
    SettingsFixture f;
    f.open();
    auto* toggle = f.find<SwitchButton>("alertsSwitch");
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(f.find<QLabel>("alertError")->isVisible());
    EXPECT_FALSE(f.find<QPushButton>("openNotificationSettings")->isVisible());

    QTest::mouseClick(toggle, Qt::LeftButton);
    // The outcome of the click is left to the model. The view only has to agree with the setting
    // and the model's error, whatever they are.
    EXPECT_EQ(toggle->isChecked(), f.settings.alertsEnabled());
    EXPECT_EQ(f.find<QLabel>("alertError")->isVisible(), f.model->alertError().has_value());

    f.settings.setAlertsEnabled(true);
    EXPECT_TRUE(toggle->isChecked());
    f.settings.setAlertsEnabled(false);
    EXPECT_FALSE(toggle->isChecked());
}

// The permission is asked for asynchronously and refused; the model's
// part (clear the message, ask, report the refusal) is played by a fake,
// since nothing public sets the model's alertError.
TEST(SettingsView, RefusedPermissionLeavesTheSwitchOffAndOffersTheSettings)
{
    const QString refused =
        QStringLiteral("Notifications are unavailable: no notification service answers on this desktop.");
    struct Permission {
        bool on = false;
        std::optional<QString> error;
        int asked = 0;
        int opened = 0;
    } p;
    // The binding's callbacks capture this pointer by reference, because the group can only be
    // built from a finished binding. It must be set before a callback uses it.
    AlertSwitchGroup* group = nullptr;
    AlertSwitching binding;
    binding.isOn = [&] { return p.on; };
    binding.error = [&] { return p.error; };
    binding.turn = [&](bool on) {
        // Clearing the error and refreshing before the question is asked is what makes an old
        // message vanish at once on a second try.
        p.error.reset();
        group->refresh();
        if (!on) {
            p.on = false;
            group->refresh();
            return;
        }
        ++p.asked;
        // The answer is put off to the next turn of the event loop, as a real service would answer
        // after the click has returned.
        QTimer::singleShot(0, [&] {
            p.on = false;
            p.error = refused;
            group->refresh();
        });
    };
    binding.openSettings = [&] { ++p.opened; };
    QWidget window;
    group = new AlertSwitchGroup(binding, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(group->toggle(), Qt::LeftButton);
    EXPECT_FALSE(group->toggle()->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return group->message()->isVisible(); }));
    EXPECT_EQ(group->message()->text(), refused);
    EXPECT_EQ(group->message()->tone(), FormNote::Tone::error);
    EXPECT_TRUE(group->openSettingsButton()->isVisible());
    EXPECT_FALSE(group->toggle()->isChecked());
    QTest::mouseClick(group->openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(p.opened, 1);

    // Trying again clears the message at once; the refusal brings it back.
    QTest::keyClick(group->toggle(), Qt::Key_Space);
    // Checked before qWaitFor() turns the event loop, while the second refusal is still pending.
    EXPECT_FALSE(group->message()->isVisible());
    EXPECT_FALSE(group->openSettingsButton()->isVisible());
    EXPECT_FALSE(group->toggle()->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return group->message()->isVisible(); }));
    EXPECT_EQ(p.asked, 2);

    // Granted elsewhere: the switch follows.
    p.on = true;
    p.error.reset();
    // The group is told nothing but to refresh; it has to read the new state through the binding.
    group->refresh();
    EXPECT_TRUE(group->toggle()->isChecked());
    EXPECT_FALSE(group->message()->isVisible());
}

// The same path through the real model: the notification service refuses.
TEST(SettingsView, ARefusalFromTheNotificationServiceReachesTheView)
{
    SettingsFixture f;
    f.open();
    f.model->start();
    auto* toggle = f.find<SwitchButton>("alertsSwitch");
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_EQ(f.notifications.requests.size(), 1u);
    // The fake keeps each request as a callback until the test answers it. `false` is a refusal,
    // and the checks that follow need no wait because the answer reaches the view within this
    // call.
    f.notifications.requests.front()(false);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(f.find<QLabel>("alertError")->isVisible());
    EXPECT_EQ(f.find<QLabel>("alertError")->text(),
              "Notifications are unavailable: no notification service answers on this desktop.");
    QTest::mouseClick(f.find<QPushButton>("openNotificationSettings"), Qt::LeftButton);
    EXPECT_EQ(f.notifications.settingsOpened, 1);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(f.find<QLabel>("alertError")->isVisible());
    // The second click clears the message and asks again. That request stays unanswered, so no new
    // refusal appears.
    EXPECT_EQ(f.notifications.requests.size(), 2u);
}

TEST(SettingsView, ProtectedApplicationsFollowTheStoreAndRemoveCallsUnprotect)
{
    SettingsFixture f;
    QWidget& w = f.open();
    auto* empty = f.find<QLabel>("protectedEmpty");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(shownProtectedRows(w).isEmpty());

    // Protected from the dashboard while the window is open.
    f.settings.addProtectedApp(QStringLiteral("org.example.Zed"), QStringLiteral("Zed"));
    f.settings.addProtectedApp(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    // New rows become visible and get their positions only when the event loop turns; before that,
    // the helper would skip or misorder them.
    f.settle();
    QList<QWidget*> rows = shownProtectedRows(w);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(empty->isVisible());
    // Zed was added first but Editor stands above it: the rows are ordered by name, not by time of
    // adding.
    EXPECT_TRUE(shownLabelTexts(*rows[0]).contains("Editor"));
    EXPECT_TRUE(shownLabelTexts(*rows[1]).contains("Zed"));
    // The user sees names only; the identifier behind an entry must not turn up in any label.
    for (const QString& text : shownLabelTexts(w))
        EXPECT_FALSE(text.contains("org.example")) << text.toStdString();

    QTest::mouseClick(buttonIn(rows[1], "Remove"), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(f.settings.protectedApps(), (QList<ProtectedApp>{{"org.example.Editor", "Editor"}}));
    // Fetched again because settle() carries out deferred deletions, which may leave the earlier
    // row pointers dangling.
    rows = shownProtectedRows(w);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(empty->isVisible());

    QTest::mouseClick(buttonIn(rows[0], "Remove"), Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(f.settings.protectedApps().isEmpty());
    EXPECT_TRUE(shownProtectedRows(w).isEmpty());
    EXPECT_TRUE(empty->isVisible());
    // Unlike the helper, this search also finds hidden widgets, so it proves that removed rows
    // were deleted and not just hidden.
    EXPECT_TRUE(w.findChildren<QWidget*>(QStringLiteral("protectedRow")).isEmpty());
}

// Names from desktop entries and the system's error descriptions may hold
// anything; the form shows them as they are written.
TEST(SettingsView, TextsFromOutsideShowAsWritten)
{
    SettingsFixture f;
    f.login->failure = QStringLiteral("<b>/home/me/.config/autostart</b> is read-only.");
    QWidget& w = f.open();
    // Each name is a different trap: a tag, an '&' that could mark a shortcut, an image tag, and
    // an entity mixed with a tag.
    const QString names[] = {
        QStringLiteral("<b>X</b>"),
        QStringLiteral("Tom & Jerry"),
        QStringLiteral("<img src=\"/usr/share/pixmaps/debian-logo.png\">Viewer"),
        QStringLiteral("Caf&eacute; <i>Menu</i>"),
    };
    for (const QString& name : names)
        f.settings.addProtectedApp("org.example." + QString::number(qHash(name)), name);
    f.settle();
    const QList<QWidget*> rows = shownProtectedRows(w);
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(std::size(names)));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The row is found by its button's accessible name because the label's text is what is
        // being tested, and no order of these names is assumed.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const QWidget* r) {
            const QPushButton* remove = buttonIn(r, QStringLiteral("Remove"));
            return remove && remove->accessibleName() == "Remove " + name;
        });
        ASSERT_NE(row, rows.end());
        expectShownAsWritten((*row)->findChild<QLabel*>(), name);
    }

    QTest::mouseClick(f.find<SwitchButton>("launchAtLogin"), Qt::LeftButton);
    auto* error = f.find<FormNote>("loginError");
    ASSERT_TRUE(error->isVisible());
    expectShownAsWritten(error, "Launch at login could not be changed. " + *f.login->failure);
}

TEST(SettingsView, HomePageLinkOpensTheConfiguredAddress)
{
    SettingsFixture f;
    f.open();
    const QUrl home(QStringLiteral(TARNHALT_HOMEPAGE_URL));
    // Set up before the first click, with the scheme taken from the configured address, so that
    // the link cannot reach a real browser.
    UrlCatcher catcher(home.scheme());
    auto* link = f.find<LinkButton>("homePage");
    EXPECT_TRUE(home.toString().contains(link->text())) << link->text().toStdString();
    QTest::mouseClick(link, Qt::LeftButton);
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Space);
    // One entry from the mouse click and one from the Space key.
    EXPECT_EQ(catcher.urls, (QList<QUrl>{home, home}));
}

TEST(SettingsView, TheViewCountsNoObserverOfItsOwnAndShowsWhatChangedWhileClosed)
{
    SettingsFixture f;
    QWidget& w = f.open();
    // The presenter counts the window once per showing; the view adds nothing.
    EXPECT_EQ(f.model->schedule().settingsObservers(), 0);
    // Closing only hides the window, which the fixture still owns, so the same view has to show
    // both changes when it appears again.
    w.close();
    f.settings.setRefreshSeconds(5);
    f.settings.setCpuThreshold(200);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(f.model->schedule().settingsObservers(), 0);
    EXPECT_EQ(f.find<SegmentedControl>("refresh")->currentIndex(), 2);
    EXPECT_EQ(f.find<QLabel>("cpuValue")->text(), "200% of one core");
}

TEST(SettingsView, ControlsAreNamedForAssistiveTechnology)
{
    SettingsFixture f;
    f.open();
    const std::pair<QWidget*, QAccessible::Role> cases[] = {
        {f.find<SwitchButton>("launchAtLogin"), QAccessible::CheckBox},
        {f.find<SwitchButton>("alertsSwitch"), QAccessible::CheckBox},
        {f.find<QSlider>("cpuSlider"), QAccessible::Slider},
        {f.find<QSlider>("memorySlider"), QAccessible::Slider},
        {f.find<Stepper>("cooldownStepper"), QAccessible::SpinBox},
    };
    // names[i] belongs to cases[i], so the two lists must keep the same order. The stepper's name
    // includes the default wait of 15 minutes.
    const char* names[] = {"Launch at login", "Alert me about heavy applications",   "CPU",
                           "Memory",          "Wait 15 minutes before reminding me", "Appearance"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(cases[i].first);
        ASSERT_TRUE(iface) << names[i];
        EXPECT_EQ(iface->role(), cases[i].second) << names[i];
        EXPECT_EQ(iface->text(QAccessible::Name), names[i]);
    }
    // A combo box is named by its current text; its label is a relation.
    QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(f.find<QComboBox>("appearance"));
    ASSERT_TRUE(picker);
    QStringList labels;
    // Each relation pairs another accessible object with its role; asking for Label leaves the
    // objects that label the picker, and there must be exactly one.
    for (const auto& [other, relation] : picker->relations(QAccessible::Label))
        labels << other->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList{"Appearance"});
}

#include "SettingsViewTest.moc"
