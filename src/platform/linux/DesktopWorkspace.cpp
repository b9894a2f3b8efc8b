#include "core/AppIdentity.h"
#include "core/MonitorServices.h"

#include <unistd.h>

namespace tarnhalt {
namespace {

// Lists this program; the desktop's applications come from its entries.
class DesktopWorkspace final : public Workspace {
public:
    std::vector<ListedApp> runningApplications() override
    {
        char buf[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        std::optional<QString> path;
        if (n > 0)
            path = QString::fromLocal8Bit(buf, n);
        return {ListedApp{static_cast<std::int32_t>(::getpid()), ownBundleID(), QStringLiteral("Tarnhalt"), path,
                          ActivationKind::accessory, false}};
    }
};

}  // namespace

Workspace& systemWorkspace()
{
    static DesktopWorkspace workspace;
    return workspace;
}

}  // namespace tarnhalt
