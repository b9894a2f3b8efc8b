#pragma once

#include "ui/dashboard/ApplicationRowData.h"

#include <QAbstractListModel>

#include <vector>

namespace tarnhalt {

class MonitorModel;

// The dashboard's rows as a list model over the monitor model's visible
// applications. A new sample, search or order updates it row by row, by
// each application's identifier (inserts, removals, moves and changed
// rows), so that views keep their selection, hover and scroll position.
class ApplicationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // Raw values.
        RowDataRole = Qt::UserRole + 1,  // ApplicationRowData
        IdRole,                          // QString
        PidRole,                         // int
        BundleIDRole,                    // QString, null without one
        MemoryRole,                      // qulonglong bytes
        MemoryKnownRole,                 // bool
        CpuPercentRole,                  // double, invalid without a figure
        IsFrozenRole,                    // bool
        DenialRole,                      // int (FreezeDenial), invalid without one
        TotalMemoryRole,                 // qulonglong bytes
        PeakShareRole,                   // double
        BusyRole,                        // bool
        FreezeEnabledRole,               // bool
        ResumeEnabledRole,               // bool
        ActionRole,                      // int (RowAction)
        ProtectionRole,                  // int (ProtectionItem)
        // Formatted values.
        MemoryTextRole,     // "1.2 GB" or the dash
        CpuTextRole,        // "4.5%" or the dash
        DenialMessageRole,  // the denial's sentence, empty without one
    };
    // Also: Qt::DisplayRole the name, Qt::DecorationRole the icon,
    // Qt::AccessibleTextRole the row's spoken label, Qt::ToolTipRole the
    // denial's sentence for a locked row.

    explicit ApplicationListModel(MonitorModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<ApplicationRowData>& rows() const { return rows_; }
    const ApplicationRowData* row(int index) const;

    // Brings the rows in line with the monitor model; called on its changes.
    void refresh();

    // While held, new samples leave the rows in their places: listed
    // applications keep their order, new ones join at the end, gone ones
    // leave. Only the user's own search or sort choice rearranges them.
    // Letting go sorts them again.
    void setHeld(bool held);
    bool isHeld() const { return held_; }

private:
    void update(bool sorted);
    void reconcile(std::vector<ApplicationRowData> target);

    MonitorModel& model_;
    std::vector<ApplicationRowData> rows_;
    bool held_ = false;
};

}  // namespace tarnhalt
