/*
 * Reads a whole regular file into memory under a size cap, handing over bytes only after reaching
 * the end, and separately tells whether a path leads to something other than a regular file.
 */
#include "base/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhalt {

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes)
{
    using Status = RegularFileRead::Status;
    RegularFileRead result;
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the type
    // check.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        result.status = errno == ENOENT || errno == ENOTDIR ? Status::missing : Status::failed;
        return result;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so a file swapped in meanwhile cannot escape the checks.
    if (::fstat(fd, &st) != 0) {
        result.error = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result.status = Status::notRegular;
        return result;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        result.status = Status::tooLarge;
        return result;
    }
    // The size may change while reading; read to the end, within the cap.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        // Checked before appending: with a cap of 20000, a read of 16384 fits, but 4000 more makes
        // 20384 and gives tooLarge.
        if (bytes.size() + n > maxBytes) {
            ::close(fd);
            result.status = Status::tooLarge;
            return result;
        }
        bytes.append(buf, n);
    }
    ::close(fd);
    result.status = Status::ok;
    result.bytes = std::move(bytes);
    return result;
}

bool isIrregularFile(const QString& path)
{
    struct stat st {};
    // Follows symbolic links; a path that cannot be examined, such as a missing one, counts as not
    // irregular.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode);
}

}  // namespace tarnhalt
