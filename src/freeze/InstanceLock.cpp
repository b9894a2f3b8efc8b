#include "freeze/InstanceLock.h"

#include "base/SupportDirectory.h"

#include <QFile>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhalt {
namespace {

std::atomic<int> lockDescriptor{-1};

}  // namespace

InstanceLockOutcome acquireInstanceLock()
{
    if (lockDescriptor.load() >= 0)
        return InstanceLockOutcome::acquired;
    if (createFolder(supportDirectory()))
        return InstanceLockOutcome::unavailable;
    // O_CLOEXEC: a program Tarnhalt starts must not inherit the descriptor,
    // or it would keep the lock after Tarnhalt quits. O_NONBLOCK: a FIFO or a
    // device in the file's place must not hang the launch; it is refused.
    const int fd = ::open(QFile::encodeName(instanceLockPath()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0)
        return InstanceLockOutcome::unavailable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return InstanceLockOutcome::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? InstanceLockOutcome::alreadyRunning : InstanceLockOutcome::unavailable;
    }
    lockDescriptor.store(fd);
    return InstanceLockOutcome::acquired;
}

int instanceLockDescriptor()
{
    return lockDescriptor.load();
}

}  // namespace tarnhalt
