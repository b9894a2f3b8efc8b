#pragma once

#include <QString>

#include <cstdint>

namespace tarnhalt {

// One cgroup as it was found: a later cgroup of the same name is another one.
struct ScopeIdentity {
    QString path;             // relative to the cgroup2 mount, "/…/app-x.scope"
    std::uint64_t inode = 0;  // of its folder
    QString bootID;           // of the boot it was found in

    friend bool operator==(const ScopeIdentity&, const ScopeIdentity&) = default;
};

}  // namespace tarnhalt
