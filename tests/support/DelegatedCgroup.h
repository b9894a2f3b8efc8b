#pragma once

#include <QString>

#include <sys/types.h>

namespace tarnhalt::test {

// A user manager's cgroup tree on the real cgroup2 mount, built by root
// for the test user the way systemd delegates one: under a folder of the
// test program's own at the top of the mount,
//   tarnhalt-tests-<pid>/user.slice/user-<uid>.slice/user@<uid>.service
// with that last folder and its cgroup.procs, cgroup.subtree_control and
// cgroup.threads handed to the user. A keeper process that stays root moves
// processes in for the test (a user cannot move one out of root's cgroup)
// and removes the whole tree when the test program ends, however it ends.

// Before the test program drops root: starts the keeper and builds the
// tree. Does nothing when not root or without a writable cgroup2 mount.
void startCgroupKeeper(uid_t user);

class DelegatedCgroup {
public:
    // Whether the tree exists; a test without it reports a skip.
    static bool available();
    // The folder of user@<uid>.service, and its path as /proc/<pid>/cgroup names it.
    static QString managerFolder();
    static QString managerPath();
    // Makes app.slice/<unit> as the test user does; its folder, or empty.
    static QString makeUnit(const QString& unit);
    // Root moves `pid` into the cgroup at `folder` (inside the tree, or the
    // keeper's own cgroup to move a process back out).
    static bool move(pid_t pid, const QString& folder);
    // The cgroup the test program started in.
    static QString homeFolder();
    // Removes a unit as its manager would: moves its processes home, then
    // removes the folder.
    static bool removeUnit(const QString& folder);
};

}  // namespace tarnhalt::test
