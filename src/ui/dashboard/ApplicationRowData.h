#pragma once

#include "prefs/AppSettings.h"
#include "process/SampleTypes.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <vector>

namespace tarnhalt {

class MonitorModel;

// The one action a row offers.
enum class RowAction {
    resume,  // frozen
    freeze,  // no denial
    locked,  // denied: a lock with the denial as its tooltip
};

// The protection item of a row's context menu.
enum class ProtectionItem {
    none,
    protect,
    removeProtection,
};

// Everything one dashboard row shows, as plain values.
struct ApplicationRowData {
    ApplicationSnapshot app;
    std::uint64_t totalMemory = 0;  // 0 without a memory snapshot
    double peakShare = 0;           // memory against the largest visible one
    bool busy = false;              // a freeze or resume is under way
    bool pausingOff = false;        // recovery records cannot be saved
    ProtectionItem protection = ProtectionItem::none;

    RowAction action() const;
    bool freezeEnabled() const { return !busy && !pausingOff; }
    bool resumeEnabled() const { return !busy; }

    friend bool operator==(const ApplicationRowData&, const ApplicationRowData&) = default;
};

RowAction rowAction(const ApplicationSnapshot& app);

// No protection for applications without a bundle ID, essential ones and
// this program; otherwise removal when protected, else protection unless
// the policy names the application as this program or an essential system
// process.
ProtectionItem protectionItem(const ApplicationSnapshot& app, const QList<ProtectedApp>& protectedApps);

// The memory and CPU figures, or the dash for a missing one.
QString memoryText(const ApplicationSnapshot& app);
QString cpuText(const ApplicationSnapshot& app);

// "Name, 1.2 GB, CPU 4.5%. Frozen": what assistive technologies read.
QString accessibleLabel(const ApplicationSnapshot& app);

// The dashboard's rows: the model's visible applications, in their order.
std::vector<ApplicationRowData> dashboardRows(const MonitorModel& model);

}  // namespace tarnhalt

Q_DECLARE_METATYPE(tarnhalt::ApplicationRowData)
