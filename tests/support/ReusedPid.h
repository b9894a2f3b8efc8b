#pragma once

#include "support/FakeProcessFacts.h"

#include <deque>

namespace tarnhalt::test {

// Process facts in which one pid passes to another process right after each
// open of its /proc folder, as when the process ends and its pid is reused
// between two reads. One read() sees one process; two opens may see two.
class ReusedPidFacts : public FakeProcessFacts {
public:
    struct Holder {
        BasicProcess facts;
        QString path;  // empty: unreadable
    };

    std::int32_t reusedPID = 0;
    std::deque<Holder> laterHolders;  // the pid's next holders, one per open

    ReusedPidFacts() = default;
    ReusedPidFacts(const ReusedPidFacts&) = delete;
    ReusedPidFacts& operator=(const ReusedPidFacts&) = delete;

    std::optional<ProcessReading> read(std::int32_t pid, ProcessParts parts) const override
    {
        ++reading_;
        auto r = FakeProcessFacts::read(pid, parts);
        --reading_;
        opened(pid);
        return r;
    }
    std::optional<QString> executablePath(std::int32_t pid) const override
    {
        auto path = FakeProcessFacts::executablePath(pid);
        if (reading_ == 0)  // an open of its own, not part of a read()
            opened(pid);
        return path;
    }

private:
    void opened(std::int32_t pid) const
    {
        if (pid != reusedPID || laterHolders.empty())
            return;
        const Holder next = laterHolders.front();
        self_->laterHolders.pop_front();
        self_->processes[pid] = next.facts;
        if (next.path.isEmpty())
            self_->paths.remove(pid);
        else
            self_->paths[pid] = next.path;
    }

    mutable int reading_ = 0;
    // The tables change under a const reader, as /proc does.
    ReusedPidFacts* const self_ = this;
};

}  // namespace tarnhalt::test
