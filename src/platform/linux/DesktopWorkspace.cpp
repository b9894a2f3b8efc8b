#include "platform/linux/DesktopWorkspace.h"

#include "base/AppIdentity.h"
#include "core/MonitorServices.h"
#include "platform/linux/BundlePath.h"
#include "platform/linux/CgroupAppID.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <dirent.h>
#include <unistd.h>

namespace tarnhalt {
namespace {

QByteArray readProcFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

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

DesktopWorkspace::Process DesktopWorkspace::readProcess(std::int32_t pid, quint64 inode) const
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
    p.executable = facts_.executablePath(pid).value_or(QString());
    const QString dir = options_.procRoot + u'/' + QString::number(pid);

    // Chromium-based programs rewrite their command line into one string.
    QByteArray cmdline = readProcFile(dir + QStringLiteral("/cmdline"));
    cmdline.truncate(cmdline.indexOf('\0') >= 0 ? cmdline.indexOf('\0') : cmdline.size());
    if (const qsizetype cut = cmdline.indexOf(" --"); cut >= 0)
        cmdline.truncate(cut);
    p.argv0 = QString::fromLocal8Bit(cmdline);

    p.cgroupIDs = appIDsFromCgroupPath(cgroupPath(readProcFile(dir + QStringLiteral("/cgroup"))));

    // Children inherit GIO's variables: they count only for the process
    // GIO launched.
    QString launched, launchedPID;
    for (const QByteArray& var : readProcFile(dir + QStringLiteral("/environ")).split('\0')) {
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

void DesktopWorkspace::identify(Process& p) const
{
    p.generation = entries_.generation();
    p.appID.clear();
    for (const QString& id : p.cgroupIDs) {
        if (entries_.find(id)) {
            p.appID = id;
            return;
        }
    }
    if (!p.launchedFile.isEmpty()) {
        if (const DesktopEntry* e = entries_.findByFile(p.launchedFile)) {
            p.appID = e->id;
            return;
        }
    }
    QStringList programs;
    if (!p.executable.isEmpty())
        programs << withoutDeletedMark(p.executable);
    if (p.argv0.startsWith(u'/')) {
        programs << p.argv0;
        const QString canonical = QFileInfo(p.argv0).canonicalFilePath();
        if (!canonical.isEmpty())
            programs << canonical;
    }
    if (!p.appImage.isEmpty())
        programs << p.appImage;
    for (const QString& program : programs) {
        if (isInterpreter(program))
            continue;
        if (const DesktopEntry* e = entries_.findByProgram(program)) {
            p.appID = e->id;
            return;
        }
    }
}

std::vector<ListedApp> DesktopWorkspace::runningApplications()
{
    entries_.refresh();
    const quint64 generation = entries_.generation();

    // The process list with each folder's inode, which tells a new process
    // under a reused pid from the one already known. The cache is updated in
    // place: most processes are the same from one listing to the next.
    ++epoch_;
    if (DIR* dir = ::opendir(QFile::encodeName(options_.procRoot).constData())) {
        while (dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] < '1' || name[0] > '9')
                continue;
            std::int32_t pid = 0;
            const auto [end, ec] = std::from_chars(name, name + std::strlen(name), pid);
            if (ec != std::errc() || *end != '\0')
                continue;
            const quint64 inode = entry->d_ino;
            auto cached = cache_.find(pid);
            if (cached == cache_.end())
                cached = cache_.insert(pid, readProcess(pid, inode));
            else if (cached->inode != inode)
                *cached = readProcess(pid, inode);
            cached->seen = epoch_;
            if (cached->own && cached->generation != generation)
                identify(*cached);
        }
        ::closedir(dir);
    }
    cache_.removeIf([this](const auto& it) { return it.value().seen != epoch_; });

    QHash<std::int32_t, WindowOwner> windowOf;
    if (windows_)
        for (const WindowOwner& w : windows_->list())
            if (!windowOf.contains(w.pid))
                windowOf.insert(w.pid, w);

    const QString own = ownBundleID();
    auto keyOf = [&](std::int32_t pid) -> QString {
        if (pid == ownPID_)
            return own;
        const auto it = cache_.constFind(pid);
        if (it == cache_.constEnd() || !it->own)
            return {};
        if (!it->appID.isEmpty())
            return it->appID;
        if (windowOf.contains(pid))
            return QStringLiteral("window:") + it->executable;
        return {};
    };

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
    icons_.clear();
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
            else if (hasWindow || (entry && !entry->noDisplay))
                app.activation = ActivationKind::regular;
            else if (entry)
                app.activation = ActivationKind::accessory;
            else
                continue;
        }
        if (entry && app.bundlePath && !entry->icon.isEmpty())
            icons_.insert(*app.bundlePath, entry->icon);
        apps.push_back(std::move(app));
    }
    return apps;
}

}  // namespace tarnhalt
