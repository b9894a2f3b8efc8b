/*
 * Checks the text handling that leads from a process to its cgroup folder: finding the cgroup2
 * mount, picking the process's path from its cgroup list, and joining the two. A last test decides
 * which paths are application units of a given user. The functions work on strings passed in, so
 * no mounted hierarchy is needed.
 */
#include "platform/linux/CgroupPaths.h"

#include <gtest/gtest.h>

namespace tarnhalt {
namespace {

TEST(CgroupPaths, FindsTheCgroup2MountOnHybridAndPureSystems)
{
    const QByteArray hybrid = "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
                              "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
                              "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    EXPECT_EQ(cgroup2MountFrom(hybrid), (Cgroup2Mount{"/", "/sys/fs/cgroup/unified"}));
    // This line has the optional field shared:4 in front of the lone dash and the hybrid ones have
    // none, so the filesystem type has to be found from the dash and not by a fixed position.
    const QByteArray pure = "29 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
    EXPECT_EQ(cgroup2MountFrom(pure), (Cgroup2Mount{"/", "/sys/fs/cgroup"}));
    // A container sees its own part of the hierarchy, under an escaped name.
    const QByteArray container = "50 40 0:26 /machine.slice/a\\040b /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n";
    // The escape \040 is octal for a space.
    EXPECT_EQ(cgroup2MountFrom(container), (Cgroup2Mount{"/machine.slice/a b", "/sys/fs/cgroup"}));
    EXPECT_EQ(cgroup2MountFrom("33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"), std::nullopt);
}

TEST(CgroupPaths, ReadsTheUnifiedLineOnly)
{
    // The unified hierarchy is the line with number 0 and no controllers. It comes last here, so
    // taking the first line would fail.
    EXPECT_EQ(cgroup2PathFrom("12:pids:/user.slice\n1:name=systemd:/x\n0::/user.slice/a.scope\n"),
              QString("/user.slice/a.scope"));
    // The kernel adds this ending once the cgroup is removed, so there is no folder to point to.
    EXPECT_EQ(cgroup2PathFrom("0::/user.slice/gone.scope (deleted)\n"), std::nullopt);
    EXPECT_EQ(cgroup2PathFrom("4:memory:/x\n"), std::nullopt);
}

TEST(CgroupPaths, MapsPathsOntoTheMount)
{
    const Cgroup2Mount top{"/", "/sys/fs/cgroup/unified"};
    EXPECT_EQ(folderOf(top, "/user.slice/a.scope"), QString("/sys/fs/cgroup/unified/user.slice/a.scope"));
    EXPECT_EQ(folderOf(top, "/"), QString("/sys/fs/cgroup/unified"));
    // Only /user.slice and what is below it is visible here, so that part is cut from the front of
    // a path. The match must end at a slash: /user.slicex begins with the same letters but lies
    // outside the mount.
    const Cgroup2Mount part{"/user.slice", "/sys/fs/cgroup"};
    EXPECT_EQ(folderOf(part, "/user.slice/a.scope"), QString("/sys/fs/cgroup/a.scope"));
    EXPECT_EQ(folderOf(part, "/user.slicex/a.scope"), std::nullopt);
    EXPECT_EQ(folderOf(part, "/system.slice/b.service"), std::nullopt);
    // A path with ".." could lead out of the part it seems to lie in, so it gets no folder.
    EXPECT_EQ(folderOf(top, "/user.slice/../system.slice"), std::nullopt);
}

TEST(CgroupPaths, RecognisesTheUserManagersApplicationUnits)
{
    const QString m = "/user.slice/user-1000.slice/user@1000.service";
    const struct {
        QString path;
        bool application;
    } cases[] = {
        {m + "/app.slice/app-gnome-firefox-4242.scope", true},
        {m + "/app.slice/app-org.kde.konsole-123.scope", true},
        {m + "/app.slice/app-flatpak-org.gimp.GIMP-99.scope", true},
        {m + "/app.slice/app-org.gnome.Terminal.slice/gnome-terminal-server.service", true},
        {"/tarnhalt-tests-5" + m + "/app.slice/app-x.scope", true},
        {m + "/app.slice", false},                                  // the slice itself
        {m + "/session.slice/org.gnome.Shell@x11.service", false},  // the desktop's own
        {m + "/init.scope", false},
        {m + "/app.slice/app-x.scope/sub", false},                                       // a folder inside a unit
        {"/user.slice/user-1001.slice/user@1001.service/app.slice/app-x.scope", false},  // another user's
        {"/user.slice/user-1000.slice/session-2.scope", false},
        {"/system.slice/app.slice/x.scope", false},
    };
    // The uid has to match the user manager in the path, so the unit of user 1001 is refused for
    // 1000. Folders above the manager's part do not matter, as the case with a leading test folder
    // shows, but app.slice without a user manager is not enough.
    for (const auto& c : cases)
        EXPECT_EQ(isApplicationUnitPath(c.path, 1000), c.application) << c.path.toStdString();
}

}  // namespace
}  // namespace tarnhalt
