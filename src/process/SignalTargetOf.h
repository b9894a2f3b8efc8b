#pragma once

#include "policy/FreezePolicy.h"
#include "process/ProcessRecords.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tarnhalt {

// One process as the freeze policy sees it: its facts as read just now, the
// executable path read for it, its application's bundle ID and this
// program's own pid.
inline SignalTarget signalTargetOf(const BasicProcess& process, const QString& executablePath,
                                   const std::optional<QString>& bundleID, std::int32_t ownPID)
{
    SignalTarget target;
    target.pid = process.pid;
    target.uid = process.uid;
    target.comm = process.comm;
    target.executablePath = executablePath;
    target.bundleID = bundleID;
    target.isSystem = process.isSystem();
    target.isSelf = process.pid == ownPID;
    return target;
}

}  // namespace tarnhalt
