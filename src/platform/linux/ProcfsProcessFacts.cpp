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
std::optional<std::uint32_t> ownerOf(int root, std::int32_t pid)
{
    const PidPath folder(pid);
    struct stat st {};
    if (!folder.isValid() || ::fstatat(root, folder.c_str(), &st, 0) != 0)
        return std::nullopt;
    return st.st_uid;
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

// The executable of the link `exe`, relative to the folder `at`.
std::optional<QString> pathOf(int at, const char* exe)
{
    char target[kExeLinkRoom];
    const ssize_t len = ::readlinkat(at, exe, target, sizeof target);
    return len > 0 ? executableOfLink(std::string_view(target, static_cast<size_t>(len))) : std::nullopt;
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

std::optional<QString> executableOfLink(std::string_view target)
{
    if (target.empty() || target.size() >= kExeLinkRoom)
        return std::nullopt;
    const std::string_view path = withoutDeletedMark(target);
    // Invalid UTF-8 is kept, with replacement characters.
    QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

ProcfsProcessFacts::ProcfsProcessFacts(const QString& procRoot)
    : procRoot_(procRoot),
      root_(QFile::encodeName(procRoot)),
      rootDir_(std::make_shared<const ProcDirectory>(root_.constData()))
{
    long ticks = ::sysconf(_SC_CLK_TCK);
    clockTicks_ = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 100;
    long page = ::sysconf(_SC_PAGESIZE);
    pageSize_ = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
}

// Every file of a reading is opened straight below the root handle, with
// the stat file opened first and read last. A file of /proc/<pid> reads
// only while the process it was opened on lives, so a stat that still reads
// vouches that the owner, the executable and the statm opened after it were
// that process's and not a newcomer's under its pid; one that no longer
// reads discards the reading.
std::optional<ProcessReading> ProcfsProcessFacts::read(std::int32_t pid, ProcessParts parts) const
{
    const int root = rootDir_->fd();
    const PidPath statName(pid, "stat");
    if (!statName.isValid())
        return std::nullopt;
    const ProcFile statFile(root, statName.c_str());
    if (!statFile.isOpen())
        return std::nullopt;
    const auto uid = tarnhalt::ownerOf(root, pid);
    if (!uid)
        return std::nullopt;
    std::optional<QString> path;
    if (parts.executablePath)
        path = pathOf(root, PidPath(pid, "exe").c_str());
    const ProcFile statmFile = parts.usage ? ProcFile(root, PidPath(pid, "statm").c_str()) : ProcFile();
    char statmBuf[kStatmBytes];
    const auto statmText = statmFile.read(statmBuf);
    char buf[kStatBytes];
    const auto text = statFile.read(buf);
    const auto stat = text ? parseProcStat(*text) : std::nullopt;
    if (!stat || stat->pid != pid)
        return std::nullopt;
    const bool kernelThread = (stat->flags & kKernelThreadFlag) != 0;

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
    if (const auto pages = statmText ? parseAnonymousPages(*statmText) : std::nullopt)
        r.usage = ProcessUsage{*pages * pageSize_, stat->utime + stat->stime};
    r.executablePath = std::move(path);
    return r;
}

std::optional<QString> ProcfsProcessFacts::executablePath(std::int32_t pid) const
{
    const PidPath exe(pid, "exe");
    return exe.isValid() ? pathOf(rootDir_->fd(), exe.c_str()) : std::nullopt;
}

std::optional<std::uint32_t> ProcfsProcessFacts::ownerOf(std::int32_t pid) const
{
    return tarnhalt::ownerOf(rootDir_->fd(), pid);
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
