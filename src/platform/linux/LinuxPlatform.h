#pragma once

#include "alerts/NotificationCenter.h"
#include "freeze/ScopeFreezer.h"
#include "freeze/Signaller.h"
#include "prefs/KeyValueStore.h"
#include "prefs/LoginItemController.h"
#include "process/ProcessFacts.h"
#include "process/RunningApplications.h"
#include "process/SystemMemory.h"

#include <functional>
#include <memory>
#include <optional>

namespace tarnhalt {

class ColorSchemeSource;
class TrayColorSource;

// The one wiring point between the program and Linux: every platform service
// the model, the commands, the settings and the appearance need, each a Linux
// implementation behind an interface of its user. Only the program's main
// hands them down; nothing outside platform/linux names a Linux class.
struct LinuxPlatform {
    const ProcessFacts& facts;                                            // procfs
    const SystemMemorySource& memory;                                     // /proc/meminfo and PSI
    const Signaller& signaller;                                           // pidfd_send_signal
    const ScopeFreezer& scopes;                                           // the cgroup v2 freezer
    Workspace& workspace;                                                 // desktop entries, app scopes, X11 windows
    std::function<std::unique_ptr<LoginItemService>()> makeLoginService;  // XDG autostart
    std::function<std::unique_ptr<NotificationCenter>()> makeNotificationCenter;  // freedesktop notifications
    std::function<bool()> holdsInstanceLock;
    std::function<std::unique_ptr<ColorSchemeSource>()> makeColorSchemeSource;  // the XDG desktop portal
    std::function<std::unique_ptr<TrayColorSource>()> makeTrayColorSource;      // the XEmbed tray's manager window
    std::function<std::unique_ptr<KeyValueStore>()> makeSettingsStore;          // the user's own settings file
};

// The services of this machine, made on first use and kept for the run.
const LinuxPlatform& linuxPlatform();

// The settings store: the user's own settings file, or `file` instead.
std::unique_ptr<KeyValueStore> makeSettingsStore(const std::optional<QString>& file = std::nullopt);

}  // namespace tarnhalt
