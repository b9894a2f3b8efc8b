#pragma once

#include <csignal>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnhalt::test {

// Extra sleeping processes, so that a pass over the process table has work.
// They die with the program that made them, and are killed and reaped when
// this goes.
class SleepingChildren {
public:
    enum class Program {
        // Copies of this program: cheap to start, but helpers of this
        // program wherever a real workspace lists it.
        thisOne,
        // /bin/sleep, whose executable lies in no application's folder.
        sleep,
    };

    explicit SleepingChildren(int count, Program program = Program::thisOne)
    {
        for (int i = 0; i < count; ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (program == Program::sleep) {
                    char* args[] = {const_cast<char*>("sleep"), const_cast<char*>("infinity"), nullptr};
                    ::execv("/bin/sleep", args);
                    ::_exit(127);
                }
                for (;;)
                    ::pause();
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    SleepingChildren(const SleepingChildren&) = delete;
    SleepingChildren& operator=(const SleepingChildren&) = delete;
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

}  // namespace tarnhalt::test
