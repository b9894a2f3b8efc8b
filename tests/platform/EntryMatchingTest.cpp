// Which desktop entry names a process, and which processes are listed:
// real entries in temporary folders, real processes, real X windows.
#include "platform/UnitCgroup.h"
#include "platform/WorkspaceTesting.h"
#include "support/Bundle.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// One process of its own program and the entries that could name it.
struct MatchCase {
    const char* name;
    // Files below the test folder; "$P" stands for the case's program.
    std::vector<std::pair<QString, QByteArray>> entries;
    QStringList args;  // the helper's mode and options
    // The listed bundle ID; empty when listed under its window's name,
    // nothing when not listed.
    std::optional<QString> id;
};

}  // namespace

TEST(EntryMatching, TheBestEvidenceNamesAProcessAndOnlyApplicationsAreListed)
{
    auto xvfb = startXServer(QStringLiteral("320x240x24"));
    if (!xvfb)
        GTEST_SKIP() << "Xvfb is not available";
    const QStringList sleep{"sleep"};
    const QStringList window{"window"};
    const MatchCase cases[] = {
        // One program, entries with and without fixed arguments. The
        // settings entry's file comes first in its folder ('-' before '.').
        {"settings entry beside the program's own",
         {{"one/org.example.mousepad.desktop", "Name=Mousepad\nExec=$P %U"},
          {"one/org.example.mousepad-settings.desktop", "Name=Mousepad Settings\nExec=$P --preferences"}},
         sleep,
         "org.example.mousepad"},
        {"launcher and settings entries of a panel",
         {{"one/panel-desktop-handler.desktop", "Name=Create Launcher\nNoDisplay=true\nExec=$P --add=launcher %u"},
          {"one/panel-preferences.desktop", "Name=Panel\nExec=$P --preferences"}},
         sleep,
         std::nullopt},
        {"the program's only entry, visible, arguments not carried",
         {{"one/org.example.Viewer.desktop", "Name=Viewer\nExec=$P --new-window %F"}},
         sleep,
         "org.example.Viewer"},
        {"the program's only entry, hidden, arguments not carried, with a window",
         {{"one/org.example.Launcher.desktop", "Name=Launcher\nNoDisplay=true\nExec=$P --add=launcher"}},
         window,
         ""},
        {"arguments carried",
         {{"one/a-settings.desktop", "Name=Settings\nExec=$P --settings"},
          {"one/b-main.desktop", "Name=Main\nExec=$P sleep"}},
         sleep,
         "b-main"},
        {"visible over hidden",
         {{"one/a-hidden.desktop", "Name=Hidden\nNoDisplay=true\nExec=$P %U"},
          {"one/b-visible.desktop", "Name=Visible\nExec=$P"}},
         sleep,
         "b-visible"},
        {"a deleted entry names nothing",
         {{"one/a-deleted.desktop", "Name=Deleted\nHidden=true\nExec=$P"},
          {"one/b-nodisplay.desktop", "Name=No display\nNoDisplay=true\nExec=$P"}},
         window,
         "b-nodisplay"},
        // A tie goes by ID, whichever folder comes first.
        {"tie, the later ID in the first folder",
         {{"one/z-tie.desktop", "Name=Z\nExec=$P"}, {"two/a-tie.desktop", "Name=A\nExec=$P"}},
         sleep,
         "a-tie"},
        {"tie, the earlier ID in the first folder",
         {{"one/a-tied.desktop", "Name=A\nExec=$P"}, {"two/z-tied.desktop", "Name=Z\nExec=$P"}},
         sleep,
         "a-tied"},
        // Hidden entries alone do not make an application; a window does.
        {"window manager", {{"one/org.example.Wm.desktop", "Name=Wm\nNoDisplay=true\nExec=$P"}}, sleep, std::nullopt},
        {"hidden entry with a window",
         {{"one/org.example.Tool.desktop", "Name=Tool\nNoDisplay=true\nExec=$P"}},
         window,
         "org.example.Tool"},
        {"panel window",
         {{"one/org.example.Dock.desktop", "Name=Dock\nNoDisplay=true\nExec=$P"}},
         {"window", "type=dock"},
         std::nullopt},
        {"desktop background", {}, {"window", "type=desktop"}, std::nullopt},
        // Entries meant for other desktops are not shown here (XFCE).
        {"only for another desktop",
         {{"one/org.example.Kde.desktop", "Name=K\nOnlyShowIn=KDE;\nExec=$P"}},
         sleep,
         std::nullopt},
        {"not for this desktop",
         {{"one/org.example.NotX.desktop", "Name=N\nNotShowIn=GNOME;XFCE;\nExec=$P"}},
         sleep,
         std::nullopt},
        {"only for this desktop",
         {{"one/org.example.Xfce.desktop", "Name=X\nOnlyShowIn=KDE;XFCE;\nExec=$P"}},
         sleep,
         "org.example.Xfce"},
        // The window's own evidence comes before the program.
        {"window ID over the program",
         {{"one/org.example.ByProgram.desktop", "Name=By program\nExec=$P"},
          {"one/org.example.ByWindow.desktop", "Name=By window\nNoDisplay=true\nExec=/nonexistent/w"}},
         {"window", "gtk=org.example.ByWindow"},
         "org.example.ByWindow"},
        {"StartupWMClass over the program",
         {{"one/org.example.Program.desktop", "Name=Program\nExec=$P"},
          {"one/org.example.Classy.desktop", "Name=Classy\nStartupWMClass=Classy\nExec=/nonexistent/c"}},
         {"window", "class=classy/Classy"},
         "org.example.Classy"},
        {"window ID over StartupWMClass",
         {{"one/org.example.Gtk.desktop", "Name=Gtk\nExec=/nonexistent/g"},
          {"one/org.example.Cls.desktop", "Name=Cls\nStartupWMClass=Cls\nExec=/nonexistent/c"}},
         {"window", "gtk=org.example.Gtk", "class=cls/Cls"},
         "org.example.Gtk"},
    };

    TempDir dir;
    const QStringList environment{"DISPLAY=" + xvfb->display};
    std::vector<ChildProcess> processes;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString program = installHelper(dir, QStringLiteral("Case%1/program").arg(i));
        for (const auto& [file, body] : cases[i].entries)
            dir.write(file, entry(QByteArray(body).replace("$P", program.toUtf8())));
        processes.push_back(ChildProcess::start(program, cases[i].args, environment));
        ASSERT_EQ(processes.back().firstLine(), "ready") << cases[i].name;
    }
    DesktopWorkspace::Options options = folderOptions(dir, {"one", "two"}, xvfb->display);
    options.currentDesktops = {"XFCE"};
    DesktopWorkspace workspace(options);
    const auto apps = workspace.runningApplications();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ListedApp* app = findPID(apps, processes[i].pid());
        EXPECT_EQ(app ? std::optional(app->bundleID.value_or(QString())) : std::nullopt, cases[i].id) << cases[i].name;
    }
}

// The scope the desktop placed a process in names it before its program
// does, and a scope of its own lists it even under a hidden entry.
TEST(EntryMatching, AnApplicationScopeNamesTheProcessPlacedInIt)
{
    TempDir dir;
    const QString editor = installHelper(dir, "Editor/editor");
    const QString daemon = installHelper(dir, "Daemon/daemon");
    const QByteArray e = editor.toUtf8(), d = daemon.toUtf8();
    dir.write("apps/org.example.Editor.desktop", entry("Name=Editor\nExec=" + e + " %F"));
    dir.write("apps/org.example.EditorSettings.desktop", entry("Name=Editor Settings\nExec=" + e + " --preferences"));
    dir.write("apps/org.example.Daemon.desktop", entry("Name=Daemon\nNoDisplay=true\nExec=" + d));

    UnitCgroup settingsScope(QStringLiteral("app-xfce-org.example.EditorSettings-%1.scope").arg(::getpid()));
    UnitCgroup daemonService(QStringLiteral("app-org.example.Daemon@autostart.service"));
    if (!settingsScope.isValid() || !daemonService.isValid())
        GTEST_SKIP() << "no writable cgroup2 hierarchy";
    auto settings = ChildProcess::start(editor, {"sleep"});
    auto started = ChildProcess::start(daemon, {"sleep"});
    auto unscoped = ChildProcess::start(daemon, {"sleep"});
    for (ChildProcess* p : {&settings, &started, &unscoped})
        ASSERT_EQ(p->firstLine(), "ready");
    ASSERT_TRUE(settingsScope.add(settings.pid()));
    ASSERT_TRUE(daemonService.add(started.pid()));

    DesktopWorkspace workspace(folderOptions(dir, {"apps"}));
    const auto apps = workspace.runningApplications();
    const ListedApp* s = findPID(apps, settings.pid());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bundleID, "org.example.EditorSettings");
    const ListedApp* a = findPID(apps, started.pid());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bundleID, "org.example.Daemon");
    EXPECT_FALSE(findPID(apps, unscoped.pid()));
}
