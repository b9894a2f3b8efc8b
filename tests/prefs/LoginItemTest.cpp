/*
 * Exercises launch at login on two levels: a service that reads and writes a real desktop entry in
 * a temporary folder, and a controller that owns a service and turns its status into a switch
 * state, a change signal and sentences. Some tests work the switch and then look at the file;
 * others put something at the entry's path and ask the service what it makes of it. Where the
 * reported number itself matters, a fake service supplies it and the disk is not involved. Entries
 * meant to be well formed are also checked with an external validator when it is installed.
 */
#include "platform/linux/DesktopExec.h"
#include "platform/linux/XdgAutostartService.h"
#include "prefs/LoginItemController.h"
#include "support/FakeServices.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace tarnhalt;
using tarnhalt::test::TempDir;
using Status = LoginItemService::Status;

namespace {

// The shared start of every failure message checked here, 38 characters with its final space. The
// reason after it comes from the system, so tests compare this prefix and a minimum length instead
// of the full text.
constexpr const char* kCannotChange = "Launch at login could not be changed. ";

// Runs Debian's desktop-file-validate on an entry, when it is installed.
void expectValidEntry(const QString& path)
{
    // Static, so the search path is looked through once per test run.
    static const QString tool = QStandardPaths::findExecutable("desktop-file-validate");
    if (tool.isEmpty()) {
        static bool told = false;
        // std::exchange returns the old value, so the note is printed on the first call and not
        // again.
        if (!std::exchange(told, true))
            std::printf("desktop-file-validate is not installed: autostart entries are not validated\n");
        return;
    }
    QProcess validate;
    // Both output streams end up in the one readAll below, so a failure message shows all the tool
    // had to say.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(tool, {path});
    // False on a timeout and also when the tool could not be started. ASSERT leaves this helper
    // only; the calling test goes on.
    ASSERT_TRUE(validate.waitForFinished(20000));
    const QString output = QString::fromUtf8(validate.readAll());
    EXPECT_EQ(validate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(validate.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough: a report that merely mentions a warning fails the entry as
    // well.
    EXPECT_FALSE(output.contains("error") || output.contains("warning")) << output.toStdString();
}

// A file that cannot be opened fails the test but still returns an empty array, because ASSERT
// cannot be used in a function that returns a value.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// A temporary folder with a small program file and the place for its autostart entry. The
// config/autostart folder is not created here, so the first registration has to make it.
struct Autostart {
    TempDir dir;
    QString executable;

    explicit Autostart(const QString& name = "bin/tarnhalt") { executable = dir.write(name, "#!/bin/sh\n"); }
    // Each call builds a new service over the same folder, id and program. Two of them share
    // nothing but the file on disk, so one sees what the other wrote.
    std::unique_ptr<XdgAutostartService> service() const
    {
        return std::make_unique<XdgAutostartService>(dir.file("config/autostart"), "org.tarnhalt.Tarnhalt", executable);
    }
    // Has to follow the folder and id given in service(), since the service builds this path
    // itself.
    QString entry() const { return dir.file("config/autostart/org.tarnhalt.Tarnhalt.desktop"); }
    // Puts an entry in place without the service. It is validated too, so a case that reads back
    // as not registered is still a well-formed entry.
    void writeEntry(const QByteArray& text) const
    {
        dir.write("config/autostart/org.tarnhalt.Tarnhalt.desktop", text);
        expectValidEntry(entry());
    }
};

}  // namespace

TEST(LoginItem, RegisterWritesAnEntryThatReadsBackEnabled)
{
    Autostart a;
    LoginItemController login(a.service());
    EXPECT_EQ(login.status(), Status::notRegistered);
    EXPECT_FALSE(login.isEnabled());
    // Attached before the switch is turned, so the count of 1 below covers the whole change from
    // not registered to enabled.
    QSignalSpy spy(&login, &LoginItemController::statusChanged);
    login.setEnabled(true);
    EXPECT_EQ(login.status(), Status::enabled);
    EXPECT_TRUE(login.isEnabled());
    EXPECT_FALSE(login.error());
    EXPECT_EQ(spy.count(), 1);

    const QByteArray text = readAll(a.entry());
    EXPECT_TRUE(text.contains("Type=Application"));
    EXPECT_TRUE(text.contains("X-GNOME-Autostart-enabled=true"));
    // The newline in the pattern shows that --background is the last argument on the line.
    EXPECT_TRUE(text.contains("Exec=\"" + a.executable.toUtf8() + "\" --background\n")) << text.toStdString();
    expectValidEntry(a.entry());

    login.setEnabled(false);
    EXPECT_EQ(login.status(), Status::notRegistered);
    // Switching off deletes the entry; it does not leave a disabled one behind.
    EXPECT_FALSE(QFileInfo::exists(a.entry()));
    login.setEnabled(false);  // nothing to remove is not a failure
    EXPECT_FALSE(login.error());
}

// Changes one detail at a time in an entry the service wrote itself. It counts as enabled only if
// it is neither hidden nor switched off and its command is this program with --background as the
// sole argument.
TEST(LoginItem, DisabledOrForeignEntriesAndAMissingProgram)
{
    Autostart a;
    auto service = a.service();
    // registerItem returns the error, so false means success.
    ASSERT_FALSE(service->registerItem());
    const QByteArray ours = readAll(a.entry());
    auto rewritten = [&](const QByteArray& from, const QByteArray& to) {
        // A replacement that finds nothing would leave the entry as it was, and the case would
        // then test the wrong text without notice.
        EXPECT_TRUE(ours.contains(from)) << from.toStdString();
        return QByteArray(ours).replace(from, to);
    };
    // Carries the quotes around the path, so adding " --background" gives the whole command line
    // as written.
    const QByteArray exec = "Exec=" + quotedExec(a.executable).toUtf8();
    struct Case {
        const char* what;
        QByteArray text;
        Status expected;
    };
    // Replacing the enabled line with "Hidden=false" also shows that an entry without that key
    // still counts as enabled. In "another program" the closing quote limits the match to the end
    // of the path, turning bin/tarnhalt into bin/other.
    const Case cases[] = {
        {"as written", ours, Status::enabled},
        {"switched off", rewritten("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"),
         Status::notRegistered},
        {"hidden", rewritten("X-GNOME-Autostart-enabled=true", "Hidden=true"), Status::notRegistered},
        {"not hidden", rewritten("X-GNOME-Autostart-enabled=true", "Hidden=false"), Status::enabled},
        {"quoted differently", rewritten(exec + " --background", "Exec=" + a.executable.toUtf8() + " --background"),
         Status::enabled},
        {"another program", rewritten("tarnhalt\"", "other\""), Status::notRegistered},
        {"without --background", rewritten(exec + " --background", exec), Status::notRegistered},
        {"other arguments", rewritten(" --background", " --background --list"), Status::notRegistered},
        {"another argument", rewritten(" --background", " --list"), Status::notRegistered},
    };
    for (const Case& c : cases) {
        a.writeEntry(c.text);
        // The same service object answers for every case, so the status has to come from the file
        // each time and cannot be remembered.
        EXPECT_EQ(service->status(), c.expected) << c.what;
    }

    QFile::remove(a.executable);  // moved or deleted since launch
    // The entry of the last case is still there and would read as not registered, but the missing
    // program file takes precedence.
    EXPECT_EQ(service->status(), Status::notFound);
    EXPECT_EQ(LoginItemController::statusSentence(Status::notFound),
              "Tarnhalt could not find its own program file. Keep it in a stable folder, such as /usr/bin or "
              "~/.local/bin.");
    EXPECT_EQ(LoginItemController::statusSentence(Status{7}), "Launch at login is unavailable.");
}

// Whatever the service reports: only enabled and waiting for approval show
// the switch on, and a value it does not know reads as unavailable.
TEST(LoginItem, EveryStatusHasItsSentenceAndSwitchState)
{
    struct Case {
        // A plain int, so that numbers without a meaning of their own, such as 4 and -1, can be
        // reported too.
        int reported;
        bool isEnabled;
        const char* sentence;
    };
    const Case cases[] = {
        {0, false, "Tarnhalt opens only when you start it."},
        {1, true, "Tarnhalt will open when you log in."},
        {2, false, "Launch at login is unavailable."},
        {3, false,
         "Tarnhalt could not find its own program file. Keep it in a stable folder, such as /usr/bin or ~/.local/bin."},
        {4, false, "Launch at login is unavailable."},
        {-1, false, "Launch at login is unavailable."},
    };
    for (const Case& c : cases) {
        auto service = std::make_unique<test::FakeLoginService>();
        // Set before the move, which leaves this pointer empty.
        service->current = c.reported;
        LoginItemController login(std::move(service));
        EXPECT_EQ(static_cast<int>(login.status()), c.reported);
        // Reads through Qt's property system, where the value must survive the trip through a
        // QVariant even if it is an unknown number.
        EXPECT_EQ(login.property("status").value<Status>(), login.status()) << c.reported;
        EXPECT_EQ(login.isEnabled(), c.isEnabled) << c.reported;
        EXPECT_EQ(LoginItemController::statusSentence(login.status()), QString::fromUtf8(c.sentence)) << c.reported;
    }
}

TEST(LoginItem, RefreshNotifiesOnlyAChange)
{
    auto owned = std::make_unique<test::FakeLoginService>();
    // The object stays where it is when its unique_ptr moves, so this reference can still change
    // the status once the controller owns it.
    test::FakeLoginService& service = *owned;
    LoginItemController login(std::move(owned));
    QSignalSpy spy(&login, &LoginItemController::statusChanged);
    login.refreshStatus();
    EXPECT_EQ(spy.count(), 0);
    service.current = 1;  // registered outside the program
    login.refreshStatus();
    login.refreshStatus();
    // Three refreshes but one signal: the first and the last found the status unchanged.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(login.status(), Status::enabled);
}

// A program file that cannot be found, or whose path an entry cannot hold,
// is status 3: registering fails with a reason and writes nothing.
TEST(LoginItem, UnusableProgramPathIsNotFoundAndWritesNoEntry)
{
    auto program = [](const QString& name) {
        // Captures the name by copy, as the outer parameter is gone by the time the case runs. The
        // file is really created, so these cases are refused for their path and not for a missing
        // file.
        return [name](const TempDir& dir) { return dir.write(name, "#!/bin/sh\n"); };
    };
    struct Case {
        const char* what;
        std::function<QString(const TempDir&)> executable;
    };
    // The relative path leads to an existing file, so being relative is what rules it out. In the
    // control character names, the x after \x01 and \x7f is no hex digit and so ends the escape.
    const Case cases[] = {
        {"empty path", [](const TempDir&) { return QString(); }},
        {"no such file", [](const TempDir& dir) { return dir.file("bin/tarnhalt"); }},
        {"a folder", [](const TempDir& dir) { return dir.path(); }},
        {"relative path", [&](const TempDir& dir) { return QDir::current().relativeFilePath(program("t")(dir)); }},
        {"line break", program("bin\nx/tarnhalt")},
        {"tab", program("bin\tx/tarnhalt")},
        {"control character", program("bin\x01x/tarnhalt")},
        {"delete character", program("bin\x7fx/tarnhalt")},
        {"C1 control character", program(QStringLiteral("bin\u0085x/tarnhalt"))},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no entry from an earlier one can be mistaken for a write.
        TempDir dir;
        const QString executable = c.executable(dir);
        const QString folder = dir.file("config/autostart");
        LoginItemController login(std::make_unique<XdgAutostartService>(folder, "org.tarnhalt.Tarnhalt", executable));
        EXPECT_EQ(login.status(), Status::notFound) << c.what;
        EXPECT_FALSE(login.isEnabled()) << c.what;
        login.setEnabled(true);
        const QString error = login.errorText();
        EXPECT_TRUE(error.startsWith(kCannotChange)) << c.what;
        // Asks for at least 11 characters of reason after the prefix.
        EXPECT_GT(error.size(), qsizetype(std::strlen(kCannotChange)) + 10) << c.what;
        EXPECT_EQ(login.status(), Status::notFound) << c.what;
        EXPECT_FALSE(QFileInfo::exists(folder + "/org.tarnhalt.Tarnhalt.desktop")) << c.what;
    }
}

// Whatever sits at the entry's path, reading it back never blocks.
TEST(LoginItem, StatusCheckNeverBlocksOnTheEntry)
{
    Autostart a;
    auto service = a.service();
    ASSERT_FALSE(service->registerItem());
    ASSERT_TRUE(QFile::remove(a.entry()));
    const QByteArray entry = QFile::encodeName(a.entry());
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open in status() would hang the test.
    ASSERT_EQ(::mkfifo(entry.constData(), 0600), 0);
    EXPECT_EQ(service->status(), Status::notRegistered);
    // Turning it on replaces the FIFO with a real entry.
    LoginItemController login(a.service());
    login.setEnabled(true);
    EXPECT_FALSE(login.error());
    EXPECT_EQ(login.status(), Status::enabled);
    expectValidEntry(a.entry());

    ASSERT_TRUE(QFile::remove(a.entry()));
    ASSERT_TRUE(QDir().mkpath(a.entry()));  // a folder in its place
    EXPECT_EQ(service->status(), Status::notRegistered);
}

TEST(LoginItem, QuotesAwkwardPaths)
{
    // A file really named like the kernel's mark for a deleted executable
    // is a program file like any other.
    for (const QString name :
         {"my apps/tar nhalt", "q\"u`o$t\\e/100%/tarnhalt", "Ünïcode/tarnhalt", "bin/tarnhalt (deleted)"}) {
        // The name contains folders as well, so the awkward characters appear in folder names and
        // not just in the last part.
        Autostart a(name);
        auto service = a.service();
        ASSERT_FALSE(service->registerItem()) << name.toStdString();
        EXPECT_EQ(service->status(), Status::enabled) << name.toStdString();
        expectValidEntry(a.entry());
    }
    EXPECT_EQ(quotedExec("/a b/c\"d`e$f\\g%h"), "\"/a b/c\\\"d\\`e\\$f\\\\g%%h\"");
    // Reading undoes both steps and gives one argument, despite the space in the path.
    EXPECT_EQ(execArguments(quotedExec("/a b/c\"d`e$f\\g%h")), QStringList{"/a b/c\"d`e$f\\g%h"});
}

TEST(LoginItem, FailedChangeShowsTheSystemsReason)
{
    Autostart a;
    // A file occupies the folder's name, so the folder cannot be created and registering has to
    // fail.
    a.dir.write("config/autostart", "a file, not a folder");
    LoginItemController login(a.service());
    login.setEnabled(true);
    ASSERT_TRUE(login.error());
    EXPECT_TRUE(login.error()->startsWith(kCannotChange)) << login.error()->toStdString();
    // With a prefix of 38 characters, this needs at least three more as the reason.
    EXPECT_GT(login.error()->size(), 40);
    EXPECT_EQ(login.status(), Status::notRegistered);

    QFile::remove(a.dir.file("config/autostart"));
    login.setEnabled(true);
    // The same controller recovers once the obstacle is gone, and the success clears the earlier
    // error.
    EXPECT_FALSE(login.error());
    EXPECT_EQ(login.status(), Status::enabled);

    // A read-only folder: the entry can be neither removed nor written.
    const QByteArray folder = QFile::encodeName(a.dir.file("config/autostart"));
    ::chmod(folder.constData(), 0555);
    // Root may write whatever the permission bits say, so the failures below could not be
    // provoked.
    if (::access(folder.constData(), W_OK) == 0)
        GTEST_SKIP() << "this user may write into read-only folders";
    login.setEnabled(false);
    ASSERT_TRUE(login.error());
    EXPECT_TRUE(login.error()->startsWith(kCannotChange));
    // The entry could not be removed, so the switch must keep showing what is still on disk.
    EXPECT_EQ(login.status(), Status::enabled);
    QFile::remove(a.entry());
    ::chmod(folder.constData(), 0755);
    QFile::remove(a.entry());
    XdgAutostartService readOnly(a.dir.file("config/autostart"), "org.tarnhalt.Tarnhalt", a.executable);
    ::chmod(folder.constData(), 0555);
    // True means an error came back: no entry exists and none can be created. Write permission is
    // restored afterwards so that the folder's contents can be deleted.
    EXPECT_TRUE(readOnly.registerItem());
    ::chmod(folder.constData(), 0755);
}
