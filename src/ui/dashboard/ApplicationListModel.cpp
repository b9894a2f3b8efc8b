/*
 * Turns the monitor model's signals into row-by-row changes of a Qt list. A signal leads to
 * refresh() or straight to update(), which builds a complete new set of rows with dashboardRows()
 * and hands it to reconcile(); that edits rows_ until it equals the new set, announcing each
 * removal, move, insertion and value change to the views. The held_ flag decides only whether a
 * refresh takes the new order or keeps the present one. Rows are matched by app.id(), so ids must
 * be distinct within one list.
 */
#include "ui/dashboard/ApplicationListModel.h"

#include "core/MonitorModel.h"
#include "ui/dashboard/ApplicationIcon.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tarnhalt {

ApplicationListModel::ApplicationListModel(MonitorModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model)
{
    // The two handlers differ in how they treat a hold: refreshed goes through refresh() and
    // respects it, while sorted passes true and so reorders the rows even during one.
    const auto refreshed = [this] { refresh(); };
    const auto sorted = [this] { update(true); };
    connect(&model_, &MonitorModel::applicationsChanged, this, refreshed);
    connect(&model_, &MonitorModel::queryChanged, this, sorted);
    connect(&model_, &MonitorModel::orderChanged, this, sorted);
    connect(&model_, &MonitorModel::memoryChanged, this, refreshed);
    connect(&model_, &MonitorModel::busyPIDsChanged, this, refreshed);
    connect(&model_, &MonitorModel::persistenceBrokenChanged, this, refreshed);
    connect(&model_.settings(), &AppSettings::protectedAppsChanged, this, refreshed);
    // Filled without begin and end calls, because no view can be attached while the model is still
    // being constructed.
    rows_ = dashboardRows(model_);
}

int ApplicationListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, which would be one of the rows, has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

const ApplicationRowData* ApplicationListModel::row(int index) const
{
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return nullptr;
    // The pointer leads into rows_ and is good only until the next update changes the vector.
    return &rows_[static_cast<size_t>(index)];
}

QVariant ApplicationListModel::data(const QModelIndex& index, int role) const
{
    // This also rejects indexes of another model or past the last row, which keeps the unchecked
    // access to rows_ below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ApplicationRowData& r = rows_[static_cast<size_t>(index.row())];
    const ApplicationSnapshot& a = r.app;
    switch (role) {
    case Qt::DisplayRole: return a.name;
    case Qt::DecorationRole: return applicationIcon(a.bundlePath, a.iconName);
    case Qt::AccessibleTextRole: return accessibleLabel(a);
    case Qt::ToolTipRole:
        // The action is locked only when a denial is set (see rowAction()), so the dereference
        // needs no test of its own.
        if (r.action() == RowAction::locked)
            return message(*a.denial);
        return {};
    case RowDataRole: return QVariant::fromValue(r);
    case IdRole: return a.id();
    case PidRole: return a.pid;
    case BundleIDRole: return a.bundleID ? *a.bundleID : QString();
    case MemoryRole: return QVariant::fromValue<qulonglong>(a.memory);
    case MemoryKnownRole: return a.memoryKnown;
    case CpuPercentRole: return a.cpuPercent ? QVariant(*a.cpuPercent) : QVariant();
    case IsFrozenRole: return a.isFrozen;
    case DenialRole: return a.denial ? QVariant(static_cast<int>(*a.denial)) : QVariant();
    case TotalMemoryRole: return QVariant::fromValue<qulonglong>(r.totalMemory);
    case PeakShareRole: return r.peakShare;
    case BusyRole: return r.busy;
    case FreezeEnabledRole: return r.freezeEnabled();
    case ResumeEnabledRole: return r.resumeEnabled();
    case ActionRole: return static_cast<int>(r.action());
    case ProtectionRole: return static_cast<int>(r.protection);
    case MemoryTextRole: return memoryText(a);
    case CpuTextRole: return cpuText(a);
    case DenialMessageRole: return a.denial ? message(*a.denial) : QString();
    default: return {};
    }
}

QHash<int, QByteArray> ApplicationListModel::roleNames() const
{
    // Starting from the base class's names keeps the standard roles available by name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert({
        {RowDataRole, "rowData"},
        {IdRole, "id"},
        {PidRole, "pid"},
        {BundleIDRole, "bundleID"},
        {MemoryRole, "memory"},
        {MemoryKnownRole, "memoryKnown"},
        {CpuPercentRole, "cpuPercent"},
        {IsFrozenRole, "isFrozen"},
        {DenialRole, "denial"},
        {TotalMemoryRole, "totalMemory"},
        {PeakShareRole, "peakShare"},
        {BusyRole, "busy"},
        {FreezeEnabledRole, "freezeEnabled"},
        {ResumeEnabledRole, "resumeEnabled"},
        {ActionRole, "action"},
        {ProtectionRole, "protection"},
        {MemoryTextRole, "memoryText"},
        {CpuTextRole, "cpuText"},
        {DenialMessageRole, "denialMessage"},
    });
    return names;
}

void ApplicationListModel::refresh()
{
    update(!held_);
}

void ApplicationListModel::setHeld(bool held)
{
    if (held_ == held)
        return;
    // The flag must change before refresh() reads it. Starting a hold needs no refresh, since the
    // rows simply stay as they are.
    held_ = held;
    if (!held_)
        refresh();
}

void ApplicationListModel::update(bool sorted)
{
    std::vector<ApplicationRowData> target = dashboardRows(model_);
    if (!sorted) {
        // Sorts the new rows by their present places. An id not yet listed gets rows_.size(), one
        // past the last place, and the stable sort keeps such newcomers in their own sorted order.
        // With A, B, C listed and C, D, A arriving, the places are 2, 3, 0 and the result is A, C,
        // D.
        QHash<QString, int> place;
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
            place.insert(rows_[static_cast<size_t>(i)].app.id(), i);
        const auto placeOf = [&](const ApplicationRowData& r) {
            return place.value(r.app.id(), static_cast<int>(rows_.size()));
        };
        std::stable_sort(target.begin(), target.end(), [&](const ApplicationRowData& a, const ApplicationRowData& b) {
            return placeOf(a) < placeOf(b);
        });
    }
    reconcile(std::move(target));
}

// Going from A, B, C, D to D, A, E, step 1 removes B and C as one run, step 2 moves D to the front
// and inserts E at 2. Removal has to come first: after it each row left also occurs in the target,
// so step 2 ends with both lists equally long and step 3 can compare them by position.
void ApplicationListModel::reconcile(std::vector<ApplicationRowData> target)
{
    // 1. Rows whose application is gone, bottom up in contiguous runs.
    QSet<QString> wanted;
    for (const ApplicationRowData& r : target)
        wanted.insert(r.app.id());
    // Working from the bottom leaves the indexes still to be visited unaffected by an erase.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
        if (wanted.contains(rows_[static_cast<size_t>(i)].app.id())) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.contains(rows_[static_cast<size_t>(first - 1)].app.id()))
            --first;
        beginRemoveRows({}, first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }

    // 2. Position by position: a row already there is moved up, a new one
    // inserted. Rows keep their old values until step 3.
    for (int i = 0; i < static_cast<int>(target.size()); ++i) {
        const QString id = target[static_cast<size_t>(i)].app.id();
        if (i < static_cast<int>(rows_.size()) && rows_[static_cast<size_t>(i)].app.id() == id)
            continue;
        // The search starts after i because the places before it already hold their final rows.
        int from = -1;
        for (int j = i + 1; j < static_cast<int>(rows_.size()); ++j) {
            if (rows_[static_cast<size_t>(j)].app.id() == id) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            // Qt counts the destination as the row to insert before. As from is greater than i,
            // that is exactly i; a move downwards would need one more.
            beginMoveRows({}, from, from, {}, i);
            ApplicationRowData moved = std::move(rows_[static_cast<size_t>(from)]);
            rows_.erase(rows_.begin() + from);
            rows_.insert(rows_.begin() + i, std::move(moved));
            endMoveRows();
        } else {
            beginInsertRows({}, i, i);
            rows_.insert(rows_.begin() + i, target[static_cast<size_t>(i)]);
            endInsertRows();
        }
    }

    // 3. Changed values, in contiguous runs.
    for (int i = 0; i < static_cast<int>(target.size());) {
        // Rows inserted in step 2 were copied from the target, so this step is for those that
        // stayed or moved.
        if (rows_[static_cast<size_t>(i)] == target[static_cast<size_t>(i)]) {
            ++i;
            continue;
        }
        int last = i;
        while (last + 1 < static_cast<int>(target.size()) &&
               !(rows_[static_cast<size_t>(last + 1)] == target[static_cast<size_t>(last + 1)]))
            ++last;
        // The values are stored before the signal goes out, because views answer it by reading
        // data() again. Differences at 1, 2 and 4 give two signals, for 1 to 2 and for 4 alone.
        for (int k = i; k <= last; ++k)
            rows_[static_cast<size_t>(k)] = std::move(target[static_cast<size_t>(k)]);
        Q_EMIT dataChanged(index(i), index(last));
        i = last + 1;
    }
}

}  // namespace tarnhalt
