#pragma once

#include "freeze/ScopeFreezer.h"
#include "platform/linux/CgroupPaths.h"

#include <optional>

namespace tarnhalt {

// The cgroup v2 freezer, through the cgroup2 mount this process sees.
// Every path is opened once and everything after goes through that folder,
// so a cgroup replaced meanwhile is never written to.
class LinuxScopeFreezer : public ScopeFreezer {
public:
    std::optional<ApplicationScope> scopeOf(std::int32_t pid, std::uint32_t uid,
                                            std::size_t maxProcesses) const override;
    ScopeWrite setFrozen(const ScopeIdentity& scope, bool frozen) const override;
    bool isFrozen(const ScopeIdentity& scope) const override;
    std::unique_ptr<ScopeWatch> watch(const ScopeIdentity& scope, std::function<void()> changed) const override;

private:
    // The folder of a cgroup2 path below the mount this process sees.
    std::optional<QString> folderOfPath(const QString& path) const;

    // Read on first use: the mount stays where it is for the whole run.
    mutable std::optional<Cgroup2Mount> mount_;
};

}  // namespace tarnhalt
