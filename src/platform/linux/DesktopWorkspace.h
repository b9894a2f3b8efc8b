#pragma once

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/PathAnswers.h"
#include "platform/linux/ProcfsProcessFacts.h"
#include "platform/linux/X11Windows.h"
#include "process/RunningApplications.h"

#include <QHash>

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
    };

    DesktopWorkspace();
    explicit DesktopWorkspace(Options options);
    ~DesktopWorkspace() override;

    std::vector<ListedApp> runningApplications() override;
    const DesktopEntryIndex& entries() const { return entries_; }

private:
    // What was read and decided for one process.
    struct Process {
        quint64 inode = 0;   // of /proc/<pid>: a new process under the same pid gets a new one
        QByteArray exeLink;  // the target of /proc/<pid>/exe as read: exec changes it
        bool own = false;    // runs as the current user
        std::int32_t ppid = 0;
        std::uint64_t startSeconds = 0, startMicroseconds = 0;
        QString executable;  // as the process facts read it
        QString argv0;
        QStringList arguments;  // the command line after argv[0], as the process gives it
        QStringList scripts;    // for an interpreter, its script's path (and canonical path)
        QString argv0Canonical;
        bool awaitingAnswers = false;  // read before the file system was asked about its paths
        QString cgroup;                // the unified hierarchy's path
        QStringList cgroupIDs;
        QString launchedFile;  // GIO_LAUNCHED_DESKTOP_FILE, when it is about this process
        QString appImage;
        quint64 generation = 0;  // of the entries the IDs below were decided with
        QString launchedID;      // the entry GIO launched it from
        QString programID;       // the entry its program matches
        QString unitID;          // the entry of its cgroup's unit
        quint64 seen = 0;        // the listing that last found it
        quint64 readAt = 0;      // the listing that read it
        quint64 execCheck = 0;   // the listing that next looks for an exec
    };

    Process readProcess(std::int32_t pid, quint64 inode);
    // Whether a process read before now runs another program.
    bool hasExeced(int procRoot, std::int32_t pid, Process& p) const;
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
    // For a process's command line, cgroup and environment; an environment
    // larger than this is read as none.
    std::vector<char> readBuffer_ = std::vector<char>(1 << 20);
    std::uint32_t ownUID_;
    std::int32_t ownPID_;
    quint64 epoch_ = 0;
    // What the file system said of the paths processes name, asked from a
    // child process: a path on a mount that no longer answers must not
    // block this one.
    PathAnswers answers_;
};

}  // namespace tarnhalt
