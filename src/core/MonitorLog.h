#pragma once

#include <QLoggingCategory>
#include <QString>

namespace tarnhalt {

// "org.tarnhalt.Tarnhalt.Monitor": the model's failures to read or write its
// pause records.
Q_DECLARE_LOGGING_CATEGORY(monitorLog)

// Logs at error level, to Qt's log and to the system log.
void logMonitorError(const QString& message);

}  // namespace tarnhalt
