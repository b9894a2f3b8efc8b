/*
 * Writes desktop entry files into a temporary folder, starts real helper programs and checks which
 * of them a DesktopWorkspace lists, and under which entry. A running process is the probe: it is
 * listed when an accepted entry names its program, while workspace.entries() tells whether a file
 * was taken up at all. Files and processes are in place before the first listing, except where one
 * workspace has to notice later edits. Exec lines are also parsed directly through execProgram,
 * without a process.
 */
#include "platform/linux/DesktopEntries.h"
#include "platform/WorkspaceTesting.h"
#include "platform/linux/DesktopExec.h"
#include "platform/linux/DesktopKeyFile.h"
#include "support/Bundle.h"

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(DesktopEntries, FifosAndOversizedFilesAreSkippedWithoutBlocking)
{
    TempDir dir;
    const QString program = installHelper(dir, "App/app");
    // The oversized entry gets a program and a process of its own, so that reading it by mistake
    // would show up as a listed application too.
    const QString big = installHelper(dir, "Big/big");
    auto app = ChildProcess::start(program, {"sleep"});
    auto bigApp = ChildProcess::start(big, {"sleep"});

    dir.write("apps/a-good.desktop", entry("Name=Good\nExec=" + program.toUtf8()));
    // Opening a FIFO for reading blocks until a writer comes; none will.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("apps/fifo.desktop")).constData(), 0600), 0);
    // This FIFO lies outside the entry folder and is reached only through a link, so the file type
    // has to be judged on the link's target. The link to /dev/zero leads to a device whose reads
    // never come to an end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("elsewhere.fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.file("elsewhere.fifo"), dir.file("apps/link.desktop")));
    ASSERT_TRUE(QFile::link("/dev/zero", dir.file("apps/zero.desktop")));
    // A well-formed entry just over the size cap.
    dir.write("apps/big.desktop",
              entry("Name=Big\nExec=" + big.toUtf8() + "\nComment=" + QByteArray(DesktopKeyFile::kMaxBytes, 'x')));

    DesktopWorkspace workspace(folderOptions(dir, {"apps"}));
    const auto apps = workspace.runningApplications();
    const ListedApp* good = findPID(apps, app.pid());
    ASSERT_TRUE(good);
    EXPECT_EQ(good->bundleID, "a-good");
    EXPECT_FALSE(findPID(apps, bigApp.pid()));
    for (const char* id : {"fifo", "link", "zero", "big"})
        EXPECT_FALSE(workspace.entries().find(id)) << id;

    // Later listings skip them too.
    EXPECT_TRUE(findPID(workspace.runningApplications(), app.pid()));
}

TEST(DesktopEntries, HostileFilesAreReadWithoutRunningAnything)
{
    TempDir dir;
    const QString program = installHelper(dir, "App/app");
    const QByteArray p = program.toUtf8();
    const QByteArray mark = dir.file("ran").toUtf8();
    const QByteArray touch = "touch " + mark;
    // Three MiB has to fit under DesktopKeyFile::kMaxBytes, since this case expects an entry and a
    // file over the cap is skipped.
    const QByteArray hugeName(3 * 1024 * 1024, 'N');

    // Replacing each "aa" in 200000 letters by "a " leaves 100000 one-letter arguments. The
    // nul-byte case states its length of 50 bytes because a plain C string would end after
    // "Name=N". The ELF literal is split because the hex escape would otherwise take in the letter
    // E.
    const struct {
        const char* id;
        QByteArray content;
        std::optional<bool> listed;  // an application entry by that ID; nothing when either will do
    } cases[] = {
        {"huge-name", entry("Name=" + hugeName + "\nExec=" + p), true},
        {"huge-exec", entry("Name=Huge exec\nExec=" + QByteArray(1024 * 1024, 'e')), true},
        {"many-args", entry("Name=Many args\nExec=" + QByteArray(200000, 'a').replace("aa", "a ")), true},
        {"bad-utf8-name", entry("Name=\xff\xfe broken\nExec=" + p), false},
        {"bad-utf8-exec", entry("Name=Broken exec\nExec=/opt/\xc3\x28/app"), true},
        {"nul-byte", QByteArray::fromRawData("[Desktop Entry]\nType=Application\nName=N\0ul\nExec=x\n", 50), {}},
        {"sh-c", entry("Name=Shell\nExec=sh -c '" + touch + "'"), true},
        {"backquotes", entry("Name=Backquotes\nExec=`" + touch + "`"), true},
        {"substitution", entry("Name=Substitution\nExec=$(" + touch + ")\nTryExec=$(" + touch + ")"), true},
        {"separators", entry("Name=Separators\nExec=" + p + " ; " + touch + " && " + touch + " | " + touch), true},
        {"unbalanced", entry("Name=Unbalanced\nExec=\"" + touch + " '"), true},
        {"env-split", entry("Name=Split\nExec=env -S '" + touch + "'"), true},
        {"brackets", QByteArray(100000, '[') + "\n" + entry("Name=After"), false},
        {"binary",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                    16)
             .repeated(1000),
         false},
        {"long-line", entry("Name=Long\nX-Long=" + QByteArray(2 * 1024 * 1024, '\\')), true},
    };
    for (const auto& c : cases)
        dir.write(QStringLiteral("apps/%1.desktop").arg(c.id), c.content);
    auto app = ChildProcess::start(program, {"sleep"});

    DesktopWorkspace workspace(folderOptions(dir, {"apps"}));
    const auto apps = workspace.runningApplications();
    for (const auto& c : cases) {
        // A case without an expectation still counts: its file lay in the folder, and the listing
        // had to get past it.
        if (c.listed) {
            EXPECT_EQ(workspace.entries().find(c.id) != nullptr, *c.listed) << c.id;
        }
    }
    const DesktopEntry* huge = workspace.entries().find("huge-name");
    ASSERT_TRUE(huge);
    // The name comes through whole. Its letters are ASCII, so the count of bytes equals the count
    // of UTF-16 units.
    EXPECT_EQ(huge->name.size(), hugeName.size());
    // The one entry that names the running program: the first in ID order.
    const ListedApp* listed = findPID(apps, app.pid());
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->bundleID == "huge-name" || listed->bundleID == "separators") << listed->bundleID->toStdString();
    // The touch commands in the table would have created this file if one of them had been run.
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(mark)));
}

TEST(DesktopEntries, ExecWrappersAreSkipped)
{
    TempDir dir;
    const QString prog = installHelper(dir, "bin/prog");
    // Names that a wrapper's option values would be mistaken for.
    for (const char* decoy : {"NAME", "DIR", "A=1"})
        installHelper(dir, QStringLiteral("bin/%1").arg(decoy));
    const QString path = dir.file("bin");
    // In "env -u NAME prog" the option takes NAME as its value, so the program is prog although
    // bin/NAME exists. Assignments are skipped after "--" as well, and the single argument of -S
    // is split and read like the rest of an env command line. When no command is left, as in "env
    // -C DIR", the result is empty.
    const std::pair<const char*, QString> cases[] = {
        {"prog %U", prog},
        {"env A=1 prog", prog},
        {"env A=1 B=2 prog --flag", prog},
        {"/usr/bin/env A=1 prog", prog},
        {"env -u NAME prog", prog},
        {"env -uNAME prog", prog},
        {"env --unset NAME prog", prog},
        {"env --unset=NAME prog", prog},
        {"env -C DIR prog", prog},
        {"env -CDIR prog", prog},
        {"env --chdir DIR prog", prog},
        {"env --chdir=DIR prog", prog},
        {"env -i prog", prog},
        {"env -i A=1 prog", prog},
        {"env --ignore-environment prog", prog},
        {"env -- prog", prog},
        {"env -- A=1 prog", prog},
        {"env -iv -u NAME -C DIR -- A=1 B=2 prog %F", prog},
        {"env -S 'A=1 prog --flag' %U", prog},
        {"env --split-string='-u NAME prog'", prog},
        {"env", QString()},
        {"env A=1", QString()},
        {"env -u", QString()},
        {"env -C DIR", QString()},
        {"env --", QString()},
    };
    for (const auto& [exec, expected] : cases)
        EXPECT_EQ(execProgram(exec, path), expected) << exec;
}

TEST(DesktopEntries, EditsInPlaceAreNoticed)
{
    TempDir dir;
    const QString program = installHelper(dir, "App/app");
    const QString linked = installHelper(dir, "Linked/linked");
    auto app = ChildProcess::start(program, {"sleep"});
    auto linkedApp = ChildProcess::start(linked, {"sleep"});
    const QByteArray exec = "\nExec=" + program.toUtf8();
    const QByteArray linkedExec = "\nExec=" + linked.toUtf8();

    // "Original" has eight letters, like both names written in the loop below, so the first
    // rewrite keeps the file size too.
    dir.write("apps/org.example.App.desktop", entry("Name=Original" + exec));
    // An entry that links to a file kept elsewhere.
    dir.write("store/linked.desktop", entry("Name=Original" + linkedExec));
    ASSERT_TRUE(QFile::link(dir.file("store/linked.desktop"), dir.file("apps/org.example.Linked.desktop")));

    DesktopWorkspace workspace(folderOptions(dir, {"apps"}));
    // Each call takes a new listing from the same workspace, so an outdated name can only come
    // from what the workspace remembered. An empty string means that the process is not listed or
    // has no name.
    auto nameOf = [&](const ChildProcess& process) {
        const auto apps = workspace.runningApplications();
        const ListedApp* a = findPID(apps, process.pid());
        return a && a->name ? *a->name : QString();
    };
    EXPECT_EQ(nameOf(app), "Original");
    EXPECT_EQ(nameOf(linkedApp), "Original");
    // Rewritten in place, twice in a row: same file, same size, no change
    // to the folder.
    for (const char* name : {"Name one", "Name two"}) {
        dir.write("apps/org.example.App.desktop", entry("Name=" + QByteArray(name) + exec));
        // Only the target of the link is written, so the link and the entry folder themselves stay
        // as they were.
        dir.write("store/linked.desktop", entry("Name=" + QByteArray(name) + linkedExec));
        EXPECT_EQ(nameOf(app), QString(name));
        EXPECT_EQ(nameOf(linkedApp), QString(name));
    }
    // An entry in a subfolder, edited after more folders came.
    const QString vendor = installHelper(dir, "Vendor/vendor");
    auto vendorApp = ChildProcess::start(vendor, {"sleep"});
    const QByteArray vendorExec = "\nExec=" + vendor.toUtf8();
    dir.write("apps/vendor/tool.desktop", entry("Name=Vendor" + vendorExec));
    EXPECT_EQ(nameOf(vendorApp), "Vendor");
    // These entries enlarge the set of folders to look through, but their Exec matches no running
    // process.
    for (const char* folder : {"apps/a", "apps/b", "apps/c"})
        dir.write(QStringLiteral("%1/tool.desktop").arg(folder), entry("Name=Other\nExec=/nonexistent"));
    EXPECT_EQ(nameOf(vendorApp), "Vendor");
    dir.write("apps/vendor/tool.desktop", entry("Name=Vendor edited" + vendorExec));
    EXPECT_EQ(nameOf(vendorApp), "Vendor edited");

    // Made unreadable as an application, then restored.
    dir.write("apps/org.example.App.desktop", entry("Name=Name two\nNoDisplay=true\nHidden=true" + exec));
    // Exec still names the running program, but a Hidden entry counts as deleted, and the process
    // has no window to be listed by.
    EXPECT_EQ(nameOf(app), QString());
    dir.write("apps/org.example.App.desktop", entry("Name=Restored" + exec));
    EXPECT_EQ(nameOf(app), "Restored");
}
