#include "core/MonitorServices.h"

namespace tarnhalt {

const char* MonitorServices::missingService() const
{
    if (!facts)
        return "process facts";
    if (!memory)
        return "system memory";
    if (!signaller)
        return "signaller";
    if (!workspace)
        return "workspace";
    if (!makeLoginService)
        return "login item";
    if (!makeNotificationCenter)
        return "notification center";
    if (!holdsInstanceLock)
        return "instance lock";
    if (!applyAppearance)
        return "appearance";
    return nullptr;
}

}  // namespace tarnhalt
