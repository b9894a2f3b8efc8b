/*
 * Opens real windows on a private Xvfb server and checks how a listing ties each one to a process
 * and to a desktop entry. Helper programs set the window properties given on their command line
 * and print "ready"; only then is the workspace created on the same display. The first test covers
 * the way from window properties to an entry, the second the way from a window to its process.
 * Both are skipped without Xvfb.
 */
#include "platform/WorkspaceTesting.h"
#include "support/Bundle.h"

#include <gtest/gtest.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(DesktopWindows, AWindowNamesItsDesktopEntry)
{
    auto xvfb = startXServer(QStringLiteral("320x240x24"));
    if (!xvfb)
        GTEST_SKIP() << "Xvfb is not available";
    TempDir dir;
    // Chromium's Exec is a wrapper script that starts the real program,
    // which no entry names.
    const QString chromium = installHelper(dir, "lib/chromium/chromium");
    // exec replaces the shell, so the process keeps its pid while its executable becomes
    // lib/chromium/chromium. "$@" hands the window options on to the helper.
    const QString wrapper = writeScript(dir, "bin/chromium", "#!/bin/sh\nexec \"" + chromium.toUtf8() + "\" \"$@\"\n");
    dir.write("apps/chromium.desktop",
              entry("Name=Chromium\nIcon=chromium\nStartupWMClass=chromium\nExec=" + wrapper.toUtf8() + " %U"));
    // Apart from Chromium's, the Exec lines here point to programs that do not exist, so a match
    // can only come from the window's properties.
    dir.write("apps/org.example.Gtk.desktop", entry("Name=Gtk app\nIcon=gtk-icon\nExec=/nonexistent/gtk"));
    dir.write("apps/org.kde.example.desktop", entry("Name=KDE app\nIcon=kde-icon\nExec=/nonexistent/kde"));
    dir.write("apps/example-viewer.desktop", entry("Name=Viewer\nIcon=viewer-icon\nExec=/nonexistent/viewer"));
    dir.write("apps/paint.desktop", entry("Name=Paint\nIcon=paint-icon\nStartupWMClass=Painter\nExec=/nonexistent/p"));
    // WM_CLASS names this entry's ID, but the instance names the other's
    // StartupWMClass, which comes first.
    dir.write("apps/other.desktop", entry("Name=Other\nIcon=other-icon\nExec=/nonexistent/other"));
    dir.write("apps/preferred.desktop",
              entry("Name=Preferred\nIcon=preferred-icon\nStartupWMClass=pref\nExec=/nonexistent/pref"));

    const QStringList display{"DISPLAY=" + xvfb->display};
    // Each row shows one way to a match. "viewer-bin/Example-Viewer" finds the ID example-viewer
    // through its second part, ignoring case; "paint-bin/Painter" finds the entry whose
    // StartupWMClass is Painter. For "pref/Other" two entries would fit, and the first part
    // decides. The gtk and kde rows carry the entry ID in a property of their own.
    const struct {
        QString program;
        QStringList options;
        QString id, name, icon;
    } cases[] = {
        {wrapper, {"class=chromium/Chromium"}, "chromium", "Chromium", "chromium"},
        {installHelper(dir, "Gtk/gtk"),
         {"gtk=org.example.Gtk", "class=gtk/Gtk"},
         "org.example.Gtk",
         "Gtk app",
         "gtk-icon"},
        {installHelper(dir, "Kde/kde"),
         {"kde=org.kde.example", "class=kde/Kde"},
         "org.kde.example",
         "KDE app",
         "kde-icon"},
        {installHelper(dir, "Viewer/viewer"),
         {"class=viewer-bin/Example-Viewer"},
         "example-viewer",
         "Viewer",
         "viewer-icon"},
        {installHelper(dir, "Paint/paint"), {"class=paint-bin/Painter"}, "paint", "Paint", "paint-icon"},
        {installHelper(dir, "Pref/pref"), {"class=pref/Other"}, "preferred", "Preferred", "preferred-icon"},
    };
    std::vector<ChildProcess> windows;
    for (const auto& c : cases) {
        windows.push_back(ChildProcess::start(c.program, QStringList{"window"} + c.options, display));
        // The window has to exist before the listing below is taken, so the test waits for each
        // helper in turn. Windows and cases share their index from here on.
        ASSERT_EQ(windows.back().firstLine(), "ready") << c.id.toStdString();
    }

    DesktopWorkspace workspace(folderOptions(dir, {"apps"}, xvfb->display));
    const auto apps = workspace.runningApplications();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const ListedApp* app = findPID(apps, windows[i].pid());
        ASSERT_TRUE(app) << c.id.toStdString();
        EXPECT_EQ(app->bundleID, c.id);
        EXPECT_EQ(app->name, c.name) << c.id.toStdString();
        EXPECT_EQ(app->activation, ActivationKind::regular) << c.id.toStdString();
        ASSERT_TRUE(app->bundlePath) << c.id.toStdString();
        EXPECT_EQ(app->iconName, c.icon) << c.id.toStdString();
    }
}

TEST(DesktopWindows, AWindowsOwnerComesFromTheXServer)
{
    auto xvfb = startXServer(QStringLiteral("320x240x24"));
    if (!xvfb)
        GTEST_SKIP() << "Xvfb is not available";
    TempDir dir;
    const QStringList display{"DISPLAY=" + xvfb->display};
    // Older X programs set no _NET_WM_PID; a sandboxed one sets the pid it
    // sees in its own namespace, which names another process here.
    auto old = ChildProcess::start(installHelper(dir, "Old/old"), {"window", "pid=none", "class=old/Old"}, display);
    // This process has no window. It only lends its pid to the next helper, which claims it as the
    // owner of its own window.
    auto decoy = ChildProcess::start(installHelper(dir, "Decoy/decoy"), {"sleep"});
    auto sandboxed =
        ChildProcess::start(installHelper(dir, "Sandboxed/sandboxed"),
                            {"window", "pid=" + QString::number(decoy.pid()), "class=sandboxed/Sandboxed"}, display);
    ASSERT_EQ(old.firstLine(), "ready");
    ASSERT_EQ(sandboxed.firstLine(), "ready");

    // No entry is written in this test, so the names and paths expected below come from the
    // windows and the processes themselves.
    DesktopWorkspace workspace(folderOptions(dir, {"apps"}, xvfb->display));
    const auto apps = workspace.runningApplications();
    const ListedApp* oldApp = findPID(apps, old.pid());
    ASSERT_TRUE(oldApp);
    EXPECT_EQ(oldApp->name, "Old");
    EXPECT_EQ(oldApp->bundlePath, dir.file("Old"));
    const ListedApp* sandboxedApp = findPID(apps, sandboxed.pid());
    ASSERT_TRUE(sandboxedApp);
    EXPECT_EQ(sandboxedApp->name, "Sandboxed");
    // Believing the window's own pid would list this process in place of the sandboxed one.
    EXPECT_FALSE(findPID(apps, decoy.pid()));
}
