#pragma once

#include <QLoggingCategory>
#include <QString>

namespace tarnhalt {

// "org.tarnhalt.Tarnhalt.Monitor": what the user must hear of and may not
// see in a window: pause records or settings that could not be read or
// written, a bus name held by another user.
Q_DECLARE_LOGGING_CATEGORY(monitorLog)

// Logs at error level, to Qt's log and to the system log.
void logMonitorError(const QString& message);

}  // namespace tarnhalt
