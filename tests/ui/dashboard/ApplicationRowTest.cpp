/*
 * Checks the widget for a single application: whether it offers Freeze, Resume or a lock, what its
 * context menu holds, how its figures read and what assistive technologies are told. The tests
 * prepare snapshots, apply them as one batch to a DashboardScene and look the rows up by snapshot.
 * Clicks and menu actions pass through the monitor model to the sample's simulated processes,
 * where the outcome is read. Denials, and applications that are to start out frozen, are set up
 * before the batch is applied.
 */
#include "ui/dashboard/ApplicationRow.h"

#include "base/AppIdentity.h"
#include "support/QtPrinters.h"
#include "ui/dashboard/DashboardTestSupport.h"
#include "ui/style/Colors.h"
#include "ui/style/TextStyle.h"
#include "ui/widgets/ActionButton.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>

#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// Callers compare the whole list, so an extra or misplaced item fails as well as a missing one.
QStringList menuItems(ApplicationRow& row)
{
    QStringList items;
    const auto menu = row.makeContextMenu();
    for (QAction* a : menu->actions())
        items << a->text();
    return items;
}

// Gives null when no item has this text. The caller must keep the menu alive while it uses the
// action.
QAction* menuItem(QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

}  // namespace

TEST(ApplicationRow, FrozenRowShowsBadgeAndResume)
{
    DashboardScene d;
    const auto chromium = d.sample.app("Chromium", 201, 2 * GB, 0.0);
    d.sample.inheritFrozen({chromium});
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {chromium});
    ApplicationRow* row = d.row(chromium);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->rowData().app.isFrozen);
    EXPECT_EQ(row->rowData().action(), RowAction::resume);
    // isVisibleTo() asks whether the button would show if the row did, so the row need not be on
    // screen.
    EXPECT_TRUE(row->resumeButton()->isVisibleTo(row));
    EXPECT_EQ(row->resumeButton()->text(), "Resume");
    EXPECT_EQ(row->resumeButton()->kind(), ActionButton::Kind::prominent);
    EXPECT_FALSE(row->freezeButton()->isVisibleTo(row));
    EXPECT_FALSE(row->lockLabel()->isVisibleTo(row));
    EXPECT_EQ(menuItems(*row), (QStringList{"Resume", "Protect from freezing"}));
    EXPECT_EQ(row->accessibleName(), "Chromium, 2 GB, CPU 0.0%. Frozen");

    // The badge is drawn: a frozen row's picture differs from the same row
    // unfrozen where the badge stands, right of the name.
    const QImage frozenImage = row->grab().toImage();
    // The same data and size with only the flag cleared, so any difference comes from the frozen
    // look. The buttons differ too, which is why only a column beside the name is compared.
    ApplicationRowData plain = row->rowData();
    plain.app.isFrozen = false;
    ApplicationRow unfrozen(d.model(), plain);
    unfrozen.resize(row->size());
    const QImage plainImage = unfrozen.grab().toImage();
    const QFontMetrics name(textFont(TextStyle::body, QFont::Medium));
    // The indent plus the width of the name ends where the name does, and 10 more pixels reach
    // into the badge. Scanning the column from 0 to 33 spares the test from knowing the badge's
    // exact height.
    const int badgeX = ApplicationRow::kSeparatorIndent + name.horizontalAdvance("Chromium") + 10;
    bool differs = false;
    for (int y = 0; y < 34 && !differs; ++y)
        differs = frozenImage.pixelColor(badgeX, y) != plainImage.pixelColor(badgeX, y);
    EXPECT_TRUE(differs);

    // Nothing waits after the click, so the process must be resumed, its record dropped and this
    // same row switched back to Freeze before mouseClick() returns.
    QTest::mouseClick(row->resumeButton(), Qt::LeftButton);
    EXPECT_FALSE(d.sample.facts.processes[chromium.pid].isStopped());
    EXPECT_TRUE(d.model().records().empty());
    EXPECT_TRUE(row->freezeButton()->isVisibleTo(row));
}

TEST(ApplicationRow, DeniedRowShowsTheLockWithItsReason)
{
    DashboardScene d;
    auto other = d.sample.app("Other User App", 201, 1 * GB, 1.0);
    other.denial = FreezeDenial::notOwned;
    auto unverified = d.sample.app("Unverified", 202, 1 * GB, 1.0);
    unverified.denial = FreezeDenial::unverified;
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {other, unverified});

    for (const ApplicationSnapshot& app : {other, unverified}) {
        ApplicationRow* row = d.row(app);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->lockLabel()->isVisibleTo(row));
        EXPECT_EQ(row->lockLabel()->toolTip(), message(*app.denial));
        EXPECT_EQ(row->lockLabel()->width(), 72);
        EXPECT_FALSE(row->freezeButton()->isVisibleTo(row));
        EXPECT_FALSE(row->resumeButton()->isVisibleTo(row));
        // No action item, but protection is still offered.
        EXPECT_EQ(menuItems(*row), QStringList{"Protect from freezing"});
        EXPECT_EQ(row->accessibleName(), app.name + ", 1 GB, CPU 1.0%. " + message(*app.denial));
    }
}

TEST(ApplicationRow, ContextMenusByProtection)
{
    DashboardScene d;
    auto shell = d.sample.app("GNOME Shell", 201, 1 * GB, 1.0, QStringLiteral("org.gnome.Shell"));
    shell.denial = FreezeDenial::essentialSystem;
    auto self = d.sample.app("Tarnhalt", 202, 1 * GB, 1.0, ownBundleID());
    self.denial = FreezeDenial::thisApp;
    auto mail = d.sample.app("Thunderbird", 203, 1 * GB, 1.0);
    mail.denial = FreezeDenial::userProtected;
    // The denial on the snapshot and the entry in the settings are set separately. Both are given,
    // so that the row and the stored list agree.
    d.model().settings().addProtectedApp(*mail.bundleID, mail.name);
    const auto editor = d.sample.app("Editor", 204, 1 * GB, 1.0);
    auto anonymous = d.sample.app("No ID", 205, 1 * GB, 1.0);
    // Protection is stored under the bundle ID. Without one there is nothing to store, so the menu
    // offers Freeze alone.
    anonymous.bundleID.reset();
    // A desktop service known by its process rather than its ID.
    auto portal = d.sample.app("Portal", 206, 1 * GB, 1.0, QStringLiteral("org.example.Portal"));
    portal.denial = FreezeDenial::essentialSystem;
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {shell, self, mail, editor, anonymous, portal});

    // These denials leave the menu empty, unlike notOwned and unverified, under which protection
    // can still be added.
    EXPECT_EQ(menuItems(*d.row(shell)), QStringList{});
    EXPECT_EQ(menuItems(*d.row(portal)), QStringList{});
    EXPECT_TRUE(d.row(portal)->lockLabel()->isVisibleTo(d.row(portal)));
    EXPECT_EQ(menuItems(*d.row(self)), QStringList{});
    EXPECT_EQ(d.row(self)->lockLabel()->toolTip(), "Tarnhalt does not pause itself.");
    EXPECT_EQ(menuItems(*d.row(mail)), QStringList{"Remove protection"});
    EXPECT_EQ(menuItems(*d.row(editor)), (QStringList{"Freeze", "Protect from freezing"}));
    EXPECT_EQ(menuItems(*d.row(anonymous)), QStringList{"Freeze"});

    // Protecting changes the row at once, without a new sample. (Run as
    // root, the policy names the owner first: root's processes are never
    // paused.)
    const bool root = ::getuid() == 0;
    auto menu = d.row(editor)->makeContextMenu();
    menuItem(*menu, "Protect from freezing")->trigger();
    // Looked up again, so that the check holds even if the change gave the application a new row
    // widget.
    ApplicationRow* row = d.row(editor);
    EXPECT_EQ(row->rowData().app.denial, root ? FreezeDenial::notOwned : FreezeDenial::userProtected);
    EXPECT_TRUE(row->lockLabel()->isVisibleTo(row));
    EXPECT_EQ(menuItems(*row), QStringList{"Remove protection"});
    // The first action is "Remove protection", the only one there, as just checked.
    row->makeContextMenu()->actions().first()->trigger();
    // The optional is spelled out because a bare FreezeDenial and std::nullopt have no common type
    // for the conditional.
    EXPECT_EQ(d.row(editor)->rowData().app.denial, root ? std::optional(FreezeDenial::notOwned) : std::nullopt);
    const QStringList unprotected =
        root ? QStringList{"Protect from freezing"} : QStringList{"Freeze", "Protect from freezing"};
    EXPECT_EQ(menuItems(*d.row(editor)), unprotected);
    // The entry left is Thunderbird's from the start of the test; the Editor's came and went.
    EXPECT_EQ(d.model().settings().protectedApps().size(), 1);
}

TEST(ApplicationRow, FiguresAndTheirDashes)
{
    DashboardScene d;
    auto unmeasured = d.sample.app("Unmeasured", 201, 0);
    // The two figures go missing in different ways: memory has a flag beside its number, while a
    // CPU value left out of app() is simply absent.
    unmeasured.memoryKnown = false;
    const auto busy = d.sample.app("Busy", 202, 3 * GB, 150.0);
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {unmeasured, busy});

    const ApplicationRowData& u = d.row(unmeasured)->rowData();
    EXPECT_EQ(memoryText(u.app), QStringLiteral("\u2014"));
    EXPECT_EQ(cpuText(u.app), QStringLiteral("\u2014"));
    // The label ends in a space because the state follows there: "Frozen" or the reason for a
    // denial, and nothing for an ordinary row.
    EXPECT_EQ(d.row(unmeasured)->accessibleName(), "Unmeasured, memory unavailable, CPU unavailable. ");
    const ApplicationRowData& b = d.row(busy)->rowData();
    // 150.0 is written without a decimal, while smaller values keep one, as in "1.0%".
    EXPECT_EQ(cpuText(b.app), "150%");
    EXPECT_EQ(cpuColor(b.app.cpuPercent), systemColor(SystemColor::red));
    EXPECT_EQ(d.row(busy)->accessibleName(), "Busy, 3 GB, CPU 150%. ");
}

TEST(ApplicationRow, FreezeButtonOffWhileBusy)
{
    DashboardScene d;
    d.shown();
    const auto app = d.sample.app("Editor", 201, 1 * GB, 1.0);
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {app});
    ApplicationRow* row = d.row(app);
    ASSERT_TRUE(row->freezeButton()->isEnabled());
    EXPECT_EQ(row->freezeButton()->toolTip(), "Pause this app. Its memory stays in use.");

    // Looked at while the freeze is under way, when the model first reaches
    // for the process.
    std::optional<bool> enabledMeanwhile;
    // The freeze runs within the click, so its middle cannot be seen from outside. The hook looks
    // from within and keeps only the first reading, as the process may be opened again later.
    d.sample.watched.onOpen = [&](std::int32_t pid) {
        if (pid == app.pid && !enabledMeanwhile)
            enabledMeanwhile = d.row(app)->freezeButton()->isEnabled();
    };
    QTest::mouseClick(row->freezeButton(), Qt::LeftButton);
    // The locals the hook refers to are destroyed before the scene, so it must not stay in place
    // for the scene's teardown.
    d.sample.watched.onOpen = nullptr;
    ASSERT_TRUE(enabledMeanwhile.has_value());
    EXPECT_FALSE(*enabledMeanwhile);
}

TEST(ApplicationRow, PausingOffDisablesFreezeButNotResumeOrTheMenu)
{
    DashboardScene d;
    const auto frozen = d.sample.app("Frozen", 201, 1 * GB, 0.0);
    d.sample.inheritFrozen({frozen});
    const auto running = d.sample.app("Running", 202, 1 * GB, 1.0);
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {frozen, running});
    d.model().markPersistenceUnavailable();
    // Dismissed so that the notice expected below can only come from choosing Freeze in the menu.
    d.model().dismissNotice();

    EXPECT_FALSE(d.row(running)->freezeButton()->isEnabled());
    EXPECT_TRUE(d.row(frozen)->resumeButton()->isEnabled());
    auto menu = d.row(running)->makeContextMenu();
    QAction* freeze = menuItem(*menu, "Freeze");
    ASSERT_NE(freeze, nullptr);
    // Unlike the button, the menu item stays enabled: choosing it pauses nothing but brings up the
    // reason as a notice.
    EXPECT_TRUE(freeze->isEnabled());
    freeze->trigger();
    EXPECT_FALSE(d.sample.facts.processes[running.pid].isStopped());
    EXPECT_EQ(d.model().notice(), "Pausing is off because Tarnhalt cannot save its recovery records.");

    // What was frozen earlier must still be resumable while pausing is off, or it would be stuck.
    QTest::mouseClick(d.row(frozen)->resumeButton(), Qt::LeftButton);
    EXPECT_FALSE(d.sample.facts.processes[frozen.pid].isStopped());
}

// As assistive technologies see it: the row is one list item named by its
// label, and its Freeze button is a real button that can be pressed.
TEST(ApplicationRow, AccessibleAsAListItemWithAPressableButton)
{
    DashboardScene d;
    d.shown();
    const auto app = d.sample.app("Editor", 201, 1 * GB, 4.54);
    d.sample.apply(SampleDashboard::memory(4 * GB, 16 * GB), {app});
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(d.row(app));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name), "Editor, 1 GB, CPU 4.5%. ");

    QAccessibleInterface* button = nullptr;
    // Searched by role and name, so the test does not depend on the order of the row's children.
    for (int i = 0; i < item->childCount(); ++i) {
        QAccessibleInterface* c = item->child(i);
        if (c->role() == QAccessible::Button && c->text(QAccessible::Name) == "Freeze")
            button = c;
    }
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Description), "Pause this app. Its memory stays in use.");
    ASSERT_NE(button->actionInterface(), nullptr);

    bool reached = false;
    // Once true, the flag stays true, whichever process is opened afterwards.
    d.sample.watched.onOpen = [&](std::int32_t pid) { reached = reached || pid == app.pid; };
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // An accessible press may take effect only after the event loop has run, unlike the simulated
    // mouse clicks above, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reached; }, 5000));
    d.sample.watched.onOpen = nullptr;
}
