/*
 * Opens a handle on a process and sends signals through it, giving back 0 or the errno. The pidfd
 * handle owns its descriptor and keeps naming the same process; the other handle holds just a
 * number.
 */
#include "platform/linux/PidfdSignaller.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnhalt {
namespace {

class PidfdHandle final : public ProcessHandle {
public:
    explicit PidfdHandle(int fd) : fd_(fd) {}
    ~PidfdHandle() override { ::close(fd_); }
    int send(int signal) override
    {
        if (::syscall(SYS_pidfd_send_signal, fd_, signal, nullptr, 0) == 0)
            return 0;
        return errno;
    }

private:
    int fd_;
};

class KillHandle final : public ProcessHandle {
public:
    explicit KillHandle(pid_t pid) : pid_(pid) {}
    int send(int signal) override { return ::kill(pid_, signal) == 0 ? 0 : errno; }

private:
    pid_t pid_;
};

}  // namespace

std::unique_ptr<ProcessHandle> PidfdSignaller::open(std::int32_t pid, int& error) const
{
    error = 0;
    // To kill(), 0 and negative numbers mean process groups or every process, so they must not
    // reach the fallback.
    if (pid <= 0) {
        error = ESRCH;
        return nullptr;
    }
    const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return std::make_unique<PidfdHandle>(static_cast<int>(fd));
    }
    // Other failures, such as ESRCH for a process that has ended, are reported without trying
    // kill().
    if (errno == ENOSYS)
        return std::make_unique<KillHandle>(pid);
    error = errno;
    return nullptr;
}

}  // namespace tarnhalt
