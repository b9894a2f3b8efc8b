/*
 * Builds the Linux services on the first call of linuxPlatform() and hands out one struct that
 * refers to them. Long-lived services are passed by reference, while the make lambdas create a new
 * object for their caller to own at each call.
 */
#include "platform/linux/LinuxPlatform.h"

#include "freeze/InstanceLock.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/LinuxScopeFreezer.h"
#include "platform/linux/PidfdSignaller.h"
#include "platform/linux/PortalColorScheme.h"
#include "platform/linux/ProcMemorySource.h"
#include "platform/linux/ProcfsProcessFacts.h"
#include "platform/linux/QSettingsStore.h"
#include "platform/linux/X11TrayColors.h"
#include "platform/linux/XdgAutostartService.h"

namespace tarnhalt {

const LinuxPlatform& linuxPlatform()
{
    // Statics are destroyed in reverse order, so the struct, built last, goes before the services
    // it refers to. Being static, facts needs no capture in the login service lambda.
    static const ProcfsProcessFacts facts;
    static const ProcMemorySource memory;
    static const PidfdSignaller signaller;
    static const LinuxScopeFreezer scopes;
    static DesktopWorkspace workspace;
    static const LinuxPlatform platform{
        facts,
        memory,
        signaller,
        scopes,
        workspace,
        [] { return std::make_unique<XdgAutostartService>(facts); },
        [] { return std::make_unique<FreedesktopNotifications>(); },
        [] { return instanceLockDescriptor() >= 0; },
        [] { return std::make_unique<PortalColorScheme>(); },
        [] { return std::make_unique<X11TrayColors>(); },
        [] { return makeSettingsStore(); },
    };
    return platform;
}

std::unique_ptr<KeyValueStore> makeSettingsStore(const std::optional<QString>& file)
{
    return file ? std::make_unique<QSettingsStore>(*file) : std::make_unique<QSettingsStore>();
}

}  // namespace tarnhalt
