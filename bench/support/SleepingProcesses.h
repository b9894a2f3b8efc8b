#pragma once

#include <csignal>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnhalt::bench {

// Sleeping processes of the user that belong to no listed application: the
// children of a shell that this program starts, so that they stand where a
// desktop's other processes stand and not below this program (whose own
// entry is listed, and whose forks would all be its helpers). They go with
// this object; after a crash the shell dies with this program, and the
// sleeps end within the hour.
class SleepingProcesses {
public:
    explicit SleepingProcesses(int count)
    {
        if (count <= 0)
            return;
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        const std::string script = "i=0; while [ $i -lt " + std::to_string(count) +
                                   " ]; do sleep 3600 & i=$((i+1)); done; echo ready >&3; wait";
        shell_ = ::fork();
        if (shell_ == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::dup2(ready[1], 3);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char line[8];
        const ssize_t n = ::read(ready[0], line, sizeof line);  // once every sleep has started
        (void)n;
        ::close(ready[0]);
    }
    SleepingProcesses(const SleepingProcesses&) = delete;
    SleepingProcesses& operator=(const SleepingProcesses&) = delete;
    ~SleepingProcesses()
    {
        if (shell_ <= 0)
            return;
        ::kill(-shell_, SIGKILL);
        ::waitpid(shell_, nullptr, 0);
    }

private:
    pid_t shell_ = -1;
};

}  // namespace tarnhalt::bench
