/*
 * Builds the application list as JSON: listDocumentText() serialises what listDocument()
 * assembles, and that takes each entry's process count and pausing text from the two helpers
 * before it. Optional values that are absent are written as null, so the keys are the same in each
 * entry.
 */
#include "control/ListDocument.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace tarnhalt {

QString pausingText(const ApplicationSnapshot& app)
{
    // A frozen application stays frozen when it is protected afterwards.
    if (app.isFrozen)
        return QStringLiteral("frozen");
    if (app.denial)
        return message(*app.denial);
    return QStringLiteral("allowed");
}

int processCount(const ApplicationSnapshot& app)
{
    // Helpers do not count without a main process; a main process with 3 helpers gives 4.
    return app.main ? 1 + static_cast<int>(app.helpers.size()) : 0;
}

// Entries keep the order of `applications`. A CPU figure of 12.34 is scaled to 123.4, rounded to
// 123 and written as 12.3.
QJsonObject listDocument(const std::optional<SystemMemorySnapshot>& memory,
                         const std::vector<ApplicationSnapshot>& applications)
{
    QJsonArray apps;
    for (const ApplicationSnapshot& app : applications) {
        QJsonObject entry;
        entry.insert(QStringLiteral("name"), app.name);
        entry.insert(QStringLiteral("bundleID"), app.bundleID ? QJsonValue(*app.bundleID) : QJsonValue());
        entry.insert(QStringLiteral("pid"), app.pid);
        entry.insert(QStringLiteral("processes"), processCount(app));
        // Byte counts stay exact well past a terabyte in a double.
        entry.insert(QStringLiteral("memoryBytes"),
                     app.memoryKnown ? QJsonValue(static_cast<qint64>(app.memory)) : QJsonValue());
        // Tenths of a percent: the figures carry no more than that.
        entry.insert(QStringLiteral("cpuPercent"),
                     app.cpuPercent ? QJsonValue(std::round(*app.cpuPercent * 10.0) / 10.0) : QJsonValue());
        entry.insert(QStringLiteral("pausing"), pausingText(app));
        apps.append(entry);
    }
    // Stays null when there is no memory snapshot.
    QJsonValue machine;
    if (memory)
        machine = QJsonObject{{QStringLiteral("usedBytes"), static_cast<qint64>(memory->used)},
                              {QStringLiteral("totalBytes"), static_cast<qint64>(memory->total)},
                              {QStringLiteral("pressure"), rawValue(memory->pressure)}};
    // QJsonObject sorts its keys, so "applications" comes before "memory" in the text, whatever
    // the order here.
    return QJsonObject{{QStringLiteral("memory"), machine}, {QStringLiteral("applications"), apps}};
}

QByteArray listDocumentText(const std::optional<SystemMemorySnapshot>& memory,
                            const std::vector<ApplicationSnapshot>& applications)
{
    return QJsonDocument(listDocument(memory, applications)).toJson(QJsonDocument::Compact);
}

}  // namespace tarnhalt
