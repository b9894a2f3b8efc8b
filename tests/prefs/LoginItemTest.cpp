#include "platform/linux/DesktopEntries.h"
#include "platform/linux/XdgAutostartService.h"
#include "prefs/LoginItemController.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using tarnhalt::test::TempDir;

namespace {

struct Autostart {
    TempDir dir;
    QString executable;

    explicit Autostart(const QString& name = "bin/tarnhalt") { executable = dir.write(name, "#!/bin/sh\n"); }
    std::unique_ptr<XdgAutostartService> service() const
    {
        return std::make_unique<XdgAutostartService>(dir.file("config/autostart"), "org.tarnhalt.Tarnhalt", executable);
    }
    QString entry() const { return dir.file("config/autostart/org.tarnhalt.Tarnhalt.desktop"); }
};

}  // namespace

TEST(LoginItem, RegisterWritesAnEntryThatReadsBackEnabled)
{
    Autostart a;
    LoginItemController login(a.service());
    EXPECT_EQ(login.status(), 0);
    EXPECT_FALSE(login.isEnabled());
    QSignalSpy spy(&login, &LoginItemController::statusChanged);
    login.setEnabled(true);
    EXPECT_EQ(login.status(), 1);
    EXPECT_TRUE(login.isEnabled());
    EXPECT_FALSE(login.error());
    EXPECT_EQ(spy.count(), 1);

    QFile f(a.entry());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("Type=Application"));
    EXPECT_TRUE(text.contains("X-GNOME-Autostart-enabled=true"));
    EXPECT_TRUE(text.contains("Exec=\"" + a.executable.toUtf8() + "\""));

    login.setEnabled(false);
    EXPECT_EQ(login.status(), 0);
    EXPECT_FALSE(QFileInfo::exists(a.entry()));
    login.setEnabled(false);  // nothing to remove is not a failure
    EXPECT_FALSE(login.error());
}

TEST(LoginItem, DisabledOrForeignEntriesAndAMissingProgram)
{
    Autostart a;
    auto service = a.service();
    ASSERT_FALSE(service->registerItem());
    auto rewrite = [&](const QByteArray& from, const QByteArray& to) {
        QFile f(a.entry());
        f.open(QIODevice::ReadOnly);
        QByteArray text = f.readAll();
        f.close();
        a.dir.write("config/autostart/org.tarnhalt.Tarnhalt.desktop", text.replace(from, to));
    };
    EXPECT_EQ(service->status(), 1);
    rewrite("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false");
    EXPECT_EQ(service->status(), 0);
    rewrite("X-GNOME-Autostart-enabled=false", "Hidden=true");
    EXPECT_EQ(service->status(), 0);
    rewrite("Hidden=true", "Hidden=false");
    EXPECT_EQ(service->status(), 1);
    rewrite("tarnhalt\"", "other\"");  // names another program
    EXPECT_EQ(service->status(), 0);

    QFile::remove(a.executable);  // moved or deleted since launch
    EXPECT_EQ(service->status(), 3);
    EXPECT_EQ(LoginItemController::statusSentence(3),
              "macOS could not find Tarnhalt. Keep it in a stable folder, such as Applications.");
    EXPECT_EQ(LoginItemController::statusSentence(7), "Launch at login is unavailable.");
}

TEST(LoginItem, QuotesAwkwardPaths)
{
    for (const QString name : {"my apps/tar nhalt", "q\"u`o$t\\e/100%/tarnhalt", "Ünïcode/tarnhalt"}) {
        Autostart a(name);
        auto service = a.service();
        ASSERT_FALSE(service->registerItem()) << name.toStdString();
        EXPECT_EQ(service->status(), 1) << name.toStdString();
    }
    EXPECT_EQ(quotedExec("/a b/c\"d`e$f\\g%h"), "\"/a b/c\\\"d\\`e\\$f\\\\g%%h\"");
    EXPECT_EQ(execArguments(quotedExec("/a b/c\"d`e$f\\g%h")), QStringList{"/a b/c\"d`e$f\\g%h"});
}

TEST(LoginItem, FailedChangeShowsTheSystemsReason)
{
    Autostart a;
    a.dir.write("config/autostart", "a file, not a folder");
    LoginItemController login(a.service());
    login.setEnabled(true);
    ASSERT_TRUE(login.error());
    EXPECT_TRUE(login.error()->startsWith("Launch at login could not be changed. ")) << login.error()->toStdString();
    EXPECT_GT(login.error()->size(), 40);
    EXPECT_EQ(login.status(), 0);

    QFile::remove(a.dir.file("config/autostart"));
    login.setEnabled(true);
    EXPECT_FALSE(login.error());
    EXPECT_EQ(login.status(), 1);

    // A read-only folder: the entry can be neither removed nor written.
    const QByteArray folder = QFile::encodeName(a.dir.file("config/autostart"));
    ::chmod(folder.constData(), 0555);
    if (::access(folder.constData(), W_OK) == 0)
        GTEST_SKIP() << "this user may write into read-only folders";
    login.setEnabled(false);
    ASSERT_TRUE(login.error());
    EXPECT_TRUE(login.error()->startsWith("Launch at login could not be changed. "));
    EXPECT_EQ(login.status(), 1);
    QFile::remove(a.entry());
    ::chmod(folder.constData(), 0755);
    QFile::remove(a.entry());
    XdgAutostartService readOnly(a.dir.file("config/autostart"), "org.tarnhalt.Tarnhalt", a.executable);
    ::chmod(folder.constData(), 0555);
    EXPECT_TRUE(readOnly.registerItem());
    ::chmod(folder.constData(), 0755);
}
