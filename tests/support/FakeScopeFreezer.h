#pragma once

#include "freeze/ScopeFreezer.h"

#include <QHash>

namespace tarnhalt::test {

// Application scopes the test names, by main pid, and what the fake kernel
// does with writes: `settles` says whether a freeze takes hold.
class FakeScopeFreezer : public ScopeFreezer {
public:
    QHash<std::int32_t, ApplicationScope> scopes;
    bool settles = true;
    bool refuseWrites = false;
    mutable std::vector<std::pair<ScopeIdentity, bool>> writes;

    std::optional<ApplicationScope> scopeOf(std::int32_t pid, std::uint32_t, std::size_t) const override
    {
        if (!scopes.contains(pid))
            return std::nullopt;
        return scopes.value(pid);
    }
    ScopeWrite setFrozen(const ScopeIdentity& scope, bool frozen) const override
    {
        writes.emplace_back(scope, frozen);
        if (refuseWrites)
            return ScopeWrite::refused;
        frozen_ = frozen;
        return ScopeWrite::written;
    }
    bool isFrozen(const ScopeIdentity&) const override { return frozen_ && settles; }
    std::unique_ptr<ScopeWatch> watch(const ScopeIdentity&, std::function<void()>) const override
    {
        return std::make_unique<ScopeWatch>();
    }

private:
    mutable bool frozen_ = false;
};

}  // namespace tarnhalt::test
