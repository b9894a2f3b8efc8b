/*
 * Reads procfs and cgroup files relative to an open folder and lists the process folders below a
 * root. ProcFile reads into a buffer the caller provides, ReadRoom into a mapping it keeps between
 * reads, and readWholeFile() returns a string of its own. The first two give back a view into
 * their memory, good until that is reused, and fail when a file does not fit.
 */
#include "platform/linux/ProcDirectory.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tarnhalt {

// O_PATH: the handle only anchors lookups and reads no folder listing.
ProcDirectory::ProcDirectory(const char* path) : fd_(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

ProcDirectory::ProcDirectory(const QByteArray& root, std::int32_t pid)
{
    char path[512];
    // snprintf() returns the full length even when it cuts the text, so a root too long for the
    // buffer opens nothing rather than a shortened path.
    const int n = std::snprintf(path, sizeof path, "%s/%d", root.constData(), pid);
    if (pid > 0 && n > 0 && static_cast<size_t>(n) < sizeof path)
        fd_ = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ProcDirectory::~ProcDirectory()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// A negative dirFd is stopped here, since openat() takes one negative value, AT_FDCWD, as the
// working directory.
ProcFile::ProcFile(int dirFd, const char* name)
    : fd_(dirFd >= 0 ? ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1)
{
}

ProcFile::~ProcFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<std::string_view> ProcFile::read(std::span<char> buffer) const
{
    if (fd_ < 0)
        return std::nullopt;
    // procfs hands over a file's whole text in one read when it fits, so a
    // read that falls short of the room left is the end, without a read of 0.
    size_t total = 0;
    for (;;) {
        const size_t room = buffer.size() - total;
        // With the buffer full, one byte more tells whether the file is larger.
        char spare;
        // With a buffer of 256, a file of 256 bytes fills it and the spare read gives 0, so the
        // text is complete; a file of 300 gives 1 and the call fails.
        const ssize_t n = room > 0 ? ::read(fd_, buffer.data() + total, room) : ::read(fd_, &spare, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (room == 0 && n > 0))
            return std::nullopt;
        total += static_cast<size_t>(n);
        if (room == 0 || static_cast<size_t>(n) < room)
            break;
    }
    return std::string_view(buffer.data(), total);
}

PidPath::PidPath(std::int32_t pid, std::string_view name)
{
    if (pid <= 0)
        return;
    // The last byte is kept for the closing NUL.
    char* end = text_ + sizeof text_ - 1;
    const auto [p, ec] = std::to_chars(text_, end, pid);
    if (ec != std::errc())
        return;
    char* at = p;
    if (!name.empty()) {
        if (static_cast<size_t>(end - at) < name.size() + 1)
            return;
        *at++ = '/';
        at = std::copy(name.begin(), name.end(), at);
    }
    *at = '\0';
    valid_ = true;
}

std::optional<std::string_view> readSmallFile(int dirFd, const char* name, std::span<char> buffer)
{
    return ProcFile(dirFd, name).read(buffer);
}

namespace {
constexpr std::size_t kKeptRoom = 64 * 1024;
}

ReadRoom::ReadRoom(std::size_t bytes)
{
    void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at != MAP_FAILED) {
        data_ = static_cast<char*>(at);
        size_ = bytes;
    }
}

ReadRoom::~ReadRoom()
{
    if (data_)
        ::munmap(data_, size_);
}

std::optional<std::string_view> ReadRoom::read(int dirFd, const char* name)
{
    const ProcFile file(dirFd, name);
    if (!file.isOpen())
        return std::nullopt;
    auto text = file.read(std::span<char>(data_, size_));
    // A file too large for the room, or one that ended mid-read, may have filled it.
    filled_ = std::max(filled_, text ? text->size() : size_);
    return text;
}

// Gives back the pages past the first 64 KiB if a read since the last trim may have reached them.
// The mapping stays usable, and as read() notes at most size_ bytes, the length passed on cannot
// wrap below zero.
void ReadRoom::trim()
{
    if (filled_ > kKeptRoom)
        ::madvise(data_ + kKeptRoom, size_ - kKeptRoom, MADV_DONTNEED);
    filled_ = 0;
}

// Sets no size limit and goes on until a read of 0, so a short read does not end the text early.
std::optional<std::string> readWholeFile(int dirFd, const char* name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

bool forEachProcessDirectory(const QString& procRoot,
                             const std::function<void(std::int32_t pid, std::uint64_t inode)>& visit)
{
    DIR* dir = ::opendir(QFile::encodeName(procRoot).constData());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        // Skips the dot entries and named ones such as self; a pid never starts with 0.
        if (name[0] < '1' || name[0] > '9')
            continue;
        std::int32_t pid = 0;
        const char* end = name + std::strlen(name);
        const auto [ptr, ec] = std::from_chars(name, end, pid);
        // The whole name must be a number that fits: 12a stops early and 99999999999 overflows, so
        // neither is visited.
        if (ec == std::errc() && ptr == end)
            visit(pid, entry->d_ino);
    }
    ::closedir(dir);
    return true;
}

}  // namespace tarnhalt
