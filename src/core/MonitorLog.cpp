/*
 * Sends each monitor error to Qt's logging category and then to the system log, whose connection
 * is opened once, by the first error.
 */
#include "core/MonitorLog.h"

#include "base/AppIdentity.h"

#include <mutex>

#include <syslog.h>

namespace tarnhalt {

Q_LOGGING_CATEGORY(monitorLog, "org.tarnhalt.Tarnhalt.Monitor")

void logMonitorError(const QString& message)
{
    qCCritical(monitorLog).noquote() << message;
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("tarnhalt", LOG_PID, LOG_USER); });
    ::syslog(LOG_ERR, "%s: %s", "Monitor", message.toUtf8().constData());
}

}  // namespace tarnhalt
