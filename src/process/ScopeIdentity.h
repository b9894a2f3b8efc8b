#pragma once

#include <QString>

#include <cstdint>

namespace tarnhalt {

// One cgroup as it was found: a later cgroup of the same name is another
// one. Its inode means something only in the boot of the record that holds it.
struct ScopeIdentity {
    QString path;             // relative to the cgroup2 mount, "/…/app-x.scope"
    std::uint64_t inode = 0;  // of its folder

    friend bool operator==(const ScopeIdentity&, const ScopeIdentity&) = default;
};

}  // namespace tarnhalt
