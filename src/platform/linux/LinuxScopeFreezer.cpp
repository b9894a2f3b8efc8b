/*
 * Freezes and thaws an application's cgroup and reports its state. scopeOf() turns a pid into a
 * path, an inode and the pids below it; that path and inode are the identity setFrozen() and
 * isFrozen() check again on the folder they open. watch() reports changes of cgroup.events, the
 * file isFrozen() reads. The cgroup2 mount behind the folder lookups is found once and shared by
 * all four.
 */
#include "platform/linux/LinuxScopeFreezer.h"

#include "platform/linux/CgroupPaths.h"
#include "platform/linux/ProcDirectory.h"

#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhalt {
namespace {

// Deep enough for any desktop's tree below a scope.
constexpr int kMaxDepth = 64;

// Owns one descriptor and closes it on destruction; -1 stands for none. Moving or releasing leaves
// -1 behind, so no descriptor is closed twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    Fd(const Fd&) = delete;
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_;
};

Fd openFolder(const QString& folder)
{
    return Fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}

// Adds the pids of `dir` and of every cgroup below it; false past `max` or
// when a listing cannot be read.
bool collectProcesses(int dir, int depth, std::size_t max, std::vector<std::int32_t>& pids)
{
    const auto procs = readWholeFile(dir, "cgroup.procs");
    if (!procs)
        return false;
    for (const QByteArray& line : QByteArray::fromStdString(*procs).split('\n')) {
        if (line.isEmpty())
            continue;
        bool ok = false;
        const int pid = line.toInt(&ok);
        // The kernel lists a process outside this pid namespace as 0, so a cgroup holding one
        // cannot be listed in full.
        if (!ok || pid <= 0)
            return false;
        // The limit covers the whole tree, since every level appends to the same list: with max 2,
        // a third pid fails the call instead of cutting the list short.
        if (pids.size() >= max)
            return false;
        pids.push_back(pid);
    }
    // fdopendir() takes over the descriptor and closedir() closes it, so a copy is used and dir
    // stays open for its owner and for openat() below.
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return false;
    }
    bool complete = true;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_type != DT_DIR || entry->d_name[0] == '.')
            continue;
        // The scope itself is depth 0, so cgroups down to depth 64 are read, and one below that
        // makes the result incomplete.
        if (depth >= kMaxDepth) {
            complete = false;
            break;
        }
        const Fd child(::openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!child.isOpen() || !collectProcesses(child.get(), depth + 1, max, pids)) {
            complete = false;
            break;
        }
    }
    ::closedir(listing);
    return complete;
}

// The scope's folder, only while it is still the cgroup the identity names.
Fd openSame(const std::optional<QString>& folder, const ScopeIdentity& scope, ScopeWrite& why)
{
    // Means something only when the returned Fd is closed: a missing folder gives gone, another
    // inode under the same path replaced, and any other failure refused.
    why = ScopeWrite::refused;
    if (!folder)
        return Fd();
    Fd dir = openFolder(*folder);
    if (!dir.isOpen()) {
        if (errno == ENOENT)
            why = ScopeWrite::gone;
        return Fd();
    }
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0)
        return Fd();
    if (st.st_ino != scope.inode) {
        why = ScopeWrite::replaced;
        return Fd();
    }
    return dir;
}

class InotifyScopeWatch : public ScopeWatch {
public:
    InotifyScopeWatch(int fd, std::function<void()> changed) : fd_(fd), notifier_(fd, QSocketNotifier::Read)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this, changed = std::move(changed)] {
            std::array<char, 4096> events{};
            // Empties the queue, as the notifier fires again while anything is left unread. The
            // descriptor must be non-blocking, or the last read would hang. Several queued events
            // end in one call of changed().
            while (::read(fd_.get(), events.data(), events.size()) > 0) {
            }
            changed();
        });
    }

private:
    // Declared before the notifier, so it is closed only after the notifier is destroyed.
    Fd fd_;
    QSocketNotifier notifier_;
};

}  // namespace

std::optional<QString> LinuxScopeFreezer::folderOfPath(const QString& path) const
{
    // Only a mount that was found is kept; a failed lookup is tried again on the next call.
    if (!mount_) {
        const ProcDirectory self("/proc/self");
        if (!self.isOpen())
            return std::nullopt;
        const auto mountinfo = readWholeFile(self.fd(), "mountinfo");
        if (!mountinfo)
            return std::nullopt;
        mount_ = cgroup2MountFrom(QByteArray::fromStdString(*mountinfo));
        if (!mount_)
            return std::nullopt;
    }
    return folderOf(*mount_, path);
}

std::optional<ApplicationScope> LinuxScopeFreezer::scopeOf(std::int32_t pid, std::uint32_t uid,
                                                           std::size_t maxProcesses) const
{
    const ProcDirectory proc(QByteArrayLiteral("/proc"), pid);
    if (!proc.isOpen())
        return std::nullopt;
    const auto cgroup = readWholeFile(proc.fd(), "cgroup");
    const auto path = cgroup ? cgroup2PathFrom(QByteArray::fromStdString(*cgroup)) : std::nullopt;
    if (!path || !isApplicationUnitPath(*path, uid))
        return std::nullopt;
    const auto folder = folderOfPath(*path);
    if (!folder)
        return std::nullopt;
    const Fd dir = openFolder(*folder);
    struct stat st {};
    struct stat freeze {};
    // Both the folder and its freeze file must belong to the user, so a scope is reported only
    // where that user owns the file setFrozen() writes.
    if (!dir.isOpen() || ::fstat(dir.get(), &st) != 0 || st.st_uid != uid ||
        ::fstatat(dir.get(), "cgroup.freeze", &freeze, AT_SYMLINK_NOFOLLOW) != 0 || freeze.st_uid != uid)
        return std::nullopt;
    ApplicationScope scope{{*path, st.st_ino}, {}};
    if (!collectProcesses(dir.get(), 0, maxProcesses, scope.pids))
        return std::nullopt;
    return scope;
}

ScopeWrite LinuxScopeFreezer::setFrozen(const ScopeIdentity& scope, bool frozen) const
{
    ScopeWrite why = ScopeWrite::refused;
    const Fd dir = openSame(folderOfPath(scope.path), scope, why);
    if (!dir.isOpen())
        return why;
    const Fd file(::openat(dir.get(), "cgroup.freeze", O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isOpen())
        return ScopeWrite::refused;
    // One byte is the whole request. The kernel may finish freezing the processes later, so
    // written does not yet mean frozen; isFrozen() tells that.
    const char value = frozen ? '1' : '0';
    return ::write(file.get(), &value, 1) == 1 ? ScopeWrite::written : ScopeWrite::refused;
}

bool LinuxScopeFreezer::isFrozen(const ScopeIdentity& scope) const
{
    ScopeWrite why = ScopeWrite::refused;
    const Fd dir = openSame(folderOfPath(scope.path), scope, why);
    if (!dir.isOpen())
        return false;
    std::array<char, 256> buffer{};
    const auto events = readSmallFile(dir.get(), "cgroup.events", buffer);
    return events &&
           QByteArray(events->data(), static_cast<qsizetype>(events->size())).split('\n').contains("frozen 1");
}

std::unique_ptr<ScopeWatch> LinuxScopeFreezer::watch(const ScopeIdentity& scope, std::function<void()> changed) const
{
    const auto folder = folderOfPath(scope.path);
    if (!folder)
        return nullptr;
    Fd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.isOpen() ||
        ::inotify_add_watch(fd.get(), QFile::encodeName(*folder + QStringLiteral("/cgroup.events")).constData(),
                            IN_MODIFY) < 0)
        return nullptr;
    return std::make_unique<InotifyScopeWatch>(fd.release(), std::move(changed));
}

}  // namespace tarnhalt
