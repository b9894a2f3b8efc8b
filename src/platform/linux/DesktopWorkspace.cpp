#include "platform/linux/DesktopWorkspace.h"

#include "base/AppIdentity.h"
#include "platform/linux/BundlePath.h"
#include "platform/linux/CgroupAppID.h"
#include "platform/linux/InterpreterScripts.h"
#include "platform/linux/ProcDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <ctime>
#include <tuple>
#include <utility>

#include <unistd.h>

namespace tarnhalt {
namespace {

constexpr std::uint32_t kMaxListingsBetweenExecChecks = 16;
// A process younger than this when first read may still be a wrapper about
// to exec its program.
constexpr std::uint64_t kYoungSeconds = 10;

// Seconds since boot, the clock of a process's start time.
std::uint64_t secondsSinceBoot()
{
    timespec now{};
    return ::clock_gettime(CLOCK_BOOTTIME, &now) == 0 ? static_cast<std::uint64_t>(now.tv_sec) : 0;
}

// The "0::" line: the unified cgroup hierarchy.
QByteArrayView cgroupPath(QByteArrayView text)
{
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        if (const QByteArrayView line = text.sliced(at, end - at); line.startsWith("0::"))
            return line.sliced(3);
        at = end + 1;
    }
    return {};
}

std::uint64_t startOf(const BasicProcess& p)
{
    return p.startSeconds * 1000000 + p.startMicroseconds;
}

// A command line as a process gives it: argv[0], then the arguments.
// Chromium-based programs rewrite theirs into one string.
struct Command {
    QString argv0;
    QStringList arguments;
};

Command commandOf(const QByteArray& cmdline)
{
    Command c;
    QByteArray first = cmdline.left(cmdline.indexOf('\0') >= 0 ? cmdline.indexOf('\0') : cmdline.size());
    if (const qsizetype cut = first.indexOf(" --"); cut >= 0)
        first.truncate(cut);
    c.argv0 = QString::fromLocal8Bit(first);
    QList<QByteArray> argv = cmdline.split('\0');
    if (cmdline.endsWith('\0'))
        argv.removeLast();
    if (const qsizetype cut = argv.size() == 1 ? argv.first().indexOf(" --") : -1; cut >= 0)
        argv = QList<QByteArray>{first} + argv.first().mid(cut + 1).split(' ');
    for (qsizetype i = 1; i < argv.size(); ++i)
        c.arguments.append(QString::fromLocal8Bit(argv.at(i)));
    return c;
}

}  // namespace

DesktopWorkspace::DesktopWorkspace() : DesktopWorkspace(Options{}) {}

DesktopWorkspace::DesktopWorkspace(Options options)
    : options_(std::move(options)),
      facts_(options_.procRoot),
      entries_(options_.applicationFolders),
      windows_(options_.useWindows ? std::make_unique<X11Windows>(options_.display) : nullptr),
      ownUID_(static_cast<std::uint32_t>(::getuid())),
      ownPID_(static_cast<std::int32_t>(::getpid())),
      answers_(options_.askFileSystem)
{
}

DesktopWorkspace::~DesktopWorkspace() = default;

QString DesktopWorkspace::Process::executable() const
{
    return executableOfLink(std::string_view(exeLink.constData(), static_cast<size_t>(exeLink.size())))
        .value_or(QString());
}

const DesktopWorkspace::Details& DesktopWorkspace::Process::details() const
{
    static const Details none;
    return more ? *more : none;
}

DesktopWorkspace::Details& DesktopWorkspace::Process::detailsToWrite()
{
    if (!more)
        more = new Details;
    return *more;
}

QByteArray DesktopWorkspace::shared(QByteArrayView text)
{
    if (text.isEmpty())
        return {};
    const QByteArray bytes = text.toByteArray();
    if (const auto known = texts_.constFind(bytes); known != texts_.constEnd())
        return *known;
    return *texts_.insert(bytes);
}

void DesktopWorkspace::dropUnshared()
{
    // Each text is held by the cache as long as a process holds it: those
    // left only here pile up as processes come and go, so the set is made
    // again from the cache once it has doubled.
    if (texts_.size() < 2 * textsKept_ + 256)
        return;
    QSet<QByteArray> held;
    for (const Process& p : std::as_const(cache_))
        for (const QByteArray* text : {&p.exeLink, &p.cmdline, &p.cgroup})
            if (!text->isEmpty())
                held.insert(*text);
    texts_ = std::move(held);
    textsKept_ = texts_.size();
}

DesktopWorkspace::Process DesktopWorkspace::readProcess(std::int32_t pid, quint64 inode)
{
    Process p;
    p.inode = inode;
    p.readAt = epoch_;
    // Another user's process is told by its folder's owner alone and read no
    // further; it is looked at again now and then (see needsRereading()).
    if (facts_.ownerOf(pid) != ownUID_) {
        p.execCheck = nextExecCheck(pid, p.readAt, false);
        return p;
    }
    const auto facts = facts_.basicProcess(pid);
    if (!facts)
        return p;
    // The parent of each of the user's processes, for the census.
    p.ppid = facts->ppid;
    p.start = startOf(*facts);
    if (facts->uid != ownUID_ || facts->isSystem())
        return p;
    p.own = true;
    // Every file comes through one handle on the folder, so all of them are
    // this process's even if the pid is taken over meanwhile.
    const ProcDirectory folder(QFile::encodeName(options_.procRoot), pid);
    // The link first, read once: an exec after it shows at a later listing.
    p.young = epoch_ > 1 || facts->startSeconds + kYoungSeconds > secondsSinceBoot();
    p.execCheck = nextExecCheck(pid, p.readAt, p.young);
    char target[kExeLinkRoom];
    if (const ssize_t len = folder.isOpen() ? ::readlinkat(folder.fd(), "exe", target, sizeof target) : -1; len > 0)
        p.exeLink = shared(QByteArrayView(target, len));
    auto read = [&](const char* name) {
        const auto text = folder.isOpen() ? readRoom_.read(folder.fd(), name) : std::nullopt;
        return text ? QByteArrayView(text->data(), static_cast<qsizetype>(text->size())) : QByteArrayView();
    };
    p.cmdline = shared(read("cmdline"));

    // An interpreter stands for the script it runs. The working folder is
    // only read as a link: the kernel answers that without asking the file
    // system it lies on.
    Details details;
    if (const QString program = p.executable(); !program.isEmpty() && isInterpreter(program)) {
        QString script = scriptArgument(program, commandOf(p.cmdline).arguments);
        if (!script.isEmpty() && !script.startsWith(u'/')) {
            char cwd[PATH_MAX];
            const ssize_t len = folder.isOpen() ? ::readlinkat(folder.fd(), "cwd", cwd, sizeof cwd) : -1;
            script = len > 0 && cwd[0] == '/' && len < static_cast<ssize_t>(sizeof cwd)
                         ? QFile::decodeName(QByteArray(cwd, len)) + u'/' + script
                         : QString();
        }
        if (!script.isEmpty())
            details.scripts.append(QDir::cleanPath(script));
    }

    p.cgroup = shared(cgroupPath(read("cgroup")));

    // Children inherit GIO's variables: they count only for the process
    // GIO launched.
    QString launched, launchedPID;
    const QByteArrayView environment = read("environ");
    for (qsizetype at = 0; at < environment.size();) {
        qsizetype end = environment.indexOf('\0', at);
        if (end < 0)
            end = environment.size();
        const QByteArrayView var = environment.sliced(at, end - at);
        if (var.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            launched = QString::fromLocal8Bit(var.sliced(26));
        else if (var.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedPID = QString::fromLatin1(var.sliced(30));
        else if (var.startsWith("APPIMAGE="))
            details.appImage = QString::fromLocal8Bit(var.sliced(9));
        at = end + 1;
    }
    readRoom_.trim();
    if (!launched.isEmpty() && launchedPID == QString::number(pid))
        details.launchedFile = launched;
    if (!details.scripts.isEmpty() || !details.launchedFile.isEmpty() || !details.appImage.isEmpty())
        p.more = new Details(std::move(details));
    return p;
}

bool DesktopWorkspace::addCanonicalPaths(Process& p) const
{
    // The executable's link is already the canonical path of the file it
    // runs: only a path that differs from it is asked about.
    const QString executable = p.executable();
    bool answered = true;
    if (const QString argv0 = commandOf(p.cmdline).argv0; argv0.startsWith(u'/') && argv0 != executable) {
        const auto facts = answers_.facts(argv0);
        answered = facts.has_value();
        if (facts && !facts->canonical.isEmpty() && facts->canonical != argv0)
            p.detailsToWrite().argv0Canonical = facts->canonical;
    }
    if (const QStringList& scripts = p.details().scripts; scripts.size() == 1 && scripts.first() != executable) {
        const auto facts = answers_.facts(scripts.first());
        if (facts && !facts->canonical.isEmpty() && facts->canonical != scripts.first())
            p.detailsToWrite().scripts.append(facts->canonical);
        answered = answered && facts.has_value();
    }
    return answered;
}

void DesktopWorkspace::identify(Process& p) const
{
    p.generation = entries_.generation();
    const Details& details = p.details();
    QString unitID, launchedID, programID;
    for (const QString& id : appIDsFromCgroupPath(QString::fromUtf8(p.cgroup))) {
        if (entries_.find(id)) {
            unitID = id;
            break;
        }
    }
    if (!details.launchedFile.isEmpty())
        if (const DesktopEntry* e = entries_.findByFile(details.launchedFile))
            launchedID = e->id;
    const Command command = commandOf(p.cmdline);
    QStringList programs;
    if (const QString executable = p.executable(); !executable.isEmpty())
        programs << executable;
    if (command.argv0.startsWith(u'/')) {
        programs << command.argv0;
        if (!details.argv0Canonical.isEmpty())
            programs << details.argv0Canonical;
    }
    if (!details.appImage.isEmpty())
        programs << details.appImage;
    programs << details.scripts;
    programs.removeIf([](const QString& program) { return isInterpreter(program); });
    if (const DesktopEntry* e = entries_.findByCommand(programs, command.arguments))
        programID = e->id;
    if (std::tie(unitID, launchedID, programID) != std::tie(details.unitID, details.launchedID, details.programID)) {
        Details& changed = p.detailsToWrite();
        changed.unitID = unitID;
        changed.launchedID = launchedID;
        changed.programID = programID;
    }
}

bool DesktopWorkspace::isUnitTop(const Process& p) const
{
    if (p.details().unitID.isEmpty())
        return false;
    const auto parent = cache_.constFind(p.ppid);
    return parent == cache_.constEnd() || !parent->own || parent->cgroup != p.cgroup;
}

// Exec leaves the folder's inode and the start time alone; the executable
// link shows it. Another user's process is looked at on the same schedule
// for its owner. A wrapper execs in its first moments, so the link of a
// process that had just started is looked at in the 1st, 2nd, 4th and 8th
// listing after it was read; after that, and for a process already running
// at the first listing, in every 16th, at a phase set by its pid, so that the
// processes found together are not all looked at in the same listing. A
// readlink per process and listing would add a fifth to its cost.
std::uint32_t DesktopWorkspace::nextExecCheck(std::int32_t pid, std::uint32_t readAt, bool young) const
{
    const std::uint32_t age = epoch_ - readAt;
    if (young && age < kMaxListingsBetweenExecChecks / 2)
        return epoch_ + std::max<std::uint32_t>(age, 1);
    const std::uint32_t phase = static_cast<std::uint32_t>(pid) % kMaxListingsBetweenExecChecks;
    return epoch_ + kMaxListingsBetweenExecChecks - (epoch_ + phase) % kMaxListingsBetweenExecChecks;
}

void DesktopWorkspace::followAdoptions()
{
    // A process whose parent ended was handed to init or a subreaper. The
    // parent's pid may have been taken by a newer process meanwhile, which
    // cannot be the parent of an older one.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->ppid <= 0)
            continue;
        const auto parent = cache_.constFind(it->ppid);
        if (parent != cache_.constEnd() && parent->start <= it->start)
            continue;
        const auto fresh = facts_.basicProcess(it.key());
        if (fresh && startOf(*fresh) == it->start)
            it->ppid = fresh->ppid;
    }
}

bool DesktopWorkspace::needsRereading(int procRoot, std::int32_t pid, Process& p) const
{
    if (procRoot < 0 || epoch_ < p.execCheck)
        return false;
    p.execCheck = nextExecCheck(pid, p.readAt, p.young);
    // A process can take on the user's identity (a setuid helper that
    // drops its privileges).
    if (!p.own)
        return facts_.ownerOf(pid) == ownUID_;
    const PidPath exe(pid, "exe");
    if (!exe.isValid())
        return false;
    char target[kExeLinkRoom];
    const ssize_t len = ::readlinkat(procRoot, exe.c_str(), target, sizeof target);
    // An ended or undumpable process keeps what was read.
    return len > 0 && QByteArrayView(target, len) != p.exeLink;
}

const DesktopEntry* DesktopWorkspace::entryNamedByWindow(const WindowOwner& w) const
{
    for (const QString& named : {w.gtkAppID, w.kdeDesktop}) {
        if (named.isEmpty())
            continue;
        if (named.startsWith(u'/')) {
            if (const DesktopEntry* e = entries_.findByFile(named))
                return e;
            continue;
        }
        QString id = named;
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (const DesktopEntry* e = entries_.find(id))
            return e;
    }
    return nullptr;
}

const DesktopEntry* DesktopWorkspace::entryForWindowClass(const WindowOwner& w) const
{
    // As desktop shells read WM_CLASS: the instance before the class,
    // StartupWMClass before desktop file IDs.
    for (const QString& name : {w.instance, w.wmClass})
        if (!name.isEmpty())
            if (const DesktopEntry* e = entries_.findByStartupWMClass(name))
                return e;
    for (QString name : {w.instance, w.wmClass})
        if (!name.isEmpty())
            if (const DesktopEntry* e = entries_.findIgnoringCase(name.replace(u' ', u'-')))
                return e;
    return nullptr;
}

std::vector<ListedApp> DesktopWorkspace::runningApplications()
{
    entries_.refresh();
    const quint64 generation = entries_.generation();

    // The process list with each folder's inode, which tells a new process
    // under a reused pid from the one already known, and each executable
    // link, which tells an exec. The cache is updated in place: most
    // processes are the same from one listing to the next.
    ++epoch_;
    const ProcDirectory root(QFile::encodeName(options_.procRoot).constData());
    answers_.trim(4096);
    census_.clear();
    forEachProcessDirectory(options_.procRoot, [&](std::int32_t pid, std::uint64_t inode) {
        census_.push_back({pid, 0});
        auto cached = cache_.find(pid);
        if (cached == cache_.end())
            cached = cache_.emplace(pid, readProcess(pid, inode));
        else if (cached->inode != inode || needsRereading(root.fd(), pid, *cached))
            *cached = readProcess(pid, inode);
        cached->seen = epoch_;
        if (cached->own && cached->generation == 0)
            cached->awaitingAnswers = !addCanonicalPaths(*cached);
        if (cached->own && cached->generation != generation && !cached->awaitingAnswers)
            identify(*cached);
    });
    cache_.removeIf([this](const auto& it) { return it.value().seen != epoch_; });
    // The table keeps the room of the most processes it ever held.
    if (cache_.size() < cache_.capacity() / 3)
        cache_.squeeze();
    // One child answers for every process read in this listing.
    if (answers_.hasPending()) {
        answers_.askPending();
        for (Process& p : cache_) {
            if (std::exchange(p.awaitingAnswers, false)) {
                addCanonicalPaths(p);
                identify(p);
            }
        }
    }
    followAdoptions();
    dropUnshared();
    for (CensusEntry& e : census_)
        if (const auto it = cache_.constFind(e.pid); it != cache_.constEnd())
            e.ppid = it->ppid;

    // Each owner's first normal window, and its first window that names an
    // entry itself or by its class, in the window manager's order. Panels
    // and desktop backgrounds are left out: they are the desktop's own.
    QHash<std::int32_t, WindowOwner> windowOf;
    QHash<std::int32_t, QString> windowNamedOf, windowClassOf;
    if (windows_) {
        for (const WindowOwner& w : windows_->list()) {
            if (w.type != WindowType::normal)
                continue;
            if (!windowOf.contains(w.pid))
                windowOf.insert(w.pid, w);
            if (!windowNamedOf.contains(w.pid))
                if (const DesktopEntry* e = entryNamedByWindow(w))
                    windowNamedOf.insert(w.pid, e->id);
            if (!windowClassOf.contains(w.pid))
                if (const DesktopEntry* e = entryForWindowClass(w))
                    windowClassOf.insert(w.pid, e->id);
        }
    }

    const QString own = ownBundleID();
    QHash<std::int32_t, QString> keys;
    keys.reserve(cache_.size());
    auto keyOfAt = [&](auto& self, std::int32_t pid, int depth) -> QString {
        if (pid == ownPID_)
            return own;
        if (const auto known = keys.constFind(pid); known != keys.constEnd())
            return *known;
        const auto it = cache_.constFind(pid);
        if (it == cache_.constEnd() || !it->own)
            return {};
        // The evidence in its order. A unit names the process placed in it
        // (the launcher's child moved into a new scope); one that inherited
        // its parent's unit belongs to the parent unless it names itself.
        const bool unitTop = isUnitTop(*it);
        QString key = windowNamedOf.value(pid);
        if (key.isEmpty())
            key = it->details().launchedID;
        if (key.isEmpty() && unitTop)
            key = it->details().unitID;
        if (key.isEmpty())
            key = windowClassOf.value(pid);
        if (key.isEmpty())
            key = it->details().programID;
        if (key.isEmpty() && !it->details().unitID.isEmpty()) {
            if (depth < 64)
                key = self(self, it->ppid, depth + 1);
            if (key.isEmpty())
                key = it->details().unitID;
        }
        if (key.isEmpty() && windowOf.contains(pid))
            key = QStringLiteral("window:") + it->executable();
        keys.insert(pid, key);
        return key;
    };
    auto keyOf = [&](std::int32_t pid) { return keyOfAt(keyOfAt, pid, 0); };

    QSet<QString> windowed;
    for (auto it = windowOf.constBegin(); it != windowOf.constEnd(); ++it)
        windowed.insert(keyOf(it.key()));

    std::vector<std::int32_t> tops;
    for (auto it = cache_.constBegin(); it != cache_.constEnd(); ++it) {
        const QString key = keyOf(it.key());
        if (!key.isEmpty() && keyOf(it->ppid) != key)
            tops.push_back(it.key());
    }
    if (std::find(tops.begin(), tops.end(), ownPID_) == tops.end())
        tops.push_back(ownPID_);
    std::sort(tops.begin(), tops.end());

    std::vector<ListedApp> apps;
    for (std::int32_t pid : tops) {
        const Process& p = cache_[pid];
        const QString key = keyOf(pid);
        // The few applications are checked afresh: ended, or replaced.
        const auto fresh = facts_.basicProcess(pid);
        if (fresh && pid != ownPID_ && startOf(*fresh) != p.start) {
            cache_.remove(pid);
            continue;
        }
        ListedApp app;
        app.pid = pid;
        app.isTerminated = !fresh || fresh->hasEnded();
        QString executable = p.executable();
        if (pid == ownPID_ && executable.isEmpty())
            executable = facts_.executablePath(pid).value_or(QString());
        if (!executable.isEmpty())
            app.bundlePath = bundlePathFor(executable);
        const bool hasWindow = windowed.contains(key);
        const DesktopEntry* entry = key.startsWith(QLatin1String("window:")) ? nullptr : entries_.find(key);
        if (key.startsWith(QLatin1String("window:"))) {
            const WindowOwner& w = windowOf[pid];
            app.name = !w.wmClass.isEmpty() ? w.wmClass
                       : !w.title.isEmpty() ? w.title
                                            : QFileInfo(executable).fileName();
            app.activation = ActivationKind::regular;
        } else {
            app.bundleID = key;
            if (entry)
                app.name = entry->name;
            else if (pid == ownPID_)
                app.name = QStringLiteral("Tarnhalt");
            if (pid == ownPID_)
                app.activation = hasWindow ? ActivationKind::regular : ActivationKind::accessory;
            else if (hasWindow || (entry && entry->shownIn(options_.currentDesktops)))
                app.activation = ActivationKind::regular;
            else if (entry && isUnitTop(p))
                app.activation = ActivationKind::accessory;
            else
                continue;
        }
        if (entry)
            app.iconName = entry->icon;
        apps.push_back(std::move(app));
    }
    return apps;
}

}  // namespace tarnhalt
