#include "platform/linux/DesktopEntries.h"
#include "platform/WorkspaceTesting.h"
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
    const QString big = installHelper(dir, "Big/big");
    auto app = ChildProcess::start(program, {"sleep"});
    auto bigApp = ChildProcess::start(big, {"sleep"});

    dir.write("apps/a-good.desktop", entry("Name=Good\nExec=" + program.toUtf8()));
    // Opening a FIFO for reading blocks until a writer comes; none will.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("apps/fifo.desktop")).constData(), 0600), 0);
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
    const QByteArray hugeName(3 * 1024 * 1024, 'N');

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
        if (c.listed) {
            EXPECT_EQ(workspace.entries().find(c.id) != nullptr, *c.listed) << c.id;
        }
    }
    const DesktopEntry* huge = workspace.entries().find("huge-name");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->name.size(), hugeName.size());
    // The one entry that names the running program: the first in ID order.
    const ListedApp* listed = findPID(apps, app.pid());
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->bundleID == "huge-name" || listed->bundleID == "separators") << listed->bundleID->toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(mark)));
}
