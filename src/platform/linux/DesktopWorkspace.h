#pragma once

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/ProcfsProcessFacts.h"
#include "platform/linux/X11Windows.h"
#include "process/RunningApplications.h"

#include <QHash>

#include <memory>
#include <vector>

namespace tarnhalt {

// The applications the user runs, as the desktop sees them. A process
// belongs to the application it matches itself, in this order: the desktop
// file GIO says launched it, its program (executable, argv[0], AppImage, or
// for an interpreter its script) matching a desktop entry's Exec, or its
// top-level X window naming an entry as desktop shells match them. A process
// that matches nothing belongs to its systemd unit (the cgroup): to its
// parent's application when it inherited the unit from its parent, else to
// the unit's own application. Outside any application's unit, a process
// owning a top-level X window is an application too. The application is the
// topmost process of its group. What was read for a process is kept for as
// long as that process lives and runs the same program: a process that execs
// another (a wrapper script, `sh -c 'exec program'`) is read again.
class DesktopWorkspace final : public Workspace {
public:
    struct Options {
        QStringList applicationFolders = DesktopEntryIndex::standardFolders();
        QString procRoot = QStringLiteral("/proc");
        QString display;  // $DISPLAY when empty
        bool useWindows = true;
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
        QStringList scripts;  // for an interpreter, its script's path (and canonical path)
        QString cgroup;       // the unified hierarchy's path
        QStringList cgroupIDs;
        QString launchedFile;  // GIO_LAUNCHED_DESKTOP_FILE, when it is about this process
        QString appImage;
        quint64 generation = 0;  // of the entries the IDs below were decided with
        QString ownID;           // the entry the process matches itself
        QString unitID;          // the entry of its cgroup's unit
        quint64 seen = 0;        // the listing that last found it
        quint64 readAt = 0;      // the listing that read it
        quint64 execCheck = 0;   // the listing that next looks for an exec
    };

    Process readProcess(std::int32_t pid, quint64 inode);
    // Whether a process read before now runs another program.
    bool hasExeced(int procRoot, std::int32_t pid, Process& p) const;
    void identify(Process& p) const;
    const DesktopEntry* entryForWindow(const WindowOwner& w) const;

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
};

}  // namespace tarnhalt
