#pragma once

#include <csignal>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnhalt::bench {

// Extra sleeping processes, so a benchmark over the process table has work.
// They die with the benchmark.
class SleepingChildren {
public:
    // With `uid` set, the children switch to that user first (possible when
    // the benchmark runs as root), as the user's own processes would be.
    explicit SleepingChildren(int count, int uid = -1)
    {
        for (int i = 0; i < count; ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (uid >= 0 && ::setuid(static_cast<uid_t>(uid)) != 0)
                    ::_exit(1);
                // Changing user makes a process non-dumpable; the user's own
                // processes are dumpable.
                if (uid >= 0)
                    ::prctl(PR_SET_DUMPABLE, 1);
                for (;;)
                    ::pause();
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    ~SleepingChildren()
    {
        for (pid_t pid : pids_)
            ::kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            ::waitpid(pid, nullptr, 0);
    }
    const std::vector<pid_t>& pids() const { return pids_; }

private:
    std::vector<pid_t> pids_;
};

}  // namespace tarnhalt::bench
