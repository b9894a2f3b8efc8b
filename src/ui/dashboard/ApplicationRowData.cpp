/*
 * Derives what a dashboard row shows and offers from an application's snapshot. dashboardRows() is
 * the way in for the list model: it reads the monitor model once per update and builds a row for
 * each visible application. The other functions work from a snapshot alone, apart from
 * protectionItem(), which also needs the protected list.
 */
#include "ui/dashboard/ApplicationRowData.h"

#include "base/AppIdentity.h"
#include "base/TextFormatting.h"
#include "core/MonitorModel.h"

#include <algorithm>

namespace tarnhalt {

RowAction ApplicationRowData::action() const
{
    return rowAction(app);
}

RowAction rowAction(const ApplicationSnapshot& app)
{
    // Tested before the denial, so an application that is frozen and also denied can still be
    // resumed.
    if (app.isFrozen)
        return RowAction::resume;
    if (!app.denial)
        return RowAction::freeze;
    return RowAction::locked;
}

ProtectionItem protectionItem(const ApplicationSnapshot& app, const QList<ProtectedApp>& protectedApps)
{
    // Protection is recorded by bundle ID, so without one there is nothing to add or remove.
    if (!app.bundleID || essentialBundleIDs().contains(*app.bundleID) || *app.bundleID == ownBundleID())
        return ProtectionItem::none;
    const bool isProtected = std::any_of(protectedApps.begin(), protectedApps.end(),
                                         [&](const ProtectedApp& p) { return p.bundleID == *app.bundleID; });
    // Comes before the denial test, so an entry already in the list can be taken out whatever the
    // denial says.
    if (isProtected)
        return ProtectionItem::removeProtection;
    // Nothing to protect: this program, and the desktop's own services.
    if (app.denial == FreezeDenial::thisApp || app.denial == FreezeDenial::essentialSystem)
        return ProtectionItem::none;
    return ProtectionItem::protect;
}

QString memoryText(const ApplicationSnapshot& app)
{
    return app.memoryKnown ? formatBytes(app.memory) : kMissingValue;
}

QString cpuText(const ApplicationSnapshot& app)
{
    return app.cpuPercent ? formatPercent(*app.cpuPercent) : kMissingValue;
}

QString accessibleLabel(const ApplicationSnapshot& app)
{
    QString label = app.name;
    label += QStringLiteral(", ");
    label += app.memoryKnown ? formatBytes(app.memory) : QStringLiteral("memory unavailable");
    label += QStringLiteral(", ");
    label +=
        app.cpuPercent ? QStringLiteral("CPU ") + formatPercent(*app.cpuPercent) : QStringLiteral("CPU unavailable");
    // A complete label reads like "Name, 1.2 GB, CPU 4.5%. Frozen".
    label += QStringLiteral(". ");
    if (app.isFrozen)
        label += QStringLiteral("Frozen");
    else if (app.denial)
        label += message(*app.denial);
    return label;
}

std::vector<ApplicationRowData> dashboardRows(const MonitorModel& model)
{
    const std::vector<ApplicationSnapshot> visible = model.visibleApplications();
    // Only visible applications count, so a search rescales the bars: beside one of 2000 MB, 500
    // MB has a share of 0.25, and 1.0 once the larger is filtered out.
    std::uint64_t largest = 0;
    for (const ApplicationSnapshot& app : visible)
        largest = std::max(largest, app.memory);
    const std::uint64_t total = model.memory() ? model.memory()->total : 0;
    const QList<ProtectedApp>& protectedApps = model.settings().protectedApps();

    std::vector<ApplicationRowData> rows;
    rows.reserve(visible.size());
    for (const ApplicationSnapshot& app : visible) {
        ApplicationRowData row;
        row.app = app;
        row.totalMemory = total;
        // With no memory figure above zero the share is 0, which avoids dividing by zero.
        row.peakShare = largest == 0 ? 0.0 : static_cast<double>(app.memory) / static_cast<double>(largest);
        row.busy = model.busyPIDs().contains(app.pid);
        row.pausingOff = model.persistenceBroken();
        row.protection = protectionItem(app, protectedApps);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tarnhalt
