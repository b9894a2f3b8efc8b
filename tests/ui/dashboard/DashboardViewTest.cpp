/*
 * These tests drive the dashboard widgets against a sample model and compare what each widget
 * shows with what the model was given. A scene is built, samples are pushed through it, and
 * labels, rows, focus, paint events and signals are then read back from the live widget tree.
 * Tests that need real layout, focus or pointer input show the view first; the others query the
 * hidden tree through visibility relative to a parent. Effects that arrive through the event loop
 * are polled with a timeout, while model changes are mostly checked straight after the call.
 */
#include "ui/dashboard/DashboardView.h"

#include "support/QtPrinters.h"
#include "ui/dashboard/ApplicationList.h"
#include "ui/dashboard/ApplicationListModel.h"
#include "ui/dashboard/ApplicationRow.h"
#include "ui/dashboard/DashboardHeader.h"
#include "ui/dashboard/DashboardPanel.h"
#include "ui/dashboard/DashboardTestSupport.h"
#include "ui/dashboard/MemoryCard.h"
#include "ui/dashboard/NoticeBanner.h"
#include "ui/dashboard/SearchSortBar.h"
#include "ui/style/Colors.h"
#include "ui/widgets/ActionButton.h"
#include "ui/widgets/SymbolButton.h"
#include "ui/widgets/ToneLabel.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// Searches the whole subtree, not just direct children, and gives null when no object has both the
// name and the type T. Several callers dereference the result at once, so renaming a widget's
// object name crashes those tests rather than failing them.
template <typename T>
T* child(const QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Returns an empty string for a hidden label as well as for a missing one, so an expectation of
// QString() cannot tell the two apart. Visibility is taken relative to the parent, which lets it
// work on a view that was never shown. The const_cast is there because isVisibleTo takes a
// non-const pointer.
QString labelText(const QWidget& parent, const char* name)
{
    auto* label = child<QLabel>(parent, name);
    return label && label->isVisibleTo(const_cast<QWidget*>(&parent)) ? label->text() : QString();
}

}  // namespace

// Walks one card through measuring, unavailable, figures, overfull figures and unavailable again,
// without showing the view. The same scene is kept throughout because the last step depends on a
// sample having come before it.
TEST(DashboardView, MemoryCardInItsThreeStates)
{
    DashboardScene d;
    MemoryCard& card = *d.view.memoryCard();
    EXPECT_EQ(card.state(), MemoryCard::State::measuring);
    EXPECT_EQ(labelText(card, "memoryStatus"), "Measuring memory…");

    // An empty optional is still a sample: it moves the card out of measuring even though it
    // carries no figures.
    d.sample.apply(std::nullopt, {});
    EXPECT_EQ(card.state(), MemoryCard::State::unavailable);
    EXPECT_EQ(labelText(card, "memoryStatus"), "Memory figures are unavailable right now.");

    d.sample.apply(SampleDashboard::memory(6 * GB, 16 * GB, MemoryPressure::warning), {});
    EXPECT_EQ(card.state(), MemoryCard::State::figures);
    EXPECT_EQ(labelText(card, "memoryStatus"), QString());
    EXPECT_EQ(labelText(card, "memoryPressure"), "Warning");
    // 6 of 16 GB is a share of 0.375. The label rounds that to 38%, while the bar keeps the
    // unrounded value, so the two are checked separately.
    EXPECT_EQ(labelText(card, "memoryPercent"), "38%");
    EXPECT_EQ(labelText(card, "memoryHeadline"), "6 GB RAM used");
    EXPECT_EQ(labelText(card, "memoryDetail"), "10 GB available · 16 GB on this computer");
    EXPECT_DOUBLE_EQ(child<MemoryBar>(card, "memoryBar")->share(), 0.375);

    // Used beyond the total: full, and nothing available.
    d.sample.apply(SampleDashboard::memory(17 * GB, 16 * GB, MemoryPressure::critical), {});
    // 17 of 16 GB would give a share of 1.0625 and minus 1 GB available; the card limits these to
    // 1.0 and 0 bytes.
    EXPECT_EQ(labelText(card, "memoryPressure"), "Critical");
    EXPECT_EQ(labelText(card, "memoryPercent"), "100%");
    EXPECT_EQ(labelText(card, "memoryDetail"), "0 bytes available · 16 GB on this computer");
    EXPECT_DOUBLE_EQ(child<MemoryBar>(card, "memoryBar")->share(), 1.0);

    // Figures gone again after a sample: unavailable, not measuring.
    d.sample.apply(std::nullopt, {});
    EXPECT_EQ(labelText(card, "memoryStatus"), "Memory figures are unavailable right now.");
}

TEST(DashboardView, MemoryBarSpeaksItsShare)
{
    DashboardScene d;
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {});
    // The interface belongs to Qt's accessibility cache, so the test must not delete it. With 4 of
    // 16 GB in use the spoken value is 25%.
    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(child<MemoryBar>(*d.view.memoryCard(), "memoryBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), "Memory in use");
    EXPECT_EQ(bar->text(QAccessible::Value), "25%");
}

// A new figure counts up on screen; it always lands on the new value.
TEST(DashboardView, HeadlineCountsToTheNewFigure)
{
    DashboardScene d;
    d.shown();
    MemoryCard& card = *d.view.memoryCard();
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {});
    EXPECT_EQ(labelText(card, "memoryHeadline"), "4 GB RAM used");
    d.sample.apply(SampleDashboard::memory(9 * GB, 16 * GB), {});
    // These two are read right after the sample, while the visible label may still be counting.
    // The card's target text and the accessible name must hold the final figure at once; only the
    // visible text is polled.
    EXPECT_EQ(card.headlineText(), "9 GB RAM used");
    EXPECT_EQ(child<QLabel>(card, "memoryHeadline")->accessibleName(), "9 GB RAM used");
    EXPECT_TRUE(QTest::qWaitFor([&] { return labelText(card, "memoryHeadline") == "9 GB RAM used"; }, 5000));
}

// A sample whose figures read as the ones shown paints nothing: no count,
// no row, no bar. One that changes a figure repaints what shows it.
TEST(DashboardView, ASampleThatShowsNothingNewPaintsNothing)
{
    // Installed on the application, this filter sees the events of every object, so it narrows
    // them to the scope widget and its descendants. isAncestorOf does not count the widget itself,
    // hence the separate comparison. The widget type has to be tested before the cast, and
    // returning false lets each event go on to its receiver.
    struct PaintCounter : QObject {
        QWidget* scope = nullptr;
        int paints = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && o->isWidgetType() &&
                (o == scope || scope->isAncestorOf(static_cast<QWidget*>(o))))
                ++paints;
            return false;
        }
    };
    DashboardScene d;
    d.shown();
    auto a = d.sample.app("Alpha", 201, 4 * GB, 1.0);
    auto b = d.sample.app("Bravo", 202, 2 * GB, 20.0);
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {a, b});
    QTest::qWait(450);  // the count to the first figure is over

    // Counting starts only after the wait above, so paints from showing the view and from the
    // first sample are left out.
    PaintCounter counter;
    counter.scope = &d.view;
    qApp->installEventFilter(&counter);
    // Each change is too small to alter the displayed text: 4096 bytes on gigabyte figures, and
    // 1.0 to 1.01 percent CPU. The total moves by 8192 bytes for the same reason.
    a.memory += 4096;
    a.cpuPercent = 1.01;
    b.memory -= 4096;
    d.sample.apply(SampleDashboard::memory(4 * GB + 8192, 16 * GB), {a, b});
    QTest::qWait(450);
    // The wait before this check matters: paints are delivered through the event loop, so a count
    // read straight after the sample would be zero in any case.
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(d.row(a)->rowData().app.memory, 4 * GB + 4096);  // kept for the row's actions

    // The counterpart to the quiet sample: only Bravo's CPU figure changes, from 20 to 35. Without
    // it, a filter that never counted anything would pass the test.
    b.cpuPercent = 35.0;
    d.sample.apply(SampleDashboard::memory(4 * GB + 8192, 16 * GB), {a, b});
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 2000));
    qApp->removeEventFilter(&counter);
}

TEST(DashboardView, HeaderCountsRecordsWhetherListedOrNot)
{
    DashboardScene d;
    // The label is tested with isVisibleTo because the view is never shown here; isVisible would
    // be false throughout.
    ToneLabel* frozen = d.view.header()->frozenLabel();
    EXPECT_FALSE(frozen->isVisibleTo(&d.view));

    const auto a = d.sample.app("Alpha", 201, 1 * GB);
    const auto b = d.sample.app("Bravo", 202, 1 * GB);
    const auto c = d.sample.app("Charlie", 203, 1 * GB);
    // Leaves the model with three frozen records before any sample has been applied, so the count
    // in the header cannot come from listed rows.
    d.sample.inheritFrozen({a, b, c});
    ASSERT_EQ(d.model().records().size(), 3u);
    EXPECT_TRUE(frozen->isVisibleTo(&d.view));
    EXPECT_EQ(frozen->text(), "3 frozen");

    // None of them listed in this sample: still three records.
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {d.sample.app("Delta", 204, 1 * GB)});
    EXPECT_EQ(frozen->text(), "3 frozen");

    // With no records left the label is hidden, rather than reading zero.
    d.model().resumeAll();
    EXPECT_FALSE(frozen->isVisibleTo(&d.view));
}

TEST(DashboardView, HeaderMenuAndTitle)
{
    DashboardScene d;
    SymbolButton* button = d.view.header()->menuButton();
    EXPECT_EQ(button->toolTip(), "Settings and quit");
    EXPECT_EQ(button->size(), QSize(28, 28));
    QStringList items;
    // Separators are turned into "-" so that a single list comparison checks the texts, their
    // order and the place of the separator.
    for (QAction* a : d.view.header()->menu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{"Settings…", "-", "Quit Tarnhalt"}));
    // Without a presenter "Settings…" does nothing.
    d.view.header()->menu()->actions().first()->trigger();

    // Assistive technologies open the menu with the button's Press action.
    d.shown();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(access && access->actionInterface());
    EXPECT_TRUE(access->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The menu is polled for instead of checked at once, since the press action need not have
    // opened it by the time doAction returns. It is closed again before the remaining checks.
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.view.header()->menu()->isVisible(); }, 2000));
    d.view.header()->menu()->close();

    QStringList texts;
    for (QLabel* l : d.view.header()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Tarnhalt"));
    EXPECT_TRUE(texts.contains("Free software for the Linux desktop"));
}

TEST(DashboardView, QuitResumesEverythingFirst)
{
    DashboardScene d;
    const auto a = d.sample.app("Alpha", 201, 1 * GB);
    d.sample.inheritFrozen({a});
    // Makes sure the process really starts out stopped; otherwise the check that it runs after
    // quitting would prove nothing.
    ASSERT_TRUE(d.sample.facts.processes[a.pid].isStopped());
    // Picks Quit by position, so an entry added after it in the menu would be triggered here
    // instead.
    d.view.header()->menu()->actions().last()->trigger();
    EXPECT_TRUE(d.model().didShutdown());
    EXPECT_FALSE(d.sample.facts.processes[a.pid].isStopped());
    EXPECT_TRUE(d.model().records().empty());
}

TEST(DashboardView, NoticeShowsWrapsAndDismisses)
{
    DashboardScene d;
    d.shown();
    NoticeBanner* banner = d.view.notice();
    EXPECT_FALSE(banner->isVisible());
    // The height without a notice is the baseline: it must grow while the banner is up and return
    // to exactly this value after dismissal.
    const int without = d.view.sizeHint().height();

    const QString text = QStringLiteral("Chromium could not be resumed. Tarnhalt will try again when it quits. "
                                        "Pausing is off because Tarnhalt cannot save its recovery records.");
    d.model().setNotice(text);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->textLabel()->text(), text);
    EXPECT_TRUE(banner->textLabel()->wordWrap());
    EXPECT_EQ(banner->dismissButton()->toolTip(), "Dismiss");
    // A long notice takes more than one line and pushes the card down.
    const int oneLine = banner->textLabel()->fontMetrics().height();
    EXPECT_GT(banner->textLabel()->heightForWidth(banner->textLabel()->width()), oneLine);
    EXPECT_GT(d.view.sizeHint().height(), without);

    // The click is checked from both ends: the model's notice is cleared, and the banner hides
    // because of it. Hiding only the widget would leave the model still holding the text.
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(d.model().notice(), std::nullopt);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(d.view.sizeHint().height(), without);
}

// The list is as tall as its rows until it reaches its limit: one row gives 68, two give 136, and
// six would need 408 but stop at 380. Separators stand between rows, so the last row has none.
TEST(DashboardView, ListHeightAndSeparators)
{
    DashboardScene d;
    ApplicationList& list = *d.view.list();
    const auto one = d.sample.app("Solo", 201, 1 * GB);
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {one});
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.scrollArea()->height(), 68);
    EXPECT_EQ(list.scrollArea()->maximumHeight(), 68);
    EXPECT_FALSE(list.rows().front()->hasSeparator());
    EXPECT_FALSE(list.emptyLabel()->isVisibleTo(&list));

    const std::vector<ApplicationSnapshot> six = d.sample.numberedApps(6);
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), six);
    ASSERT_EQ(list.rows().size(), 6u);
    EXPECT_EQ(list.scrollArea()->maximumHeight(), 380);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list.rows()[static_cast<size_t>(i)]->hasSeparator(), i < 5) << i;

    // The second application had a separator as one of six and must lose it now that it is last,
    // so separators have to be updated on kept rows too.
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {six[0], six[1]});
    EXPECT_EQ(list.scrollArea()->maximumHeight(), 136);
    EXPECT_TRUE(list.rows()[0]->hasSeparator());
    EXPECT_FALSE(list.rows()[1]->hasSeparator());
}

TEST(DashboardView, EmptyListTexts)
{
    DashboardScene d;
    QLabel* empty = d.view.list()->emptyLabel();
    EXPECT_TRUE(empty->isVisibleTo(&d.view));
    EXPECT_EQ(empty->text(), "Measuring…");
    EXPECT_GE(empty->minimumHeight(), 88);
    // A search before the first sample already matches nothing.
    d.model().setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(empty->text(), "No matching applications");
    d.model().setQuery(QString());
    EXPECT_EQ(empty->text(), "Measuring…");
    // A sample without memory figures or applications still ends the measuring text.
    d.sample.apply(std::nullopt, {});
    EXPECT_EQ(empty->text(), "No matching applications");
    EXPECT_FALSE(d.view.list()->scrollArea()->isVisibleTo(&d.view));
}

TEST(DashboardView, SearchAndSortAreTheModels)
{
    DashboardScene d;
    d.shown();
    QLineEdit* search = d.view.controls()->searchField();
    QComboBox* sort = d.view.controls()->sortMenu();
    EXPECT_EQ(search->placeholderText(), "Search");
    EXPECT_EQ(sort->accessibleName(), "Sort");
    QStringList items;
    for (int i = 0; i < sort->count(); ++i)
        items << sort->itemText(i);
    EXPECT_EQ(items, (QStringList{"RAM", "CPU", "Name"}));
    EXPECT_EQ(sort->currentText(), "RAM");

    const auto zeta = d.sample.app("Zeta", 201, 4 * GB, 1.0);
    const auto alpha = d.sample.app("Alpha", 202, 1 * GB, 9.0);
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {zeta, alpha});
    EXPECT_EQ(d.row(0)->rowData().app.name, "Zeta");

    search->setFocus();
    // The lower-case text must match "Alpha" and leave out "Zeta", so the search ignores case.
    QTest::keyClicks(search, "alp");
    EXPECT_EQ(d.model().query(), "alp");
    ASSERT_EQ(d.view.list()->rows().size(), 1u);
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(d.model().query(), QString());

    // setCurrentIndex alone does not emit activated, which Qt reserves for a choice made by the
    // user. The test emits it by hand to imitate picking the entry.
    sort->setCurrentIndex(2);
    Q_EMIT sort->activated(2);
    EXPECT_EQ(d.model().order(), ApplicationOrder::name);
    EXPECT_EQ(d.row(0)->rowData().app.name, "Alpha");

    // The model's values show in a view made later, as on reopening.
    DashboardView again(d.model());
    EXPECT_EQ(again.controls()->sortMenu()->currentText(), "Name");
    // The second view must also follow changes made after it was built, not just copy the model's
    // values at construction.
    d.model().setQuery(QStringLiteral("zet"));
    EXPECT_EQ(again.controls()->searchField()->text(), "zet");
}

// A row widget lives as long as its application is listed: a sample that
// reorders and changes rows keeps every widget, and so its hover, focus and
// any open menu.
TEST(DashboardView, RowsKeepTheirWidgetsAcrossSamples)
{
    DashboardScene d;
    d.shown();
    auto a = d.sample.app("Alpha", 201, 4 * GB, 1.0);
    auto b = d.sample.app("Bravo", 202, 2 * GB, 1.0);
    const auto c = d.sample.app("Charlie", 203, 1 * GB, 1.0);
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {a, b, c});
    ApplicationRow* bravo = d.row(b);
    ApplicationRow* charlie = d.row(c);
    ASSERT_TRUE(bravo && charlie);
    // Focus serves as the probe here: a button that was recreated, or hidden for a moment while
    // its row moved, would lose it.
    bravo->freezeButton()->setFocus();

    // At 8 GB Bravo overtakes Alpha's 4 GB, and Charlie is missing from this sample. One update
    // therefore covers a move and a removal.
    b.memory = 8 * GB;
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {a, b});
    EXPECT_EQ(d.row(0), bravo);
    EXPECT_EQ(bravo->rowData().app.memory, 8 * GB);
    EXPECT_TRUE(bravo->freezeButton()->hasFocus());
    EXPECT_EQ(d.row(c), nullptr);
    // A full reversal: every widget moves, none is made anew, and the
    // widgets stand in the layout in the list's order.
    std::vector<ApplicationSnapshot> four;
    for (int i = 0; i < 4; ++i)
        four.push_back(d.sample.app(QStringLiteral("App %1").arg(i), 300 + i, (i + 1) * GB));
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), four);
    // A copy is needed, because the next sample reorders the list's own rows.
    std::vector<ApplicationRow*> before = d.view.list()->rows();
    // The figures 1, 2, 3 and 4 GB become 9, 8, 7 and 6 GB. App 3 led before and App 0 leads now,
    // so the widget at index i must be the one that stood at 3 - i.
    for (ApplicationSnapshot& app : four)
        app.memory = 10 * GB - app.memory;
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), four);
    const std::vector<ApplicationRow*>& after = d.view.list()->rows();
    ASSERT_EQ(after.size(), 4u);
    // The layout is checked as well as the row vector, since the two could disagree about the
    // order.
    QLayout* layout = after.front()->parentWidget()->layout();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(after[static_cast<size_t>(i)], before[static_cast<size_t>(3 - i)]) << i;
        EXPECT_EQ(after[static_cast<size_t>(i)]->rowData().app.name, QStringLiteral("App %1").arg(i)) << i;
        EXPECT_EQ(layout->indexOf(after[static_cast<size_t>(i)]), i) << i;
    }
}

TEST(DashboardView, FooterText)
{
    DashboardScene d;
    EXPECT_EQ(d.view.footer()->text(), "Freezing pauses an app. It does not release its memory. Downloads, messages "
                                       "and background tasks stop until you resume.");
    EXPECT_TRUE(d.view.footer()->wordWrap());
    EXPECT_EQ(d.view.width(), 420);
}

// Switching the application between light and dark recolours the open
// dashboard at once.
TEST(DashboardView, FollowsTheApplicationPalette)
{
    // The palette belongs to the whole application, so it is saved here and put back at the end;
    // otherwise later tests would run with the dark colours.
    const QPalette saved = QApplication::palette();
    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(0xF0F0F0));
    light.setColor(QPalette::WindowText, QColor(0x101010));
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x202020));
    dark.setColor(QPalette::WindowText, QColor(0xEEEEEE));

    // Set before the scene is built, so the light colours are the ones the view starts with and
    // the later switch is the only change.
    QApplication::setPalette(light);
    DashboardScene d;
    d.model().setNotice(QStringLiteral("Chromium could not be resumed."));
    d.shown();
    auto tone = [](const QWidget* w) { return w->palette().color(QPalette::WindowText); };
    EXPECT_EQ(tone(d.view.footer()), systemColor(SystemColor::secondaryText, ColorScheme::light));
    EXPECT_EQ(tone(d.view.notice()->textLabel()), systemColor(SystemColor::primaryText, ColorScheme::light));

    // Qt delivers the change to open windows as an event.
    QApplication::setPalette(dark);
    // Only the footer is polled. Once it has changed, the notice and the empty text must have
    // changed too, as they are read without waiting.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tone(d.view.footer()) == systemColor(SystemColor::secondaryText, ColorScheme::dark); }, 5000));
    EXPECT_EQ(tone(d.view.notice()->textLabel()), systemColor(SystemColor::primaryText, ColorScheme::dark));
    EXPECT_EQ(tone(d.view.list()->emptyLabel()), systemColor(SystemColor::secondaryText, ColorScheme::dark));
    QApplication::setPalette(saved);
}

// The tray panel follows its content: six rows and a notice keep the whole
// 380 of the list.
TEST(DashboardView, TheTrayPanelKeepsTheWholeList)
{
    SampleDashboard sample;
    // The panel brings its own view, so the sample is used directly instead of a scene. Opening
    // the panel starts a sampling pass, which has to finish before the test's own sample is
    // applied.
    DashboardPanel panel(*sample.model);
    ASSERT_TRUE(sample.afterPass([&] { panel.openAt(QRect(300, 0, 22, 22)); }));
    sample.apply(SampleDashboard::memory(10 * GB, 16 * GB), sample.numberedApps(6));
    sample.model->setNotice(
        QStringLiteral("Resumed Inkscape, which was still paused after Tarnhalt quit unexpectedly."));
    DashboardView& view = *panel.view();
    // The resize follows the content with a delay. The list's height means something only once the
    // view has the height its width calls for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.height() == view.heightForWidth(view.width()); }, 2000));
    EXPECT_EQ(view.list()->scrollArea()->height(), ApplicationList::kMaxHeight);
    EXPECT_EQ(view.width(), DashboardView::kWidth);
}

// The pointer over the list holds the rows in place; a pointer click on a
// row that moved within the last second is dropped, while the keyboard,
// which names its target, is not held back.
TEST(DashboardView, RowsHoldStillUnderThePointer)
{
    DashboardScene d;
    // A Freeze that gets through only asks for confirmation.
    d.sample.settings.setAcknowledgedFreezeWarning(false);
    d.shown();
    auto a = d.sample.app("Alpha", 201, 4 * GB);
    auto b = d.sample.app("Bravo", 202, 2 * GB);
    const auto memory = SampleDashboard::memory(4 * GB, 16 * GB);
    d.sample.apply(memory, {a, b});
    ApplicationRow* alpha = d.row(a);
    ApplicationRow* bravo = d.row(b);
    ASSERT_TRUE(alpha && bravo && d.row(0) == alpha);

    // The hold must be in force before the next sample, or Bravo would move at once and the test
    // would miss the case it is about.
    QTest::mouseMove(bravo, bravo->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.view.list()->listModel().isHeld(); }, 2000));
    b.memory = 8 * GB;
    d.sample.apply(memory, {a, b});
    // Only the order is frozen under the pointer: Bravo stays second although 8 GB would put it
    // first, while its figures are updated in place.
    EXPECT_EQ(d.row(0), alpha);
    EXPECT_EQ(bravo->rowData().app.memory, 8 * GB);

    // Away from the list, Bravo takes first place: both rows moved.
    QTest::mouseMove(&d.view, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.row(0) == bravo; }, 2000));
    // The list's order changes before the layout has moved the widgets, so the position is awaited
    // separately before clicking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bravo->y() == 0; }, 2000));
    EXPECT_FALSE(bravo->settled());
    EXPECT_FALSE(alpha->settled());
    QSignalSpy clicked(bravo->freezeButton(), &QPushButton::clicked);
    QTest::mouseClick(bravo->freezeButton(), Qt::LeftButton);
    // A double click carries further presses of its own, and those must be dropped as well.
    QTest::mouseDClick(bravo->freezeButton(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    QSignalSpy typed(alpha->freezeButton(), &QPushButton::clicked);
    // Alpha has just moved too and is still unsettled, so this shows that the key press gets
    // through during the same period in which clicks are refused.
    QTest::keyClick(alpha->freezeButton(), Qt::Key_Space);
    EXPECT_EQ(typed.count(), 1);
    EXPECT_EQ(d.model().pendingFreeze()->name, "Alpha");
    // Clears Alpha's request, so that the pending one checked at the end can only come from the
    // click on Bravo.
    d.model().cancelFreeze();
    QTest::qWait(ApplicationRow::kSettleMs + 50);
    ASSERT_EQ(d.row(b), bravo);
    EXPECT_TRUE(bravo->settled());
    QTest::mouseClick(bravo->freezeButton(), Qt::LeftButton);
    // The count is one in total: the earlier clicks were discarded, not kept back and delivered
    // once the row settled.
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_TRUE(d.model().pendingFreeze());
    EXPECT_EQ(d.model().pendingFreeze()->name, "Bravo");
}

// Tab from the search field visits the rows as they stand on screen, also
// after samples reordered their widgets, and each one it reaches is
// scrolled into view whole, in one step.
TEST(DashboardView, TabFollowsTheRowsOnScreen)
{
    DashboardScene d;
    d.shown();
    // Keyboard focus needs an active window; without one, QApplication::focusWidget returns null
    // and the key clicks below have no target.
    d.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.view));
    std::vector<ApplicationSnapshot> apps;
    for (int i = 0; i < 7; ++i)
        apps.push_back(d.sample.app(QStringLiteral("App %1").arg(i), 300 + i, (i + 1) * GB));
    const auto memory = SampleDashboard::memory(4 * GB, 32 * GB);
    d.sample.apply(memory, apps);
    for (ApplicationSnapshot& app : apps)
        app.memory = (app.pid % 2 ? 20 : 1) * GB - app.memory;  // a shuffle
    d.sample.apply(memory, apps);
    const std::vector<ApplicationRow*> rows = d.view.list()->rows();
    ASSERT_EQ(rows.size(), apps.size());
    QCoreApplication::processEvents();  // the layout settles

    QScrollArea* scroll = d.view.list()->scrollArea();
    d.view.controls()->searchField()->setFocus();
    std::vector<ApplicationRow*> visited;
    QSignalSpy scrolled(scroll->verticalScrollBar(), &QScrollBar::valueChanged);
    // Some presses land on controls outside the rows. Twelve allow five of those besides the seven
    // rows, and the limit ends the loop if focus never gets to them all.
    for (int presses = 0; presses < 12 && visited.size() < rows.size(); ++presses) {
        // Cleared before each press, so the limit of one scroll step applies to a single Tab and
        // not to the whole walk.
        scrolled.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_LE(scrolled.count(), 1);
        QWidget* focus = QApplication::focusWidget();
        // Focus lands on a control inside a row, so the row is its parent. Anything else gives
        // null and is passed over.
        auto* row = focus ? qobject_cast<ApplicationRow*>(focus->parentWidget()) : nullptr;
        if (!row)
            continue;
        visited.push_back(row);
        // The row's rectangle is converted to viewport coordinates, where containment means the
        // whole row can be seen, not just its focused button.
        const QRect shown(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << row->rowData().app.name.toStdString();
    }
    // Comparing whole vectors catches a wrong order, a skipped row and a row visited twice.
    EXPECT_EQ(visited, rows);
}

// Once the list scrolls, its bar floats over the rows' right margin: the
// rows keep the list's whole width, so the frozen tint reaches the edge and
// the figures stay where they were. The bar follows the list's scrolling.
TEST(DashboardView, TheScrollBarFloatsOverTheRows)
{
    DashboardScene d;
    d.shown();
    std::vector<ApplicationSnapshot> apps;
    const auto memory = SampleDashboard::memory(4 * GB, 32 * GB);
    apps.push_back(d.sample.app(QStringLiteral("App 0"), 300, 1 * GB));
    d.sample.apply(memory, apps);
    QCoreApplication::processEvents();
    QScrollArea* scroll = d.view.list()->scrollArea();
    // This is a separate bar from the scroll area's own vertical one, found by object name. The
    // own bar still holds the range and position that the test compares with.
    auto* bar = scroll->findChild<QScrollBar*>(QStringLiteral("overlayScrollBar"));
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible());
    // The width with a single row, when nothing scrolls, is the reference: it must be the same
    // once the bar appears.
    const int width = d.row(0)->width();
    EXPECT_EQ(width, scroll->width());

    // Nine rows of 68 need 612, well over the list's limit of 380, so the list has to scroll.
    for (int i = 1; i < 9; ++i)
        apps.push_back(d.sample.app(QStringLiteral("App %1").arg(i), 300 + i, 1 * GB));
    d.sample.apply(memory, apps);
    QCoreApplication::processEvents();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(d.row(0)->width(), width);
    EXPECT_EQ(bar->geometry().right(), scroll->rect().right());
    EXPECT_LE(bar->width(), ApplicationRow::kHeight / 4);
    // The link is tested in both directions: moving the floating bar scrolls the list to its end,
    // and scrolling the list back to 0 moves the floating bar.
    bar->setValue(bar->maximum());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_EQ(bar->value(), 0);
}
