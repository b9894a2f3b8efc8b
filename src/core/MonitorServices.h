#pragma once

#include "freeze/Signaller.h"
#include "prefs/AppSettings.h"
#include "prefs/LoginItemController.h"
#include "process/ProcessFacts.h"
#include "process/RunningApplications.h"
#include "process/SystemMemory.h"

#include <functional>
#include <memory>

namespace tarnhalt {

// The platform services the monitor model reaches; the real ones by default.
struct MonitorServices {
    const ProcessFacts* facts = nullptr;
    const SystemMemorySource* memory = nullptr;
    const Signaller* signaller = nullptr;
    Workspace* workspace = nullptr;
    std::function<std::unique_ptr<LoginItemService>()> makeLoginService;
    // Whether this process holds the single-instance lock.
    std::function<bool()> holdsInstanceLock;
    // Applies the look to the whole application; the user interface installs it.
    std::function<void(AppearanceChoice)> applyAppearance;

    static MonitorServices system();
};

// The desktop's running applications on this machine.
Workspace& systemWorkspace();

}  // namespace tarnhalt
