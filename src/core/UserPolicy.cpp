/*
 * Builds a new policy from the settings on each call, so one obtained earlier does not include
 * applications the user protects afterwards.
 */
#include "core/UserPolicy.h"

#include "base/AppIdentity.h"

#include <unistd.h>

namespace tarnhalt {

FreezePolicy userPolicy(const AppSettings& settings)
{
    FreezePolicy policy;
    policy.ownBundleID = ownBundleID();
    policy.currentUID = static_cast<std::uint32_t>(::getuid());
    for (const ProtectedApp& app : settings.protectedApps())
        policy.userProtectedBundleIDs.insert(app.bundleID);
    return policy;
}

}  // namespace tarnhalt
