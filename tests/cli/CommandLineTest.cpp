// The real program's command line where there is no display, no session bus
// and no running copy: the commands print and end without any of them.
#include "control/ControlTesting.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace tarnhalt::test;

namespace {

// The X11 platform with no display: a program that opened a QApplication
// would abort here instead of answering.
QProcessEnvironment withoutDisplay(const TempDir& dir)
{
    QProcessEnvironment env = programEnvironment(dir.path(), "unix:path=" + dir.file("no-bus"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

}  // namespace

TEST(CommandLine, AnswersWithoutADisplayABusOrTheLock)
{
    TempDir dir;
    const QProcessEnvironment env = withoutDisplay(dir);
    const struct {
        QStringList args;
        int status;
        QString out;  // a part of standard output
        QString err;  // a part of standard error
    } cases[] = {
        {{"--version"}, 0, "Tarnhalt 1.0.0", ""},
        // Qt's own options, as a session manager restarts a program: no mistake.
        {{"-session", "1234abcd", "--version"}, 0, "Tarnhalt 1.0.0", ""},
        {{"--help"}, 0, "--toggle <ID>", ""},
        {{"--list", "--json"}, 0, "{\"applications\":[", ""},
        {{"--bogus"}, 2, "", "Unknown option 'bogus'."},
        {{"--background", "--bogus"}, 2, "", "Unknown option 'bogus'."},
        {{"--list", "--bogus"}, 2, "", "Unknown option 'bogus'."},
        {{"--json"}, 2, "", "--json goes with --list."},
        {{"--freeze"}, 2, "", "Missing value after '--freeze'."},
        {{"--list", "--toggle", "x"}, 2, "", "Give only one of"},
        {{"--background", "--list"}, 2, "", "Give only one of"},
        {{"stray"}, 2, "", "Unexpected argument 'stray'."},
        {{"--freeze", "org.example.Editor"}, 3, "", "Tarnhalt is not running."},
        {{"--resume", "42"}, 3, "", "Tarnhalt is not running."},
        {{"--resume-all"}, 3, "", "Tarnhalt is not running."},
        {{"--toggle", "org.example.Editor"}, 3, "", "Tarnhalt is not running."},
    };
    for (const auto& c : cases) {
        const std::string name = c.args.join(u' ').toStdString();
        const CommandResult r = runTarnhalt(c.args, env);
        EXPECT_EQ(r.status, c.status) << name << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.out)) << name << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << name << "\n" << r.err.toStdString();
        if (c.status == 2) {
            EXPECT_TRUE(r.out.isEmpty()) << name;
        }
    }
    // Neither the lock, the records nor the settings were touched: the data
    // and configuration folders are as the test made them.
    EXPECT_TRUE(QDir(env.value("XDG_DATA_HOME")).isEmpty());
    EXPECT_TRUE(QDir(env.value("XDG_CONFIG_HOME")).isEmpty());
}

// Without a session bus address the command looks for the user's bus where
// libdbus does, and starts none of its own when there is none.
TEST(CommandLine, FindsNoRunningCopyWithoutASessionBus)
{
    TempDir dir;
    QProcessEnvironment env = withoutDisplay(dir);
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    const CommandResult r = runTarnhalt({"--resume-all"}, env);
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_EQ(r.err, "Tarnhalt is not running.");
}
