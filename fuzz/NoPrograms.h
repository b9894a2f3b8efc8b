#pragma once

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <sanitizer/common_interface_defs.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace tarnhalt::fuzz {

// Reading a desktop entry must never run what it names. From install() on,
// no program can start in this process: execve and execveat fail with
// EPERM, and each attempt is counted, so that the input that caused it is
// reported. The sanitizers' symbolizer, which runs as a program of its own,
// is started before.
class NoPrograms {
public:
    static bool install()
    {
        char name[64];
        __sanitizer_symbolize_pc(reinterpret_cast<void*>(&install), "%f", name, sizeof name);
        struct sigaction action {};
        action.sa_sigaction = &refused;
        action.sa_flags = SA_SIGINFO;
        if (::sigaction(SIGSYS, &action, nullptr) != 0)
            return false;
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execve, 1, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execveat, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    }

    // Attempts since the last call.
    static int takeAttempts() { return attempts_.exchange(0); }

private:
    static inline std::atomic<int> attempts_{0};

    static void refused(int, siginfo_t*, void* context)
    {
        ++attempts_;
        static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = -EPERM;
    }
};

}  // namespace tarnhalt::fuzz
