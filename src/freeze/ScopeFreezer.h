#pragma once

#include "process/ScopeIdentity.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnhalt {

// The application scope a process lives in, owned by the user, with every
// process in it and below it at the moment of reading.
struct ApplicationScope {
    ScopeIdentity identity;
    std::vector<std::int32_t> pids;

    friend bool operator==(const ApplicationScope&, const ApplicationScope&) = default;
};

// What writing a scope's cgroup.freeze did.
enum class ScopeWrite {
    written,
    gone,      // no cgroup at the path: nothing to do
    replaced,  // another cgroup holds the path now: left alone
    refused,   // the write failed
};

// A watch on a scope's state: `changed` runs on the main thread whenever the
// kernel reports a change of its cgroup.events. Ends with the object.
class ScopeWatch {
public:
    virtual ~ScopeWatch() = default;
};

// The kernel's freezer for application scopes: freezes and thaws a whole
// cgroup in one write. Every call is quick and never waits for the freeze
// to take hold; the caller watches for that. Main thread.
class ScopeFreezer {
public:
    virtual ~ScopeFreezer() = default;

    // The application scope that `pid` lives in when its cgroup is one of the
    // user's manager's application units (or Flatpak's) and is owned by
    // `uid`, with the processes in it; nothing otherwise, or when any of that
    // cannot be read. At most `maxProcesses` are listed: one more means nothing.
    virtual std::optional<ApplicationScope> scopeOf(std::int32_t pid, std::uint32_t uid,
                                                    std::size_t maxProcesses) const = 0;
    // Writes 1 or 0 to cgroup.freeze of the scope, only while the cgroup at
    // its path is still that same one.
    virtual ScopeWrite setFrozen(const ScopeIdentity& scope, bool frozen) const = 0;
    // The kernel says the scope and every process in it is frozen; false when
    // it is not, or not that same cgroup any more.
    virtual bool isFrozen(const ScopeIdentity& scope) const = 0;
    // Nothing when the scope cannot be watched.
    virtual std::unique_ptr<ScopeWatch> watch(const ScopeIdentity& scope, std::function<void()> changed) const = 0;
};

}  // namespace tarnhalt
