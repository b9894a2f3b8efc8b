#pragma once

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace tarnhalt::bench {

// A sleeping fork of this benchmark with `helpers` sleeping forks of its own,
// standing for an application whose helpers lie inside its folder. All die
// with the benchmark.
inline pid_t forkApplication(int helpers)
{
    const pid_t main = ::fork();
    if (main == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (int i = 0; i < helpers; ++i) {
            if (::fork() == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;)
                    ::pause();
            }
        }
        for (;;)
            ::pause();
    }
    return main;
}

}  // namespace tarnhalt::bench
