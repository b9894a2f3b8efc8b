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
#include <charconv>
#include <climits>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace tarnhalt {
namespace {

constexpr quint64 kMaxListingsBetweenExecChecks = 16;

// The "0::" line: the unified cgroup hierarchy.
QString cgroupPath(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith("0::"))
            return QString::fromUtf8(line.mid(3));
    return {};
}

}  // namespace

DesktopWorkspace::DesktopWorkspace() : DesktopWorkspace(Options{}) {}

DesktopWorkspace::DesktopWorkspace(Options options)
    : options_(std::move(options)),
      facts_(options_.procRoot),
      entries_(options_.applicationFolders),
      windows_(options_.useWindows ? std::make_unique<X11Windows>(options_.display) : nullptr),
      ownUID_(static_cast<std::uint32_t>(::getuid())),
      ownPID_(static_cast<std::int32_t>(::getpid()))
{
}

DesktopWorkspace::~DesktopWorkspace() = default;

DesktopWorkspace::Process DesktopWorkspace::readProcess(std::int32_t pid, quint64 inode)
{
    Process p;
    p.inode = inode;
    const auto facts = facts_.basicProcess(pid);
    if (!facts || facts->uid != ownUID_ || facts->isSystem())
        return p;
    p.own = true;
    p.ppid = facts->ppid;
    p.startSeconds = facts->startSeconds;
    p.startMicroseconds = facts->startMicroseconds;
    // Every file comes through one handle on the folder, so all of them are
    // this process's even if the pid is taken over meanwhile.
    const ProcDirectory folder(QFile::encodeName(options_.procRoot), pid);
    // The link first: an exec after it shows at a later listing.
    p.readAt = epoch_;
    p.execCheck = epoch_ + 1;
    char target[PATH_MAX];
    if (const ssize_t len = folder.isOpen() ? ::readlinkat(folder.fd(), "exe", target, sizeof target) : -1; len > 0)
        p.exeLink = QByteArray(target, len);
    p.executable = facts_.executablePath(pid).value_or(QString());
    auto read = [&](const char* name) {
        const auto text = folder.isOpen() ? readSmallFile(folder.fd(), name, readBuffer_) : std::nullopt;
        return text ? QByteArray(text->data(), static_cast<qsizetype>(text->size())) : QByteArray();
    };

    // Chromium-based programs rewrite their command line into one string.
    const QByteArray cmdline = read("cmdline");
    QByteArray first = cmdline.left(cmdline.indexOf('\0') >= 0 ? cmdline.indexOf('\0') : cmdline.size());
    if (const qsizetype cut = first.indexOf(" --"); cut >= 0)
        first.truncate(cut);
    p.argv0 = QString::fromLocal8Bit(first);
    QList<QByteArray> argv = cmdline.split('\0');
    if (cmdline.endsWith('\0'))
        argv.removeLast();
    if (const qsizetype cut = argv.size() == 1 ? argv.first().indexOf(" --") : -1; cut >= 0)
        argv = QList<QByteArray>{first} + argv.first().mid(cut + 1).split(' ');
    for (qsizetype i = 1; i < argv.size(); ++i)
        p.arguments.append(QString::fromLocal8Bit(argv.at(i)));

    // An interpreter stands for the script it runs. The working folder is
    // only read as a link: the kernel answers that without asking the file
    // system it lies on.
    if (const QString& program = p.executable; !program.isEmpty() && isInterpreter(program)) {
        QString script = scriptArgument(program, p.arguments);
        if (!script.isEmpty() && !script.startsWith(u'/')) {
            char cwd[PATH_MAX];
            const ssize_t len = folder.isOpen() ? ::readlinkat(folder.fd(), "cwd", cwd, sizeof cwd) : -1;
            script = len > 0 && cwd[0] == '/' && len < static_cast<ssize_t>(sizeof cwd)
                         ? QFile::decodeName(QByteArray(cwd, len)) + u'/' + script
                         : QString();
        }
        if (!script.isEmpty())
            p.scripts.append(QDir::cleanPath(script));
    }

    p.cgroup = cgroupPath(read("cgroup"));
    p.cgroupIDs = appIDsFromCgroupPath(p.cgroup);

    // Children inherit GIO's variables: they count only for the process
    // GIO launched.
    QString launched, launchedPID;
    for (const QByteArray& var : read("environ").split('\0')) {
        if (var.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            launched = QString::fromLocal8Bit(var.mid(26));
        else if (var.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            launchedPID = QString::fromLatin1(var.mid(30));
        else if (var.startsWith("APPIMAGE="))
            p.appImage = QString::fromLocal8Bit(var.mid(9));
    }
    if (!launched.isEmpty() && launchedPID == QString::number(pid))
        p.launchedFile = launched;
    return p;
}

bool DesktopWorkspace::addCanonicalPaths(Process& p) const
{
    bool answered = true;
    if (p.argv0.startsWith(u'/')) {
        const auto facts = answers_.facts(p.argv0);
        p.argv0Canonical = facts ? facts->canonical : QString();
        answered = facts.has_value();
    }
    if (p.scripts.size() == 1) {
        const auto facts = answers_.facts(p.scripts.first());
        if (facts && !facts->canonical.isEmpty() && facts->canonical != p.scripts.first())
            p.scripts.append(facts->canonical);
        answered = answered && facts.has_value();
    }
    return answered;
}

void DesktopWorkspace::identify(Process& p) const
{
    p.generation = entries_.generation();
    p.launchedID.clear();
    p.programID.clear();
    p.unitID.clear();
    for (const QString& id : p.cgroupIDs) {
        if (entries_.find(id)) {
            p.unitID = id;
            break;
        }
    }
    if (!p.launchedFile.isEmpty())
        if (const DesktopEntry* e = entries_.findByFile(p.launchedFile))
            p.launchedID = e->id;
    QStringList programs;
    if (!p.executable.isEmpty())
        programs << p.executable;
    if (p.argv0.startsWith(u'/')) {
        programs << p.argv0;
        if (!p.argv0Canonical.isEmpty())
            programs << p.argv0Canonical;
    }
    if (!p.appImage.isEmpty())
        programs << p.appImage;
    programs << p.scripts;
    programs.removeIf([](const QString& program) { return isInterpreter(program); });
    if (const DesktopEntry* e = entries_.findByCommand(programs, p.arguments))
        p.programID = e->id;
}

bool DesktopWorkspace::isUnitTop(const Process& p) const
{
    if (p.unitID.isEmpty())
        return false;
    const auto parent = cache_.constFind(p.ppid);
    return parent == cache_.constEnd() || !parent->own || parent->cgroup != p.cgroup;
}

bool DesktopWorkspace::hasExeced(int procRoot, std::int32_t pid, Process& p) const
{
    // Exec leaves the folder's inode and the start time alone; the
    // executable link shows it. A wrapper execs in its first moments, so the
    // link is looked at in the 1st, 2nd, 4th, 8th ... listing after the
    // process was read, then in every 16th: a readlink per process and
    // listing would add a fifth to the cost of a listing.
    if (!p.own || procRoot < 0 || epoch_ < p.execCheck)
        return false;
    p.execCheck = epoch_ + std::clamp<quint64>(epoch_ - p.readAt, 1, kMaxListingsBetweenExecChecks);
    char name[16];
    const auto [end, ec] = std::to_chars(name, name + sizeof name - 5, pid);
    if (ec != std::errc())
        return false;
    std::memcpy(end, "/exe", 5);
    char target[PATH_MAX];
    const ssize_t len = ::readlinkat(procRoot, name, target, sizeof target);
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
    forEachProcessDirectory(options_.procRoot, [&](std::int32_t pid, std::uint64_t inode) {
        auto cached = cache_.find(pid);
        if (cached == cache_.end())
            cached = cache_.insert(pid, readProcess(pid, inode));
        else if (cached->inode != inode || hasExeced(root.fd(), pid, *cached))
            *cached = readProcess(pid, inode);
        cached->seen = epoch_;
        if (cached->own && cached->generation == 0)
            cached->awaitingAnswers = !addCanonicalPaths(*cached);
        if (cached->own && cached->generation != generation && !cached->awaitingAnswers)
            identify(*cached);
    });
    cache_.removeIf([this](const auto& it) { return it.value().seen != epoch_; });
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
            key = it->launchedID;
        if (key.isEmpty() && unitTop)
            key = it->unitID;
        if (key.isEmpty())
            key = windowClassOf.value(pid);
        if (key.isEmpty())
            key = it->programID;
        if (key.isEmpty() && !it->unitID.isEmpty()) {
            if (depth < 64)
                key = self(self, it->ppid, depth + 1);
            if (key.isEmpty())
                key = it->unitID;
        }
        if (key.isEmpty() && windowOf.contains(pid))
            key = QStringLiteral("window:") + it->executable;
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
        if (fresh && pid != ownPID_ &&
            (fresh->startSeconds != p.startSeconds || fresh->startMicroseconds != p.startMicroseconds)) {
            cache_.remove(pid);
            continue;
        }
        ListedApp app;
        app.pid = pid;
        app.isTerminated = !fresh || fresh->hasEnded();
        QString executable = p.executable;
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
