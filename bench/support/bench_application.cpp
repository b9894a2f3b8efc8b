// A stand-in application: a main process and `helpers` forks of it, all of
// this one program, sleeping until killed. Writes one byte to its standard
// output once every helper exists. Started with the starter's pid as its
// second argument, it dies with the starter, and its helpers die with it.
#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int helpers = argc > 1 ? std::atoi(argv[1]) : 0;
    const pid_t starter = argc > 2 ? static_cast<pid_t>(std::atoi(argv[2])) : 0;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (starter > 0 && ::getppid() != starter)
        return 1;
    const pid_t self = ::getpid();
    for (int i = 0; i < helpers; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0)
            return 1;
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != self)
                ::_exit(1);
            for (;;)
                ::pause();
        }
    }
    if (::write(STDOUT_FILENO, "r", 1) != 1)
        return 1;
    ::close(STDOUT_FILENO);
    for (;;)
        ::pause();
}
