/*
 * Checks the list model that turns the monitor model's visible applications into rows: the order
 * of the rows, the signals sent when they change, the values behind the roles and the held state
 * in which samples no longer re-sort them. Batches go in through SampleDashboard::apply, while
 * search, order and pausing are changed on the monitor model itself. The list has to follow both,
 * and its ids are compared with the monitor model's own visible order or with an order written out
 * by hand.
 */
#include "ui/dashboard/ApplicationListModel.h"

#include "support/QtPrinters.h"
#include "ui/dashboard/SampleDashboard.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarnhalt;
using tarnhalt::test::SampleDashboard;

namespace {

// Decimal units, to match the texts expected below: 4 * GB is 4,000,000,000 bytes and reads "4
// GB".
constexpr std::uint64_t MB = 1000ull * 1000;
constexpr std::uint64_t GB = 1000 * MB;

QStringList ids(const ApplicationListModel& list)
{
    QStringList out;
    for (int i = 0; i < list.rowCount(); ++i)
        out << list.index(i).data(ApplicationListModel::IdRole).toString();
    return out;
}

// Gives the expected order straight from the monitor model, after its search and sorting, so the
// tests need not repeat those rules.
QStringList visibleIds(const MonitorModel& model)
{
    QStringList out;
    for (const ApplicationSnapshot& a : model.visibleApplications())
        out << a.id();
    return out;
}

// Every change a list model announces, counted by kind.
struct Changes {
    // The spies count from construction on. Built after a first batch, they leave that batch's
    // insertions out.
    explicit Changes(QAbstractItemModel& m)
        : inserted(&m, &QAbstractItemModel::rowsInserted),
          removed(&m, &QAbstractItemModel::rowsRemoved),
          moved(&m, &QAbstractItemModel::rowsMoved),
          changed(&m, &QAbstractItemModel::dataChanged),
          reset(&m, &QAbstractItemModel::modelReset),
          layout(&m, &QAbstractItemModel::layoutChanged)
    {
    }
    QSignalSpy inserted, removed, moved, changed, reset, layout;
    void clear()
    {
        for (QSignalSpy* s : {&inserted, &removed, &moved, &changed, &reset, &layout})
            s->clear();
    }
};

}  // namespace

// A list model tester watches every step; after each sample the rows are
// exactly the visible applications, in order, and no step resets the model.
TEST(ApplicationListModel, FollowsSamplesRowByRowWithoutAReset)
{
    SampleDashboard s;
    ApplicationListModel list(*s.model);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    Changes changes(list);

    const auto a = s.app("Alpha", 201, 4 * GB, 1.0);
    const auto b = s.app("Bravo", 202, 3 * GB, 2.0);
    const auto c = s.app("Charlie", 203, 2 * GB, 3.0);
    const auto d = s.app("Delta", 204, 1 * GB, 4.0);
    const auto e = s.app("Echo", 205, 500 * MB);

    s.apply(SampleDashboard::memory(8 * GB, 16 * GB), {a, b, c, d});
    EXPECT_EQ(ids(list), visibleIds(*s.model));
    EXPECT_EQ(list.rowCount(), 4);

    // Keep hold of Charlie's row across everything that follows.
    const QPersistentModelIndex charlie = list.index(2);
    ASSERT_EQ(charlie.data(Qt::DisplayRole).toString(), "Charlie");

    // Bravo quits, Echo starts, Delta grows past Alpha.
    changes.clear();
    // By memory the order becomes Delta 5 GB, Alpha 4 GB, Charlie 2 GB, Echo 0.5 GB. Charlie ends
    // at row 2, where it began: Bravo's leaving pulls it up by one and Delta's move to the top
    // pushes it back down.
    auto d2 = d;
    d2.memory = 5 * GB;
    s.apply(SampleDashboard::memory(8 * GB, 16 * GB), {a, c, d2, e});
    EXPECT_EQ(ids(list), visibleIds(*s.model));
    EXPECT_EQ(ids(list), (QStringList{d.id(), a.id(), c.id(), e.id()}));
    // Lower bounds leave the model free to split the work into more steps. What is fixed is that
    // each kind of change occurs, and that neither a reset nor a layout change stands in for them.
    EXPECT_GE(changes.removed.count(), 1);
    EXPECT_GE(changes.inserted.count(), 1);
    EXPECT_GE(changes.moved.count(), 1);
    EXPECT_GE(changes.changed.count(), 1);
    EXPECT_EQ(changes.reset.count(), 0);
    EXPECT_EQ(changes.layout.count(), 0);
    // Had Charlie's row been removed and inserted again, the persistent index would be invalid by
    // now.
    ASSERT_TRUE(charlie.isValid());
    EXPECT_EQ(charlie.data(Qt::DisplayRole).toString(), "Charlie");
    EXPECT_EQ(charlie.row(), 2);

    // A sort by name reverses nothing but moves every row into place.
    s.model->setOrder(ApplicationOrder::name);
    EXPECT_EQ(ids(list), (QStringList{a.id(), c.id(), d.id(), e.id()}));
    // A search narrows, an empty batch empties, a new batch refills.
    s.model->setQuery(QStringLiteral(" ARL "));
    EXPECT_EQ(ids(list), QStringList{c.id()});
    EXPECT_EQ(charlie.row(), 0);
    s.model->setQuery(QString());
    s.apply(std::nullopt, {});
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_FALSE(charlie.isValid());
    // Handed over in reverse, so that the right order can only come from sorting and not from the
    // batch.
    s.apply(SampleDashboard::memory(8 * GB, 16 * GB), {e, d, c, b, a});
    EXPECT_EQ(ids(list), visibleIds(*s.model));
    EXPECT_EQ(changes.reset.count(), 0);
}

TEST(ApplicationListModel, AnIdenticalSampleAnnouncesNothing)
{
    SampleDashboard s;
    ApplicationListModel list(*s.model);
    const auto a = s.app("Alpha", 201, 4 * GB, 1.0);
    const auto b = s.app("Bravo", 202, 3 * GB, 2.0);
    s.apply(SampleDashboard::memory(8 * GB, 16 * GB), {a, b});
    Changes changes(list);
    s.apply(SampleDashboard::memory(8 * GB, 16 * GB), {a, b});
    EXPECT_EQ(changes.inserted.count() + changes.removed.count() + changes.moved.count() + changes.changed.count(), 0);
}

TEST(ApplicationListModel, RolesCarryRawAndFormattedValues)
{
    SampleDashboard s;
    ApplicationListModel list(*s.model);
    auto big = s.app("Big", 301, 4 * GB, 150.0);
    auto small = s.app("Small", 302, 1 * GB);
    small.denial = FreezeDenial::notOwned;
    auto unmeasured = s.app("Unmeasured", 303, 0, 2.0);
    unmeasured.memoryKnown = false;
    s.apply(SampleDashboard::memory(8 * GB, 16 * GB), {big, small, unmeasured});
    ASSERT_EQ(list.rowCount(), 3);

    const QModelIndex b = list.index(0), sm = list.index(1), u = list.index(2);
    EXPECT_EQ(b.data(Qt::DisplayRole).toString(), "Big");
    EXPECT_EQ(b.data(ApplicationListModel::MemoryRole).toULongLong(), 4 * GB);
    EXPECT_EQ(b.data(ApplicationListModel::MemoryTextRole).toString(), "4 GB");
    EXPECT_EQ(b.data(ApplicationListModel::CpuPercentRole).toDouble(), 150.0);
    EXPECT_EQ(b.data(ApplicationListModel::CpuTextRole).toString(), "150%");
    EXPECT_EQ(b.data(ApplicationListModel::TotalMemoryRole).toULongLong(), 16 * GB);
    // The share is the row's memory divided by the largest in the list: 4 / 4 = 1.0 for Big and 1
    // / 4 = 0.25 for Small. The total of 16 GB plays no part in it.
    EXPECT_EQ(b.data(ApplicationListModel::PeakShareRole).toDouble(), 1.0);
    EXPECT_EQ(b.data(ApplicationListModel::ActionRole).toInt(), static_cast<int>(RowAction::freeze));
    EXPECT_TRUE(b.data(ApplicationListModel::FreezeEnabledRole).toBool());
    EXPECT_EQ(b.data(Qt::AccessibleTextRole).toString(), "Big, 4 GB, CPU 150%. ");

    EXPECT_EQ(sm.data(ApplicationListModel::PeakShareRole).toDouble(), 0.25);
    // An absent CPU reading is an invalid QVariant and not 0, so that unmeasured can be told from
    // idle.
    EXPECT_FALSE(sm.data(ApplicationListModel::CpuPercentRole).isValid());
    EXPECT_EQ(sm.data(ApplicationListModel::CpuTextRole).toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(sm.data(ApplicationListModel::ActionRole).toInt(), static_cast<int>(RowAction::locked));
    EXPECT_EQ(sm.data(Qt::ToolTipRole).toString(), message(FreezeDenial::notOwned));
    EXPECT_EQ(sm.data(ApplicationListModel::DenialMessageRole).toString(), message(FreezeDenial::notOwned));

    EXPECT_FALSE(u.data(ApplicationListModel::MemoryKnownRole).toBool());
    EXPECT_EQ(u.data(ApplicationListModel::MemoryTextRole).toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(u.data(Qt::AccessibleTextRole).toString(), "Unmeasured, memory unavailable, CPU 2.0%. ");

    // value() gives a default-constructed object when the variant holds another type, so the pid
    // also shows that the right type was stored.
    const auto data = b.data(ApplicationListModel::RowDataRole).value<ApplicationRowData>();
    EXPECT_EQ(data.app.pid, 301);

    // Pausing off disables Freeze on every row but leaves Resume alone.
    s.model->markPersistenceUnavailable();
    EXPECT_FALSE(list.index(0).data(ApplicationListModel::FreezeEnabledRole).toBool());
    // This row is not frozen, yet the role is true: it tells whether resuming is allowed, not
    // whether there is anything to resume.
    EXPECT_TRUE(list.index(0).data(ApplicationListModel::ResumeEnabledRole).toBool());
}

// The peak share compares a row only with the applications listed now.
TEST(ApplicationListModel, PeakShareFollowsTheSearch)
{
    SampleDashboard s;
    ApplicationListModel list(*s.model);
    s.apply(SampleDashboard::memory(8 * GB, 16 * GB), {s.app("Huge", 401, 4 * GB), s.app("Tiny", 402, 1 * GB)});
    EXPECT_EQ(list.index(1).data(ApplicationListModel::PeakShareRole).toDouble(), 0.25);
    // With Huge out of the list, Tiny is the largest itself and goes from 0.25 to 1.0, although
    // its own memory has not changed.
    s.model->setQuery(QStringLiteral("tiny"));
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.index(0).data(ApplicationListModel::PeakShareRole).toDouble(), 1.0);
    // Nothing measured at all: every share is 0.
    s.model->setQuery(QString());
    // The largest memory is 0 here, and 0.0 / 0.0 would be NaN, so the model needs a case of its
    // own for it.
    s.apply(std::nullopt, {s.app("Zero", 403, 0)});
    EXPECT_EQ(list.index(0).data(ApplicationListModel::PeakShareRole).toDouble(), 0.0);
    EXPECT_EQ(list.index(0).data(ApplicationListModel::TotalMemoryRole).toULongLong(), 0u);
}

// Held, the rows stay in their places through samples that would sort
// them otherwise: new ones join at the end, gone ones leave, the user's own
// sort choice still applies; let go, they take their sorted places.
TEST(ApplicationListModel, HeldRowsKeepTheirPlacesUntilLetGo)
{
    SampleDashboard s;
    ApplicationListModel list(*s.model);
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto a = s.app("Alpha", 201, 4 * GB);
    const auto b = s.app("Bravo", 202, 3 * GB);
    auto c = s.app("Charlie", 203, 2 * GB);
    const auto d = s.app("Delta", 204, 6 * GB);
    const auto memory = SampleDashboard::memory(8 * GB, 16 * GB);
    s.apply(memory, {a, b, c});
    ASSERT_EQ(ids(list), (QStringList{a.id(), b.id(), c.id()}));

    list.setHeld(true);
    a.memory = 1 * GB;
    c.memory = 5 * GB;
    // Sorted, this batch would read Delta 6 GB, Charlie 5 GB, Bravo 3 GB, Alpha 1 GB. Held, the
    // three old rows stay put and Delta joins at the end although it is the largest.
    s.apply(memory, {a, b, c, d});
    EXPECT_EQ(ids(list), (QStringList{a.id(), b.id(), c.id(), d.id()}));
    EXPECT_EQ(list.row(0)->app.memory, 1 * GB);  // the figures do change
    s.apply(memory, {a, c, d});
    EXPECT_EQ(ids(list), (QStringList{a.id(), c.id(), d.id()}));
    c.isFrozen = true;  // a frozen row would go first
    s.apply(memory, {a, c, d});
    EXPECT_EQ(ids(list), (QStringList{a.id(), c.id(), d.id()}));

    s.model->setOrder(ApplicationOrder::name);
    EXPECT_EQ(ids(list), visibleIds(*s.model));
    // Frozen Charlie goes first, then Delta with 6 GB and Alpha with 1 GB. This is the arrangement
    // the hold keeps from now on, so Alpha's rise to 9 GB leaves it last.
    s.model->setOrder(ApplicationOrder::memory);
    EXPECT_EQ(ids(list), visibleIds(*s.model));
    a.memory = 9 * GB;
    s.apply(memory, {a, c, d});
    EXPECT_EQ(ids(list), (QStringList{c.id(), d.id(), a.id()}));

    // Letting go sorts at once, without a new sample: frozen Charlie, then Alpha with 9 GB, then
    // Delta with 6 GB.
    list.setHeld(false);
    EXPECT_EQ(ids(list), visibleIds(*s.model));
    EXPECT_EQ(ids(list), (QStringList{c.id(), a.id(), d.id()}));
}
