#pragma once

#include "alerts/NotificationCenter.h"
#include "freeze/ScopeFreezer.h"
#include "freeze/Signaller.h"
#include "prefs/AppSettings.h"
#include "prefs/LoginItemController.h"
#include "process/ProcessFacts.h"
#include "process/RunningApplications.h"
#include "process/SystemMemory.h"

#include <functional>
#include <memory>

namespace tarnhalt {

// The platform services the monitor model reaches. Every one is required:
// a service left out is an error, never quietly the real one.
struct MonitorServices {
    const ProcessFacts* facts = nullptr;
    const SystemMemorySource* memory = nullptr;
    const Signaller* signaller = nullptr;
    const ScopeFreezer* scopes = nullptr;
    Workspace* workspace = nullptr;
    std::function<std::unique_ptr<LoginItemService>()> makeLoginService;
    std::function<std::unique_ptr<NotificationCenter>()> makeNotificationCenter;
    // Whether this process holds the single-instance lock.
    std::function<bool()> holdsInstanceLock;
    // Applies the look to the whole application; the user interface installs it.
    std::function<void(AppearanceChoice)> applyAppearance;

    // Every service but the look, taken from a platform that names each one
    // the same way (the Linux wiring point does).
    template <typename Platform>
    static MonitorServices from(const Platform& platform)
    {
        MonitorServices s;
        s.facts = &platform.facts;
        s.memory = &platform.memory;
        s.signaller = &platform.signaller;
        s.scopes = &platform.scopes;
        s.workspace = &platform.workspace;
        s.makeLoginService = platform.makeLoginService;
        s.makeNotificationCenter = platform.makeNotificationCenter;
        s.holdsInstanceLock = platform.holdsInstanceLock;
        return s;
    }

    // The name of the first service left out, or nothing when all are there.
    const char* missingService() const;
    // What the factories make. A factory that makes nothing is as fatal as
    // one left out: the model would reach a service that is not there.
    std::unique_ptr<LoginItemService> loginService() const;
    std::unique_ptr<NotificationCenter> notificationCenter() const;
};

}  // namespace tarnhalt
