#pragma once

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <new>

#include <sanitizer/common_interface_defs.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace tarnhalt::fuzz {

// Reading a desktop entry must never run what it names. From install() on,
// no program can start from this process. execve and execveat fail with
// EPERM, here and in any fork, and each attempt is counted in memory the
// forks share, so that the input that caused it is reported. A vfork-style
// clone, the way posix_spawn() and system() start a program, fails with
// EPERM at once, uncounted: its child runs with every signal blocked, where
// the refusal of its execve would kill this process. clone3 is turned away as
// unknown, so that the C library falls back to clone, whose flags the
// filter can read. The sanitizers' symbolizer, a program of its own, is
// started before.
class NoPrograms {
public:
    static bool install()
    {
        char name[64];
        __sanitizer_symbolize_pc(reinterpret_cast<void*>(&install), "%f", name, sizeof name);
        void* shared =
            ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return false;
        attempts_ = new (shared) std::atomic<int>(0);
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
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execve, 6, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execveat, 5, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_vfork, 6, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 6, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),  // the flags' low half
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_VFORK, 2, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    }

    // Attempts since the last call.
    static int takeAttempts() { return attempts_->exchange(0); }

private:
    static inline std::atomic<int>* attempts_ = nullptr;

    static void refused(int, siginfo_t*, void* context)
    {
        ++*attempts_;
        static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RAX] = -EPERM;
    }
};

}  // namespace tarnhalt::fuzz
