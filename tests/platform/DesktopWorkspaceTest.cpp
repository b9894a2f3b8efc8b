/*
 * Checks the listing of running applications end to end: real helper processes, shells and
 * interpreters run while a DesktopWorkspace reads entry folders, process facts and, in one test,
 * an X server. runningApplications() does the reading and lastCensus() reports the process parents
 * seen in that listing. Several tests keep one workspace over many listings, because what it
 * remembers between them must follow new entries, ended processes and changed programs. Helpers
 * and FIFOs fix the order of events, and tests are skipped where the system lacks what they need.
 */
#include "platform/linux/DesktopWorkspace.h"
#include "platform/UnitCgroup.h"
#include "platform/WorkspaceTesting.h"
#include "platform/linux/BundlePath.h"
#include "support/Bundle.h"
#include "support/ChildProcess.h"
#include "support/HelperPath.h"
#include "support/HungMount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(DesktopWorkspace, ListsRealProcessesByTheirDesktopEntries)
{
    TempDir dir;
    const QString editor = installHelper(dir, "Editor/editor");
    const QString tool = installHelper(dir, "Tool/tool");
    const QString other = installHelper(dir, "Other/other");
    const QString unlisted = installHelper(dir, "Unlisted/unlisted");
    const QByteArray e = editor.toUtf8(), t = tool.toUtf8(), o = other.toUtf8();

    // The home folder comes first in applicationFolders, so this entry wins over the one with the
    // same ID in the system folder. The name "Shadowed" would show that the order was lost.
    dir.write("home/applications/org.example.Editor.desktop",
              entry("Name=Editor\nName[de]=Bearbeiter\nIcon=accessories-text-editor\nExec=\"" + e + "\" %F"));
    dir.write("home/applications/vendor/tool.desktop", entry("Name=Tool\nNoDisplay=true\nExec=env A=1 " + t));
    dir.write("home/applications/broken.desktop", "this is not a key file [");
    // This entry and the next both mention the program "other" but must not claim its process: one
    // has no Name, and the other runs sh, with the program only as text for the shell.
    dir.write("home/applications/nameless.desktop", entry("Exec=" + o));
    dir.write("home/applications/script.desktop", entry("Name=Script\nExec=sh -c " + o));
    dir.write("system/applications/org.example.Editor.desktop", entry("Name=Shadowed\nExec=" + e));
    // Exec gives only a bare name, and its folder is not added to PATH. The full path stands in
    // TryExec alone.
    dir.write("system/applications/org.example.Other.desktop", entry("Name=Other\nTryExec=" + o + "\nExec=other"));
    dir.write("system/applications/hidden.desktop", entry("Name=Hidden\nHidden=true\nExec=" + e));

    // The editor starts a second process of its own program. The second word of its first output
    // line is that child's pid, read below.
    auto editorProcess = ChildProcess::start(editor, {"spawn", editor + ":sleep"});
    auto toolProcess = ChildProcess::start(tool, {"sleep"});
    auto otherProcess = ChildProcess::start(other, {"sleep"});
    auto unlistedProcess = ChildProcess::start(unlisted, {"sleep"});
    const pid_t editorChild = editorProcess.firstLine().split(u' ').value(1).toInt();

    // LANGUAGE selects the Name[de] line. It stays set until the listing is done, so that it
    // covers whatever is read by the constructor and by the listing.
    qputenv("LANGUAGE", "de");
    DesktopWorkspace::Options options;
    options.applicationFolders = {dir.file("home/applications"), dir.file("system/applications")};
    // Without windows, a process can be listed only through an entry, which is what keeps the tool
    // with its NoDisplay entry out.
    options.useWindows = false;
    DesktopWorkspace workspace(options);
    const auto apps = workspace.runningApplications();
    qunsetenv("LANGUAGE");

    const ListedApp* ed = findPID(apps, editorProcess.pid());
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->bundleID, "org.example.Editor");
    EXPECT_EQ(ed->name, "Bearbeiter");
    EXPECT_EQ(ed->bundlePath, dir.file("Editor"));
    EXPECT_EQ(ed->activation, ActivationKind::regular);
    EXPECT_FALSE(ed->isTerminated);
    EXPECT_EQ(ed->iconName, "accessories-text-editor");
    EXPECT_FALSE(findPID(apps, editorChild));  // part of the editor, not an application of its own

    // Named only by a hidden entry, without a window: not the user's application.
    EXPECT_FALSE(findPID(apps, toolProcess.pid()));

    const ListedApp* ot = findPID(apps, otherProcess.pid());
    ASSERT_TRUE(ot);
    EXPECT_EQ(ot->bundleID, "org.example.Other");
    EXPECT_EQ(ot->name, "Other");
    EXPECT_FALSE(findPID(apps, unlistedProcess.pid()));

    // This program is always listed under its own ID.
    const ListedApp* self = findPID(apps, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->bundleID, "org.tarnhalt.Tarnhalt");
    EXPECT_EQ(self->name, "Tarnhalt");

    // A new entry is noticed; an ended process is gone.
    dir.write("home/applications/org.example.Unlisted.desktop", entry("Name=Now listed\nExec=" + unlisted.toUtf8()));
    toolProcess.kill();
    // The same workspace is asked again, so it has to look at the folders and processes anew and
    // not repeat its first answer.
    const auto again = workspace.runningApplications();
    ASSERT_TRUE(findPID(again, unlistedProcess.pid()));
    EXPECT_EQ(findPID(again, unlistedProcess.pid())->name, "Now listed");
    EXPECT_FALSE(findPID(again, toolProcess.pid()));
    EXPECT_TRUE(findPID(again, editorProcess.pid()));
}

TEST(DesktopWorkspace, TrustsGioLaunchInformationOnlyForTheLaunchedProcess)
{
    TempDir dir;
    const QString launcher = installHelper(dir, "Launcher/launcher");
    const QString child = installHelper(dir, "Child/child");
    // The entry runs a script, so only GIO's variables can tell its process.
    const QString file = dir.write("apps/org.example.Launched.desktop",
                                   entry("Name=Launched\nExec=sh -c 'exec " + launcher.toUtf8() + " sleep'"));
    // The helper is told the entry file and the program to launch. The listing is expected to find
    // the launched program under the pid of this process.
    auto launched = ChildProcess::helper({"launched", file, launcher, "spawn"});
    // Variables inherited from a launched parent name another pid.
    auto inheriting = ChildProcess::start(launcher, {"spawn", child + ":sleep"},
                                          {"GIO_LAUNCHED_DESKTOP_FILE=" + file, "GIO_LAUNCHED_DESKTOP_FILE_PID=1"});
    // The child inherits both variables from its parent. They name pid 1, which is neither of the
    // two, so the entry must not be given to either.
    const pid_t inheritingChild = inheriting.firstLine().split(u' ').value(1).toInt();

    DesktopWorkspace::Options options;
    options.applicationFolders = {dir.file("apps")};
    options.useWindows = false;
    DesktopWorkspace workspace(options);
    const auto apps = workspace.runningApplications();
    const ListedApp* app = findPID(apps, launched.pid());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleID, "org.example.Launched");
    EXPECT_FALSE(findPID(apps, inheriting.pid()));
    EXPECT_FALSE(findPID(apps, inheritingChild));
}

TEST(DesktopWorkspace, BundlePaths)
{
    // A folder that belongs to one program stands for it, as /opt/google/chrome does for the
    // chrome inside it. In shared folders such as /usr/bin or the multiarch library folder the
    // path of the file itself is kept. A path under /app gives /app, and one under /snap is cut
    // after the revision: /snap/firefox/1234. The mapping works on the text, so none of these
    // files has to exist.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/google/chrome/chrome", "/opt/google/chrome"},
        {"/usr/lib/firefox/firefox", "/usr/lib/firefox"},
        {"/usr/share/code/code", "/usr/share/code"},
        {"/usr/bin/gedit", "/usr/bin/gedit"},
        {"/usr/lib/x86_64-linux-gnu/libexec/x", "/usr/lib/x86_64-linux-gnu/libexec"},
        {"/usr/lib/x86_64-linux-gnu/helper", "/usr/lib/x86_64-linux-gnu/helper"},
        {"/usr/libexec/gvfsd", "/usr/libexec/gvfsd"},
        {"/usr/lib/thing", "/usr/lib/thing"},
        {"/app/lib/firefox/firefox", "/app"},
        {"/snap/firefox/1234/usr/lib/firefox/firefox", "/snap/firefox/1234"},
        {"/opt/tool", "/opt/tool"},
        {"/opt/App/app (deleted)", "/opt/App"},
        // The process facts drop the kernel's mark; a file really named so
        // keeps its name.
        {"/usr/bin/tool (deleted)", "/usr/bin/tool (deleted)"},
    };
    for (const auto& [exe, bundle] : cases)
        EXPECT_EQ(bundlePathFor(exe), bundle) << exe;
}

TEST(DesktopWorkspace, AProcessWithAnXWindowIsAnApplication)
{
    auto xvfb = startXServer(QStringLiteral("320x240x24"));
    if (!xvfb)
        GTEST_SKIP() << "Xvfb is not available";
    const QString display = xvfb->display;

    TempDir dir;
    const QString program = installHelper(dir, "Windowed/windowed");
    auto windowed = ChildProcess::start(program, {"window"}, {"DISPLAY=" + display});
    ASSERT_EQ(windowed.firstLine(), "ready");

    DesktopWorkspace::Options options;
    // This folder is never created. With no entries at all, the window is the only reason to list
    // the process, and there is no ID to report.
    options.applicationFolders = {dir.file("none")};
    options.display = display;
    DesktopWorkspace workspace(options);
    const auto apps = workspace.runningApplications();
    const ListedApp* app = findPID(apps, windowed.pid());
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->bundleID);
    // The name comes from the window, not from the program or its folder, which are called
    // windowed and Windowed.
    EXPECT_EQ(app->name, "TarnhaltTestWindow");
    EXPECT_EQ(app->activation, ActivationKind::regular);
    EXPECT_EQ(app->bundlePath, dir.file("Windowed"));

    windowed.kill();
    // The ended process must be gone although the workspace saw its window a moment ago.
    EXPECT_FALSE(findPID(workspace.runningApplications(), windowed.pid()));
}

TEST(DesktopWorkspace, AProgramStartedInAnotherApplicationsScopeIsItsOwnApplication)
{
    TempDir dir;
    const QString terminal = installHelper(dir, "Term/xterm");
    const QString shell = installHelper(dir, "Shell/bash");
    const QString editor = installHelper(dir, "Editor/editor");
    const QString tool = installHelper(dir, "Tool/tool");
    dir.write("apps/xterm.desktop", entry("Name=XTerm\nExec=" + terminal.toUtf8()));
    dir.write("apps/org.example.Editor.desktop", entry("Name=Editor\nExec=" + editor.toUtf8() + " %F"));

    // The desktop started the terminal in a scope of its own; everything
    // started from its shell inherits that scope.
    UnitCgroup scope(QStringLiteral("app-gnome-xterm-%1.scope").arg(::getpid()));
    if (!scope.isValid())
        GTEST_SKIP() << "no writable cgroup2 hierarchy";
    // Each program in the chain starts the next, and the first line lists the four pids in that
    // order, the terminal's first.
    auto chain = ChildProcess::start(terminal, {"chain", shell, editor, tool});
    const QStringList pids = chain.firstLine().split(u' ');
    ASSERT_EQ(pids.size(), 4);
    const pid_t shellPID = pids.at(1).toInt(), editorPID = pids.at(2).toInt(), toolPID = pids.at(3).toInt();
    // Moving a process to another cgroup does not move the children it already has, so each of the
    // four is added by itself.
    for (pid_t pid : {chain.pid(), shellPID, editorPID, toolPID})
        ASSERT_TRUE(scope.add(pid));

    DesktopWorkspace workspace(folderOptions(dir, {"apps"}));
    const auto apps = workspace.runningApplications();
    const ListedApp* term = findPID(apps, chain.pid());
    ASSERT_TRUE(term);
    EXPECT_EQ(term->bundleID, "xterm");
    // The scope is named after xterm, but an entry names this process's program, and that counts
    // for more than the scope it inherited.
    const ListedApp* ed = findPID(apps, editorPID);
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->bundleID, "org.example.Editor");
    EXPECT_EQ(ed->name, "Editor");
    EXPECT_EQ(ed->bundlePath, dir.file("Editor"));
    // The shell matches nothing and belongs to the terminal; the tool the
    // editor started belongs to the editor.
    EXPECT_FALSE(findPID(apps, shellPID));
    EXPECT_FALSE(findPID(apps, toolPID));
}

TEST(DesktopWorkspace, ProgramsRunByAnInterpreterAreTheirEntriesApplications)
{
    const QString python = "/usr/bin/python3", perl = "/usr/bin/perl", bash = "/bin/bash";
    for (const QString& interpreter : {python, perl, bash})
        if (!QFileInfo(interpreter).isExecutable())
            GTEST_SKIP() << interpreter.toStdString() << " is not installed";
    TempDir dir;
    // The scripts flush "ready" at once, since output to a pipe would otherwise stay in a buffer
    // while they sleep.
    const QByteArray pySleep = "import time\nprint('ready', flush=True)\ntime.sleep(1e6)\n";
    const QByteArray plSleep = "$| = 1; print \"ready\\n\"; sleep;\n";
    const QString appPy = dir.write("App/app.py", pySleep);
    // For a script with a "#!" line the kernel runs the interpreter and passes it the script's
    // path. The exe link then names python3, and only the command line tells which script is
    // running.
    const QString meld = writeScript(dir, "Meld/meld", "#!/usr/bin/python3\n" + pySleep);
    const QString toolPl = dir.write("Tool/tool.pl", plSleep);
    const QString tagged = writeScript(dir, "Tagged/tagged", "#!/usr/bin/perl -w\n" + plSleep);
    // The script waits by reading a FIFO that it holds open for both reading and writing. No
    // writer is needed, the read never ends, and since read is a shell builtin no child process
    // appears.
    const QString shellApp =
        writeScript(dir, "Shell/app.sh", "#!/bin/bash\necho ready\nexec 3<>\"$0.fifo\"\nread -u 3\n");
    // The FIFO must exist before the script starts. Otherwise "<>" would create an ordinary empty
    // file, the read would end at once and the process would be gone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(shellApp + ".fifo").constData(), 0600), 0);
    // Only the Inline entry mentions this script, and there it is an argument to the inline code.
    // Its process must stay without an ID, which also shows that the Console entry does not claim
    // every python3 process.
    const QString otherPy = dir.write("Other/other.py", pySleep);

    dir.write("apps/org.example.PyApp.desktop", entry("Name=Py app\nExec=python3 -u " + appPy.toUtf8() + " %U"));
    dir.write("apps/org.gnome.Meld.desktop", entry("Name=Meld\nExec=" + meld.toUtf8() + " %F"));
    dir.write("apps/org.example.PlTool.desktop", entry("Name=Perl tool\nExec=perl -w " + toolPl.toUtf8()));
    dir.write("apps/org.example.Tagged.desktop", entry("Name=Tagged\nExec=env -u FOO " + tagged.toUtf8() + " %U"));
    dir.write("apps/org.example.Shell.desktop", entry("Name=Shell app\nExec=bash " + shellApp.toUtf8()));
    // An interpreter alone, or running inline code, stands for no application.
    dir.write("apps/org.example.Console.desktop", entry("Name=Console\nExec=python3"));
    dir.write("apps/org.example.Inline.desktop",
              entry("Name=Inline\nExec=python3 -c 'import sys' " + otherPy.toUtf8()));

    // The options need not agree with those in Exec: app.py is matched with -u, without it, and
    // after "-W ignore", where "ignore" is the value of -W and not the script. What has to agree
    // is the interpreter and the script.
    const struct {
        ChildProcess process;
        std::optional<QString> id;
    } cases[] = {
        {ChildProcess::start(python, {"-u", appPy}), "org.example.PyApp"},
        {ChildProcess::start(python, {appPy}), "org.example.PyApp"},
        {ChildProcess::start(meld), "org.gnome.Meld"},
        {ChildProcess::start(perl, {"-w", toolPl}), "org.example.PlTool"},
        {ChildProcess::start(tagged), "org.example.Tagged"},
        {ChildProcess::start(bash, {shellApp}), "org.example.Shell"},
        {ChildProcess::start(python, {otherPy}), std::nullopt},
        {ChildProcess::start(python, {"-W", "ignore", appPy}), "org.example.PyApp"},
        // Inline code that happens to have the script as its argument.
        {ChildProcess::start(python, {"-c", pySleep, appPy}), std::nullopt},
    };
    // node, where it is installed.
    const QString node = "/usr/bin/node";
    // Declared outside the block so that the process handle is still there when the listing is
    // checked.
    std::optional<ChildProcess> nodeApp;
    if (QFileInfo(node).isExecutable()) {
        const QString appJs = dir.write("Node/app.js", "console.log('ready'); setInterval(() => {}, 1e6);\n");
        dir.write("apps/org.example.NodeApp.desktop",
                  entry("Name=Node app\nExec=node --max-old-space-size=64 " + appJs.toUtf8()));
        nodeApp.emplace(ChildProcess::start(node, {"--max-old-space-size=64", appJs}));
    }
    DesktopWorkspace workspace(folderOptions(dir, {"apps"}));
    const auto apps = workspace.runningApplications();
    for (const auto& c : cases) {
        // The output line shows that the script really ran and that the interpreter did not stop
        // with an error.
        ASSERT_EQ(c.process.firstLine(), "ready");
        const ListedApp* app = findPID(apps, c.process.pid());
        // Not being listed and being listed without an ID both give nullopt here.
        EXPECT_EQ(app ? app->bundleID : std::nullopt, c.id)
            << (c.id ? c.id->toStdString() : "unlisted") << " at pid " << c.process.pid();
    }
    if (nodeApp) {
        ASSERT_EQ(nodeApp->firstLine(), "ready");
        const ListedApp* app = findPID(apps, nodeApp->pid());
        EXPECT_EQ(app ? app->bundleID : std::nullopt, "org.example.NodeApp");
    }
}

// A wrapper that execs the real program (sh -c '...; exec program', Debian's
// chromium script) keeps its pid, its /proc folder and its start time.
TEST(DesktopWorkspace, AProcessThatExecsIsReadAgainAsItsNewProgram)
{
    TempDir dir;
    const QString program = installHelper(dir, "Prog/prog");
    dir.write("apps/org.example.Prog.desktop", entry("Name=Prog\nExec=" + program.toUtf8()));
    // Each shell execs the program once the test writes a line to its FIFO.
    auto startWrapper = [&](const QString& gate) {
        // The FIFO has to be there before the shell opens it. EXPECT is used because the ASSERT
        // macros return without a value, which a function with a result does not allow.
        EXPECT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        // The first argument after the script text becomes $0, here the gate, and the next one $1,
        // the program to run.
        return ChildProcess::start("/bin/sh",
                                   {"-c", "echo started; read line < \"$0\"; exec \"$1\" sleep", gate, program});
    };
    auto exec = [](ChildProcess& wrapper, const QString& gate) {
        QFile go(gate);
        // Opening a FIFO for writing waits until the shell has opened it for reading, so the line
        // cannot be lost.
        ASSERT_TRUE(go.open(QIODevice::WriteOnly));
        go.write("go\n");
        go.close();
        // The first line was "started". This second one comes from the new program, so the exec is
        // over before the caller takes its next listing.
        ASSERT_EQ(wrapper.readLine(), "ready");
    };
    auto soon = startWrapper(dir.file("soon"));
    auto late = startWrapper(dir.file("late"));
    // Once a shell has printed this line, its exe link names the shell, which the comparison
    // further down relies on.
    ASSERT_EQ(soon.firstLine(), "started");
    ASSERT_EQ(late.firstLine(), "started");
    const QString shell = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(soon.pid()));

    DesktopWorkspace workspace(folderOptions(dir, {"apps"}));
    auto apps = workspace.runningApplications();
    EXPECT_FALSE(findPID(apps, soon.pid()));
    EXPECT_FALSE(findPID(apps, late.pid()));
    // Still the shell when it was listed.
    ASSERT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(soon.pid())), shell);

    exec(soon, dir.file("soon"));
    // A process that changed soon after it was first seen has to be noticed in the very next
    // listing, not after several.
    apps = workspace.runningApplications();
    const ListedApp* app = findPID(apps, soon.pid());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleID, "org.example.Prog");
    EXPECT_EQ(app->name, "Prog");
    EXPECT_EQ(app->bundlePath, dir.file("Prog"));
    EXPECT_FALSE(findPID(apps, late.pid()));

    // An exec later in a process's life is seen within 16 listings.
    for (int i = 0; i < 40; ++i)
        ASSERT_FALSE(findPID(workspace.runningApplications(), late.pid()));
    exec(late, dir.file("late"));
    // Counts the listing in which the program appears. Found at once, it stays 1; after 15 misses
    // it is 16, which still passes. A sixteenth miss makes it 17, which ends the loop and fails
    // the check.
    int listings = 1;
    while (!findPID(workspace.runningApplications(), late.pid()) && listings <= 16)
        ++listings;
    EXPECT_LE(listings, 16);
}

// A network mount whose server went away answers nothing: resolving a path
// on it blocks in the kernel for good. Paths that processes and entries
// name on it are compared as text, the file system is asked from a child
// that is given up, and the listing goes on.
TEST(DesktopWorkspace, PathsOnAMountThatNeverAnswersAreComparedAsText)
{
    TempDir dir;
    const auto hung = HungMount::mount(dir);
    if (!hung)
        GTEST_SKIP() << "no FUSE file system can be mounted here";
    const QString editor = installHelper(dir, "Editor/editor");
    const QString remote = installHelper(dir, "Remote/remote");
    const QString tool = installHelper(dir, "bin/tarnhalt-tool");
    // This path is only text to the test, which never opens it. The program that really runs is
    // the local copy in Remote.
    const QString remoteArgv0 = hung->file("bin/remote");
    dir.write("apps/org.example.Editor.desktop", entry("Name=Editor\nExec=" + editor.toUtf8()));
    dir.write("apps/org.example.Remote.desktop", entry("Name=Remote\nExec=" + remoteArgv0.toUtf8() + " %U"));
    // Found in the second folder of PATH; the first lies on the mount.
    dir.write("apps/org.example.Tool.desktop",
              entry("Name=Tool\nTryExec=" + hung->file("x").toUtf8() + "\nExec=tarnhalt-tool"));
    auto editorProcess = ChildProcess::start(editor, {"sleep"});
    // exec-as starts the local program with the path on the mount as its argv[0], so the command
    // line agrees with the entry while the exe link does not.
    auto remoteProcess = ChildProcess::start(helperPath(), {"exec-as", remoteArgv0, remote, "sleep"});
    auto toolProcess = ChildProcess::start(tool, {"sleep"});

    const QByteArray path = qgetenv("PATH");
    // The bare name tarnhalt-tool must still be found although the search meets the silent mount
    // first. PATH is changed before the workspace exists and put back before the checks, because a
    // failed ASSERT leaves the test at once.
    qputenv("PATH", (hung->path() + u':' + dir.file("bin")).toUtf8());
    DesktopWorkspace workspace(folderOptions(dir, {"apps"}));
    const auto apps = workspace.runningApplications();
    const auto again = workspace.runningApplications();  // asks nothing more of the mount
    qputenv("PATH", path);

    // The second listing has to give the same answers from what the first one learned.
    for (const auto& listing : {apps, again}) {
        const struct {
            const ChildProcess& process;
            const char* id;
        } cases[] = {
            {editorProcess, "org.example.Editor"},
            {remoteProcess, "org.example.Remote"},
            {toolProcess, "org.example.Tool"},
        };
        for (const auto& c : cases) {
            // firstLine() is asked again for the second listing and gives the same line each time.
            ASSERT_EQ(c.process.firstLine(), "ready") << c.id;
            const ListedApp* app = findPID(listing, c.process.pid());
            EXPECT_EQ(app ? app->bundleID : std::nullopt, QString::fromLatin1(c.id)) << c.id;
        }
    }
}

// The exe link is the canonical path of the file a process runs: only an
// argv[0] or script path other than it is asked about, and only of the
// child that answers for the file system.
TEST(DesktopWorkspace, OnlyCommandPathsOtherThanTheExecutableAreAskedAbout)
{
    TempDir dir;
    const QString editor = installHelper(dir, "Editor/editor");
    const QString viewer = installHelper(dir, "Viewer/viewer");
    // If the temporary folder lay below a link, the editor's argv[0] would differ from its exe
    // link, and it would rightly be asked about.
    if (QFileInfo(editor).canonicalFilePath() != editor)
        GTEST_SKIP() << "the temporary folder lies below a link";
    const QString viewerLink = dir.file("bin/viewer");
    // QFile::link does not create missing folders.
    QDir().mkpath(dir.file("bin"));
    ASSERT_TRUE(QFile::link(viewer, viewerLink));
    dir.write("apps/org.example.Editor.desktop", entry("Name=Editor\nExec=" + editor.toUtf8()));
    dir.write("apps/org.example.Viewer.desktop", entry("Name=Viewer\nExec=" + viewerLink.toUtf8() + " %U"));
    auto editorProcess = ChildProcess::start(editor, {"sleep"});
    // argv[0] is the link in bin while the exe link names Viewer/viewer. The two differ, so this
    // path has to be asked about.
    auto viewerProcess = ChildProcess::start(helperPath(), {"exec-as", viewerLink, viewer, "sleep"});
    ASSERT_EQ(editorProcess.firstLine(), "ready");
    ASSERT_EQ(viewerProcess.firstLine(), "ready");

    // Declared before the workspace, because the hook keeps a reference to it and may be called as
    // long as the workspace lives.
    QStringList asked;
    auto options = folderOptions(dir, {"apps"});
    // The hook notes the paths and passes them on to the real function, so the workspace still
    // gets true answers, within half a second.
    options.askFileSystem = [&asked](const QStringList& paths) {
        asked += paths;
        return askFileSystem(paths, std::chrono::milliseconds(500));
    };
    DesktopWorkspace workspace(options);
    const auto apps = workspace.runningApplications();
    EXPECT_TRUE(asked.contains(viewerLink)) << asked.join(u' ').toStdString();
    EXPECT_FALSE(asked.contains(editor)) << asked.join(u' ').toStdString();
    for (const auto& [process, id] :
         {std::pair{&editorProcess, "org.example.Editor"}, std::pair{&viewerProcess, "org.example.Viewer"}}) {
        const ListedApp* app = findPID(apps, process->pid());
        EXPECT_EQ(app ? app->bundleID : std::nullopt, QString::fromLatin1(id)) << id;
    }
}

// The census hands a sampling pass the parents the listing knows. A process
// whose parent ended was handed to another; the next listing says which.
TEST(DesktopWorkspace, TheCensusFollowsAProcessWhoseParentEnded)
{
    TempDir dir;
    const QString gate = dir.file("gate");
    // The shell reads from this FIFO after it has started its child, so it stays the parent until
    // the test writes a line.
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    auto shell = ChildProcess::start("/bin/sh", {"-c", "sleep 600 & echo $!; read line < \"$0\"", gate});
    // The shell prints the pid of its background child. Text that is not a number would give 0 and
    // stop the test at the next line.
    const std::int32_t orphan = shell.firstLine().toInt();
    ASSERT_GT(orphan, 0);
    // Returns the parent that the census records for the child, or 0 if the child is missing from
    // it.
    auto parentIn = [orphan](const std::optional<ProcessCensus>& census) {
        EXPECT_TRUE(census);
        for (const CensusEntry& e : census.value_or(ProcessCensus{}))
            if (e.pid == orphan)
                return e.ppid;
        return 0;
    };

    DesktopWorkspace workspace(folderOptions(dir, {"apps"}));
    // Called for its effect on lastCensus(); the list itself is not needed.
    workspace.runningApplications();
    EXPECT_EQ(parentIn(workspace.lastCensus()), shell.pid());

    QFile go(gate);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    // The line ends the shell's read, and with it the script. The child sleeps on and is handed to
    // a new parent.
    go.write("go\n");
    go.close();
    // Only after the shell has ended is the child's new parent settled, so the facts are read
    // after this.
    shell.wait();
    // The new parent is looked up, not assumed to be pid 1, because a process that acts as
    // subreaper may adopt the child instead.
    const auto adopted = ProcfsProcessFacts().basicProcess(orphan);
    ASSERT_TRUE(adopted);
    ASSERT_NE(adopted->ppid, shell.pid());
    workspace.runningApplications();
    EXPECT_EQ(parentIn(workspace.lastCensus()), adopted->ppid);
    ::kill(orphan, SIGKILL);
}
