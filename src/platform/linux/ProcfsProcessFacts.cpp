#include "platform/linux/ProcfsProcessFacts.h"

#include <QStringDecoder>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhalt {
namespace {

constexpr std::uint64_t kKernelThreadFlag = 0x00200000;  // PF_KTHREAD

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    explicit operator bool() const { return fd >= 0; }
};

bool formatPath(char* out, size_t size, const QByteArray& root, std::int32_t pid, const char* name)
{
    int n = std::snprintf(out, size, "%s/%d/%s", root.constData(), pid, name);
    return n > 0 && static_cast<size_t>(n) < size;
}

// Reads a small procfs file whole into buf; returns the length or -1.
ssize_t readAll(int fd, char* buf, size_t size)
{
    size_t total = 0;
    while (total < size) {
        ssize_t n = ::read(fd, buf + total, size - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(total);
}

ssize_t readFile(const char* path, char* buf, size_t size)
{
    Fd f(::open(path, O_RDONLY | O_CLOEXEC));
    if (!f)
        return -1;
    return readAll(f.fd, buf, size);
}

template <typename T>
bool parseNumber(std::string_view s, T& out)
{
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// The fields of /proc/<pid>/stat the program uses.
struct StatLine {
    std::int32_t pid = 0;
    std::string_view comm;
    char state = '?';
    std::int32_t ppid = 0;
    std::uint64_t flags = 0;
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    std::uint64_t startTicks = 0;
};

// The command name lies between the first "(" and the last ")": it may itself
// hold spaces and parentheses.
bool parseStat(std::string_view line, StatLine& out)
{
    const size_t open = line.find('(');
    const size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    std::string_view pidText = line.substr(0, open);
    while (!pidText.empty() && pidText.back() == ' ')
        pidText.remove_suffix(1);
    if (!parseNumber(pidText, out.pid))
        return false;
    out.comm = line.substr(open + 1, close - open - 1);

    // Fields from 3 on, separated by single spaces.
    std::string_view rest = line.substr(close + 1);
    int field = 2;
    size_t pos = 0;
    while (pos < rest.size() && field < 22) {
        while (pos < rest.size() && rest[pos] == ' ')
            ++pos;
        size_t end = rest.find_first_of(" \n", pos);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view token = rest.substr(pos, end - pos);
        if (token.empty())
            break;
        ++field;
        switch (field) {
        case 3: out.state = token.front(); break;
        case 4:
            if (!parseNumber(token, out.ppid))
                return false;
            break;
        case 9:
            if (!parseNumber(token, out.flags))
                return false;
            break;
        case 14:
            if (!parseNumber(token, out.utime))
                return false;
            break;
        case 15:
            if (!parseNumber(token, out.stime))
                return false;
            break;
        case 22:
            if (!parseNumber(token, out.startTicks))
                return false;
            break;
        default: break;
        }
        pos = end;
    }
    return field == 22;
}

std::int32_t statusForState(char state)
{
    switch (state) {
    case 'R': return 2;
    case 'S': return 3;
    case 'D': return 6;
    case 'T': return kStatusStopped;
    case 't': return 7;
    case 'Z': return kStatusZombie;
    case 'X': return kStatusDead;
    case 'I': return 9;
    default: return 0;
    }
}

// Invalid UTF-8 gives an empty name.
QString decodeComm(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return {};
    return text;
}

// The effective uid: the second field of the "Uid:" line.
std::optional<std::uint32_t> readStatusUID(const char* path)
{
    char buf[4096];
    ssize_t n = readFile(path, buf, sizeof buf);
    if (n <= 0)
        return std::nullopt;
    std::string_view text(buf, static_cast<size_t>(n));
    size_t at = text.starts_with("Uid:") ? 0 : text.find("\nUid:");
    if (at == std::string_view::npos)
        return std::nullopt;
    if (at != 0)
        ++at;
    size_t eol = text.find('\n', at);
    std::string_view line = text.substr(at + 4, eol == std::string_view::npos ? std::string_view::npos : eol - at - 4);
    int index = 0;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        size_t end = line.find_first_of(" \t", pos);
        if (end == std::string_view::npos)
            end = line.size();
        if (end > pos && ++index == 2) {
            std::uint32_t uid = 0;
            if (!parseNumber(line.substr(pos, end - pos), uid))
                return std::nullopt;
            return uid;
        }
        pos = end;
    }
    return std::nullopt;
}

// The kernel marks the executable link of a process whose file was deleted or
// replaced (a package upgrade) with " (deleted)". The process is still the
// same one, so its path is the path without the mark; only a file that really
// bears the name, and is the process's executable, keeps it.
std::string_view withoutDeletedMark(const char* exeLink, std::string_view target)
{
    constexpr std::string_view kMark = " (deleted)";
    if (!target.ends_with(kMark) || target.size() == kMark.size())
        return target;
    const std::string named(target);
    struct stat running {};
    struct stat onDisk {};
    if (::stat(exeLink, &running) == 0 && ::stat(named.c_str(), &onDisk) == 0 && running.st_dev == onDisk.st_dev &&
        running.st_ino == onDisk.st_ino)
        return target;
    target.remove_suffix(kMark.size());
    return target;
}

}  // namespace

ProcfsProcessFacts::ProcfsProcessFacts(const QString& procRoot) : root_(procRoot.toLocal8Bit())
{
    long ticks = ::sysconf(_SC_CLK_TCK);
    clockTicks_ = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100;
    long page = ::sysconf(_SC_PAGESIZE);
    pageSize_ = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

std::optional<BasicProcess> ProcfsProcessFacts::basicProcess(std::int32_t pid) const
{
    // One open of "stat" serves both its text and the owner of the process's
    // files; the folder itself is not opened, to save system calls per process.
    char path[512];
    if (pid <= 0 || !formatPath(path, sizeof path, root_, pid, "stat"))
        return std::nullopt;
    Fd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        return std::nullopt;
    char buf[1024];
    ssize_t n = readAll(file.fd, buf, sizeof buf);
    StatLine stat;
    if (n <= 0 || !parseStat(std::string_view(buf, static_cast<size_t>(n)), stat) || stat.pid != pid)
        return std::nullopt;
    const bool kernelThread = (stat.flags & kKernelThreadFlag) != 0;

    // The files' owner is the effective uid, except that the kernel shows a
    // non-dumpable process's files as root's; only then is "status" read.
    // Kernel threads always run as root.
    std::uint32_t uid = st.st_uid;
    if (uid == 0 && !kernelThread) {
        if (!formatPath(path, sizeof path, root_, pid, "status"))
            return std::nullopt;
        auto fromStatus = readStatusUID(path);
        if (!fromStatus)
            return std::nullopt;
        uid = *fromStatus;
    }

    BasicProcess p;
    p.pid = pid;
    p.ppid = stat.ppid;
    p.uid = uid;
    p.status = statusForState(stat.state);
    p.flags = kernelThread ? kFlagSystem : 0;
    p.startSeconds = stat.startTicks / clockTicks_;
    p.startMicroseconds = (stat.startTicks % clockTicks_) * 1000000ULL / clockTicks_;
    p.comm = decodeComm(stat.comm);
    return p;
}

std::optional<QString> ProcfsProcessFacts::executablePath(std::int32_t pid) const
{
    if (pid <= 0)
        return std::nullopt;
    char path[512];
    if (!formatPath(path, sizeof path, root_, pid, "exe"))
        return std::nullopt;
    char target[PATH_MAX + 1];
    ssize_t len = ::readlink(path, target, sizeof target);
    if (len <= 0 || static_cast<size_t>(len) >= sizeof target)
        return std::nullopt;
    len = static_cast<ssize_t>(withoutDeletedMark(path, std::string_view(target, static_cast<size_t>(len))).size());
    // Invalid UTF-8 is kept, with replacement characters.
    QString text = QString::fromUtf8(target, len);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::vector<std::int32_t> ProcfsProcessFacts::allPIDs() const
{
    std::vector<std::int32_t> pids;
    DIR* dir = ::opendir(root_.constData());
    if (!dir)
        return pids;
    pids.reserve(1024);
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9')
            continue;
        std::int32_t pid = 0;
        if (parseNumber(std::string_view(name), pid) && pid > 0)
            pids.push_back(pid);
    }
    ::closedir(dir);
    return pids;
}

std::optional<ProcessUsage> ProcfsProcessFacts::usage(std::int32_t pid) const
{
    char path[512];
    char buf[1024];
    if (pid <= 0 || !formatPath(path, sizeof path, root_, pid, "stat"))
        return std::nullopt;
    ssize_t n = readFile(path, buf, sizeof buf);
    StatLine stat;
    if (n <= 0 || !parseStat(std::string_view(buf, static_cast<size_t>(n)), stat) || stat.pid != pid)
        return std::nullopt;
    if (!formatPath(path, sizeof path, root_, pid, "statm"))
        return std::nullopt;
    char statm[256];
    n = readFile(path, statm, sizeof statm);
    if (n <= 0)
        return std::nullopt;
    // "size resident shared text lib data dt", in pages.
    std::string_view text(statm, static_cast<size_t>(n));
    size_t first = text.find(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    size_t second = text.find_first_of(" \n", first + 1);
    if (second == std::string_view::npos)
        second = text.size();
    std::uint64_t residentPages = 0;
    if (!parseNumber(text.substr(first + 1, second - first - 1), residentPages))
        return std::nullopt;
    return ProcessUsage{residentPages * pageSize_, stat.utime + stat.stime};
}

CPUTimebase ProcfsProcessFacts::timebase() const
{
    constexpr std::uint64_t kNanosPerSecond = 1000000000ULL;
    if (kNanosPerSecond % clockTicks_ == 0)
        return {kNanosPerSecond / clockTicks_, 1};
    return {kNanosPerSecond, clockTicks_};
}

std::int32_t ProcfsProcessFacts::ownPID() const
{
    return static_cast<std::int32_t>(::getpid());
}

}  // namespace tarnhalt
