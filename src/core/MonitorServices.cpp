#include "core/MonitorServices.h"

#include "freeze/InstanceLock.h"
#include "platform/linux/XdgAutostartService.h"

namespace tarnhalt {

MonitorServices MonitorServices::system()
{
    MonitorServices s;
    s.facts = &systemProcessFacts();
    s.memory = &systemMemorySource();
    s.signaller = &systemSignaller();
    s.workspace = &systemWorkspace();
    s.makeLoginService = [] { return std::make_unique<XdgAutostartService>(); };
    s.holdsInstanceLock = [] { return instanceLockDescriptor() >= 0; };
    s.applyAppearance = [](AppearanceChoice) {};
    return s;
}

}  // namespace tarnhalt
