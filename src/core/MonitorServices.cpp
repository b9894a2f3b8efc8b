/*
 * Checks a set of platform services for gaps and runs the two factories among them, ending the
 * process through qFatal when one returns null. Ask missingService() before loginService() or
 * notificationCenter(): calling an empty std::function throws before made() can name the service.
 */
#include "core/MonitorServices.h"

#include <QtGlobal>

namespace tarnhalt {
namespace {

template <typename Service>
std::unique_ptr<Service> made(std::unique_ptr<Service> service, const char* name)
{
    if (!service)
        qFatal("MonitorModel needs every service; the %s factory made nothing", name);
    return service;
}

}  // namespace

const char* MonitorServices::missingService() const
{
    // The tests follow the order of the fields, so with both memory and workspace left out the
    // answer is "system memory".
    if (!facts)
        return "process facts";
    if (!memory)
        return "system memory";
    if (!signaller)
        return "signaller";
    if (!scopes)
        return "scope freezer";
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

std::unique_ptr<LoginItemService> MonitorServices::loginService() const
{
    return made(makeLoginService(), "login item");
}

std::unique_ptr<NotificationCenter> MonitorServices::notificationCenter() const
{
    return made(makeNotificationCenter(), "notification center");
}

}  // namespace tarnhalt
