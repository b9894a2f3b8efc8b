#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnhalt {

// A handle on one folder of procfs, closed when it goes. A process's folder
// stays bound to that process: once the process has ended, files read
// through the handle are gone, even when a new process holds the pid by then.
class ProcDirectory {
public:
    // Opens the folder at `path`; see isOpen().
    explicit ProcDirectory(const char* path);
    // Opens the folder of process `pid` below `root` ("/proc").
    ProcDirectory(const QByteArray& root, std::int32_t pid);
    ProcDirectory(const ProcDirectory&) = delete;
    ProcDirectory& operator=(const ProcDirectory&) = delete;
    ~ProcDirectory();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A file of procfs opened for reading, closed when it goes.
class ProcFile {
public:
    // Opens `name` (a path relative to the folder `dirFd`); see isOpen().
    ProcFile(int dirFd, const char* name);
    ProcFile() = default;
    ProcFile(const ProcFile&) = delete;
    ProcFile& operator=(const ProcFile&) = delete;
    ~ProcFile();

    bool isOpen() const { return fd_ >= 0; }
    // The whole text, read into `buffer` in one go from the start. Nothing
    // when it cannot be read (the process it was opened on has ended) or
    // does not fit.
    std::optional<std::string_view> read(std::span<char> buffer) const;

private:
    int fd_ = -1;
};

// The relative path "<pid>/<name>" (or "<pid>" for an empty name), below a
// handle on the procfs root.
class PidPath {
public:
    PidPath(std::int32_t pid, std::string_view name = {});
    bool isValid() const { return valid_; }
    const char* c_str() const { return text_; }

private:
    char text_[40] = {};
    bool valid_ = false;
};

// The whole text of the small procfs file `name` in the folder `dirFd`, read
// into `buffer`. Nothing when it cannot be opened or read, or does not fit.
std::optional<std::string_view> readSmallFile(int dirFd, const char* name, std::span<char> buffer);

// Room to read procfs files of up to a bound into, that takes memory only
// for what the reads fill: the pages come from the kernel as they are
// written, and trim() gives back those beyond the first 64 KiB that a large
// file took. One environment of a megabyte then costs nothing until it is
// read and nothing after.
class ReadRoom {
public:
    explicit ReadRoom(std::size_t bytes);
    ReadRoom(const ReadRoom&) = delete;
    ReadRoom& operator=(const ReadRoom&) = delete;
    ~ReadRoom();

    // As readSmallFile(); the text lasts until the next read or trim().
    std::optional<std::string_view> read(int dirFd, const char* name);
    void trim();

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t filled_ = 0;  // the most any read since trim() used
};

// The whole text of the procfs file `name` in the folder `dirFd`, however
// long. Nothing when it cannot be opened or read.
std::optional<std::string> readWholeFile(int dirFd, const char* name);

// Calls `visit` with the pid and the inode of each process folder of
// `procRoot` (its entries named by a positive number), in the kernel's order.
// A new process under a reused pid comes with a new inode, so a caller can
// keep what it read about a process until the inode changes (which, rarely,
// also happens to a living process the kernel dropped from its cache).
// False when `procRoot` cannot be read.
bool forEachProcessDirectory(const QString& procRoot,
                             const std::function<void(std::int32_t pid, std::uint64_t inode)>& visit);

}  // namespace tarnhalt
