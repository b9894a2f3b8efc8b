#include "platform/linux/ProcfsProcessFacts.h"

#include "platform/linux/ProcDirectory.h"
#include "platform/linux/ProcStat.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhalt {
namespace {

// Room for each file read: a stat line is some 300 bytes, a statm line under
// 160.
constexpr size_t kStatBytes = 4096;
constexpr size_t kStatmBytes = 256;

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

// The effective uid of the process: the owner of its folder. The kernel shows
// the files in the folder of a non-dumpable process as root's, but never the
// folder itself.
std::optional<std::uint32_t> ownerOf(const ProcDirectory& dir)
{
    struct stat st {};
    if (::fstat(dir.fd(), &st) != 0)
        return std::nullopt;
    return st.st_uid;
}

std::optional<ProcessUsage> usageOf(const ProcDirectory& dir, const ProcStat& stat, std::uint64_t pageSize)
{
    char buf[kStatmBytes];
    const auto text = readSmallFile(dir.fd(), "statm", buf);
    const auto pages = text ? parseAnonymousPages(*text) : std::nullopt;
    if (!pages)
        return std::nullopt;
    return ProcessUsage{*pages * pageSize, stat.utime + stat.stime};
}

// The kernel marks the executable link of a process whose file was deleted or
// replaced (a package upgrade) with " (deleted)". The process is still the
// same one, so its path is the path without the mark. The mark is judged as
// text alone: looking at the file itself, through the link or by its name,
// would ask the file system it lies on, which may never answer (a network
// mount whose server went away), and this is on the way to every resume.
// A file that really bears such a name is so taken for the same file
// without it: the identity stays the same for the whole life of the process.
std::string_view withoutDeletedMark(std::string_view target)
{
    constexpr std::string_view kMark = " (deleted)";
    if (target.ends_with(kMark) && target.size() > kMark.size())
        target.remove_suffix(kMark.size());
    return target;
}

std::optional<QString> pathOf(const ProcDirectory& dir)
{
    char target[PATH_MAX + 1];
    const ssize_t len = ::readlinkat(dir.fd(), "exe", target, sizeof target);
    if (len <= 0 || static_cast<size_t>(len) >= sizeof target)
        return std::nullopt;
    const std::string_view path = withoutDeletedMark(std::string_view(target, static_cast<size_t>(len)));
    // Invalid UTF-8 is kept, with replacement characters.
    QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The pids of a children file: numbers, each followed by a space.
void appendPIDs(std::string_view text, std::vector<std::int32_t>& pids)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        std::int32_t pid = 0;
        const auto [next, ec] = std::from_chars(p, end, pid);
        if (ec == std::errc() && pid > 0)
            pids.push_back(pid);
        p = next + 1;
    }
}

// Whether a thread with this state letter can still run and start a child.
bool canRun(char state)
{
    return state != 'T' && state != 'Z' && state != 'X';
}

}  // namespace

ProcfsProcessFacts::ProcfsProcessFacts(const QString& procRoot)
    : procRoot_(procRoot), root_(QFile::encodeName(procRoot))
{
    long ticks = ::sysconf(_SC_CLK_TCK);
    clockTicks_ = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100;
    long page = ::sysconf(_SC_PAGESIZE);
    pageSize_ = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

std::optional<ProcessReading> ProcfsProcessFacts::read(std::int32_t pid, ProcessParts parts) const
{
    const ProcDirectory dir(root_, pid);
    if (!dir.isOpen())
        return std::nullopt;
    char buf[kStatBytes];
    const auto text = readSmallFile(dir.fd(), "stat", buf);
    const auto stat = text ? parseProcStat(*text) : std::nullopt;
    if (!stat || stat->pid != pid)
        return std::nullopt;
    const bool kernelThread = (stat->flags & kKernelThreadFlag) != 0;
    const auto uid = ownerOf(dir);
    if (!uid)
        return std::nullopt;

    ProcessReading r;
    BasicProcess& p = r.facts;
    p.pid = pid;
    p.ppid = stat->ppid;
    p.uid = *uid;
    p.status = statusOfState(stat->state);
    p.flags = kernelThread ? kFlagSystem : 0;
    p.startSeconds = stat->startTime / clockTicks_;
    p.startMicroseconds = (stat->startTime % clockTicks_) * 1000000ULL / clockTicks_;
    p.comm = decodeComm(stat->comm);
    if (parts.usage)
        r.usage = usageOf(dir, *stat, pageSize_);
    if (parts.executablePath)
        r.executablePath = pathOf(dir);
    return r;
}

std::optional<QString> ProcfsProcessFacts::executablePath(std::int32_t pid) const
{
    const ProcDirectory dir(root_, pid);
    return dir.isOpen() ? pathOf(dir) : std::nullopt;
}

// Each thread keeps its own list of the children it started, so every
// thread's list is read. A thread that is stopped starts no more: once all
// are, the lists are complete.
ProcessChildren ProcfsProcessFacts::children(std::int32_t pid) const
{
    ProcessChildren result;
    const ProcDirectory dir(root_, pid);
    const int taskFd = dir.isOpen() ? ::openat(dir.fd(), "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* tasks = taskFd >= 0 ? ::fdopendir(taskFd) : nullptr;
    if (!tasks) {
        const int error = errno;
        if (taskFd >= 0)
            ::close(taskFd);
        // A process that is gone has no children left to start.
        result.settled = !dir.isOpen() || error == ENOENT || error == ESRCH;
        return result;
    }
    bool running = false;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        const int thread = ::openat(taskFd, entry->d_name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (thread < 0)
            continue;  // ended since the listing
        char buf[kStatBytes];
        const auto text = readSmallFile(thread, "stat", buf);
        const auto stat = text ? parseProcStat(*text) : std::nullopt;
        if (stat && canRun(stat->state))
            running = true;
        if (const auto list = readWholeFile(thread, "children"))
            appendPIDs(*list, result.pids);
        ::close(thread);
    }
    ::closedir(tasks);
    std::sort(result.pids.begin(), result.pids.end());
    result.settled = !running;
    return result;
}

std::vector<std::int32_t> ProcfsProcessFacts::allPIDs() const
{
    std::vector<std::int32_t> pids;
    pids.reserve(1024);
    forEachProcessDirectory(procRoot_, [&pids](std::int32_t pid, std::uint64_t) { pids.push_back(pid); });
    return pids;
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

std::optional<QString> ProcfsProcessFacts::bootID() const
{
    const ProcDirectory root(root_.constData());
    if (!root.isOpen())
        return std::nullopt;
    // A UUID and a newline.
    std::array<char, 64> buffer{};
    const auto text = readSmallFile(root.fd(), "sys/kernel/random/boot_id", buffer);
    if (!text)
        return std::nullopt;
    const QString id =
        QString::fromLatin1(QByteArrayView(text->data(), static_cast<qsizetype>(text->size()))).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

}  // namespace tarnhalt
