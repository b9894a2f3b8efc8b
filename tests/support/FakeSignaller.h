#pragma once

#include "freeze/Signaller.h"
#include "support/FakeProcessFacts.h"

#include <QSet>

#include <cerrno>
#include <csignal>
#include <functional>
#include <utility>
#include <vector>

namespace tarnhalt::test {

// Signals applied to a FakeProcessFacts: SIGSTOP and SIGCONT change the
// fake's state. Like a pidfd, a handle only reaches the process that held
// the pid when it was opened.
class FakeSignaller : public Signaller {
public:
    explicit FakeSignaller(FakeProcessFacts& facts) : facts_(facts) {}

    std::vector<std::pair<std::int32_t, int>> sent;  // every signal delivered or refused
    QHash<std::int32_t, int> refuse;                 // pid to the errno its signals fail with
    // Called after each signal that reached its process.
    std::function<void(std::int32_t pid, int signal)> onDelivered;

    std::unique_ptr<ProcessHandle> open(std::int32_t pid, int& error) const override
    {
        const auto it = facts_.processes.constFind(pid);
        if (it == facts_.processes.constEnd()) {
            error = ESRCH;
            return nullptr;
        }
        error = 0;
        return std::make_unique<Handle>(const_cast<FakeSignaller&>(*this), pid, it->startSeconds);
    }

    std::vector<int> signalsTo(std::int32_t pid) const
    {
        std::vector<int> list;
        for (const auto& [p, sig] : sent)
            if (p == pid)
                list.push_back(sig);
        return list;
    }

private:
    class Handle : public ProcessHandle {
    public:
        Handle(FakeSignaller& owner, std::int32_t pid, std::uint64_t start) : owner_(owner), pid_(pid), start_(start) {}
        int send(int signal) override
        {
            auto it = owner_.facts_.processes.find(pid_);
            if (it == owner_.facts_.processes.end() || it->startSeconds != start_)
                return ESRCH;
            owner_.sent.emplace_back(pid_, signal);
            if (owner_.refuse.contains(pid_))
                return owner_.refuse.value(pid_);
            if (signal == SIGSTOP)
                it->status = kStatusStopped;
            else if (signal == SIGCONT)
                it->status = kStatusSleeping;
            if (owner_.onDelivered)
                owner_.onDelivered(pid_, signal);
            return 0;
        }

    private:
        FakeSignaller& owner_;
        std::int32_t pid_;
        std::uint64_t start_;
    };

    FakeProcessFacts& facts_;
};

}  // namespace tarnhalt::test
