#pragma once

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/PathAnswers.h"
#include "platform/linux/ProcfsProcessFacts.h"
#include "platform/linux/X11Windows.h"
#include "process/RunningApplications.h"

#include <QHash>
#include <QSet>
#include <QSharedData>

#include <memory>
#include <vector>

namespace tarnhalt {

// The applications the user runs, as the desktop sees them. A process
// belongs to the application the best evidence names, in this order: the
// desktop ID its top-level X window gives (_GTK_APPLICATION_ID,
// _KDE_NET_WM_DESKTOP_FILE), the desktop file GIO says launched it, the
// application scope (systemd unit) it was placed in; then its window's
// WM_CLASS as desktop shells match it; then its program (executable,
// argv[0], AppImage, or for an interpreter its script) matching a desktop
// entry's Exec (see DesktopEntryIndex::findByCommand). A process that
// matches nothing belongs to its parent's application when it inherited its
// parent's unit. The application is the topmost process of its group.
//
// Listed are the applications with a normal window (panels and desktop
// backgrounds do not count), those that run in an application scope of
// their own, those named from an entry shown in menus on this desktop, and
// processes with a normal window that no entry names, under the window's
// name. A process named only by a hidden entry and without a window is the
// desktop's plumbing (a panel run by its launcher entry, a portal backend)
// and is not listed.
//
// What was read for a process is kept for as long as that process lives
// and runs the same program: a process that execs another (a wrapper
// script, `sh -c 'exec program'`) is read again.
class DesktopWorkspace final : public Workspace {
public:
    struct Options {
        QStringList applicationFolders = DesktopEntryIndex::standardFolders();
        QString procRoot = QStringLiteral("/proc");
        QString display;  // $DISPLAY when empty
        bool useWindows = true;
        // The desktops OnlyShowIn and NotShowIn are read against.
        QStringList currentDesktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
        // Asks the file system about the paths processes name; see PathAnswers.
        PathAnswers::Asker askFileSystem;
    };

    DesktopWorkspace();
    explicit DesktopWorkspace(Options options);
    ~DesktopWorkspace() override;

    std::vector<ListedApp> runningApplications() override;
    // Every process of the last listing, with the parent it was read with
    // (0 for another user's process, which is not read); one whose parent
    // has ended since is read again for its new parent.
    std::optional<ProcessCensus> lastCensus() const override { return census_; }
    const DesktopEntryIndex& entries() const { return entries_; }

private:
    // What was read and decided for one process. Every process of the
    // user's stays in the cache for as long as it runs, so the record is
    // lean: the texts as read (shared by the processes that read the same,
    // see shared()) and decoded only when entries are matched, and what only
    // a few processes have in Details, apart.
    struct Details : QSharedData {
        QStringList scripts;     // for an interpreter, its script's path (and canonical path)
        QString argv0Canonical;  // when argv[0] is a path other than the executable's
        QString launchedFile;    // GIO_LAUNCHED_DESKTOP_FILE, when it is about this process
        QString appImage;
        QString launchedID;  // the entry GIO launched it from
        QString programID;   // the entry its program matches
        QString unitID;      // the entry of its cgroup's unit
    };
    struct Process {
        quint64 inode = 0;                 // of /proc/<pid>: a new process under the same pid gets a new one
        std::uint64_t start = 0;           // microseconds since boot
        quint64 generation = 0;            // of the entries its IDs were decided with
        QByteArray exeLink;                // the target of /proc/<pid>/exe as read: exec changes it
        QByteArray cmdline;                // as read, NUL-separated
        QByteArray cgroup;                 // the unified hierarchy's path
        QSharedDataPointer<Details> more;  // none when all of it is empty
        std::int32_t ppid = 0;
        std::uint32_t seen = 0;        // the listing that last found it
        std::uint32_t readAt = 0;      // the listing that read it
        std::uint32_t execCheck = 0;   // the listing that next looks for an exec
        bool own = false;              // runs as the current user
        bool young = false;            // had only just started when it was read
        bool awaitingAnswers = false;  // read before the file system was asked about its paths

        QString executable() const;  // as the process facts read it
        const Details& details() const;
        Details& detailsToWrite();
    };

    Process readProcess(std::int32_t pid, quint64 inode);
    // The texts the cached processes hold, each once: most processes share
    // their executable and cgroup with others, many their command line.
    QByteArray shared(QByteArrayView text);
    // Forgets the texts no cached process holds any more.
    void dropUnshared();
    // The listing at which a process read at `readAt` is next looked at for
    // an exec.
    std::uint32_t nextExecCheck(std::int32_t pid, std::uint32_t readAt, bool young) const;
    // Reads the parent again of every process whose parent has ended.
    void followAdoptions();
    // Whether a process read before now runs another program, or another
    // user's process now runs as the user.
    bool needsRereading(int procRoot, std::int32_t pid, Process& p) const;
    // Adds the canonical paths of argv[0] and the script, as far as they
    // are answered; false while some answer is pending.
    bool addCanonicalPaths(Process& p) const;
    void identify(Process& p) const;
    // The entry a window names itself, and the one its WM_CLASS matches.
    const DesktopEntry* entryNamedByWindow(const WindowOwner& w) const;
    const DesktopEntry* entryForWindowClass(const WindowOwner& w) const;
    // Whether the process was placed in its unit rather than inheriting it.
    bool isUnitTop(const Process& p) const;

    Options options_;
    ProcfsProcessFacts facts_;
    DesktopEntryIndex entries_;
    std::unique_ptr<X11Windows> windows_;
    QHash<std::int32_t, Process> cache_;
    QSet<QByteArray> texts_;
    qsizetype textsKept_ = 0;  // how many texts the last dropUnshared() kept
    // For a process's command line, cgroup and environment; an environment
    // larger than this is read as none.
    ReadRoom readRoom_{1 << 20};
    std::uint32_t ownUID_;
    std::int32_t ownPID_;
    std::uint32_t epoch_ = 0;
    // What the file system said of the paths processes name, asked from a
    // child process: a path on a mount that no longer answers must not
    // block this one.
    PathAnswers answers_;
    ProcessCensus census_;
};

}  // namespace tarnhalt
