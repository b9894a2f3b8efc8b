/*
 * Runs the real program with --list and checks the table, the JSON document and the exit status.
 * Helper processes with desktop entries of their own play the applications. Where a test reads
 * both forms, listJson parses the document and applicationWithPID picks one entry from it, while
 * the table's row is found by filtering its lines. The ledger and settings tests first write their
 * files into the folders that the session's environment names, then look at what the command
 * reports.
 */
#include "control/ControlTesting.h"
#include "support/Bundle.h"
#include "support/QtPrinters.h"

#include "control/ControlInterface.h"
#include "freeze/Ledger.h"
#include "platform/linux/LinuxPlatform.h"
#include "policy/FreezePolicy.h"
#include "prefs/AppSettings.h"
#include "process/ProcessReaders.h"

#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(ListCommand, PrintsTheApplicationsAndTheMachinesMemory)
{
    QProcess tarnhalt;
    tarnhalt.start(QStringLiteral(TARNHALT_PROGRAM), {"--list"});
    ASSERT_TRUE(tarnhalt.waitForStarted(10000));
    // The pid must be read before waitForFinished(): QProcess gives 0 once the process has ended.
    const QString pid = QString::number(tarnhalt.processId());
    ASSERT_TRUE(tarnhalt.waitForFinished(20000));
    EXPECT_EQ(tarnhalt.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(tarnhalt.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The heading and the memory line are printed even if no application is listed, so two lines
    // are the least to expect.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith("NAME")) << lines.first().toStdString();
    // The spaces around the pid keep a longer number from matching: " 42 " is not found in " 1420
    // ".
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(" " + pid + " ")) << "the command lists itself: " << line.toStdString();
    EXPECT_TRUE(lines.last().startsWith("Memory: ")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(" in use, pressure "));
}

namespace {

// Runs --list --json in the given environment and returns the parsed document. Its checks are
// EXPECTs, so a failure is recorded and the caller goes on, with an empty object if the output was
// no JSON object. When pid is given, it receives the command's own process ID, read while the
// command is still known to QProcess.
QJsonObject listJson(const QProcessEnvironment& env, qint64* pid = nullptr)
{
    QProcess tarnhalt;
    tarnhalt.setProcessEnvironment(env);
    tarnhalt.start(QStringLiteral(TARNHALT_PROGRAM), {"--list", "--json"});
    EXPECT_TRUE(tarnhalt.waitForStarted(10000));
    if (pid)
        *pid = tarnhalt.processId();
    EXPECT_TRUE(tarnhalt.waitForFinished(20000));
    EXPECT_EQ(tarnhalt.exitCode(), 0);
    const QByteArray text = tarnhalt.readAllStandardOutput();
    // fromJson would accept a document spread over several lines too, so the raw bytes are
    // counted.
    EXPECT_EQ(text.count('\n'), 1) << "one line: " << text.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return doc.object();
}

// Gives an empty object when no entry has the pid. Tests use that to show that a process is not
// listed, and a field read from it becomes an empty string, which fails a comparison with any real
// answer.
QJsonObject applicationWithPID(const QJsonObject& document, qint64 pid)
{
    for (const QJsonValue& app : document.value("applications").toArray())
        if (app.toObject().value("pid").toInteger() == pid)
            return app.toObject();
    return {};
}

// What the running copy's List() says of the application with `pid`.
QString listedPausing(RealSession& session, qint64 pid)
{
    // This asks the running copy over the bus instead of starting the command. The reply's first
    // argument is the document as a string, with the same "applications" array, so
    // applicationWithPID serves both. A reply without such a document ends as an empty string.
    QDBusMessage m = QDBusMessage::createMethodCall(kServiceName, kObjectPath, kControlInterface, "List");
    const QDBusMessage reply = session.bus().connect("lister").call(m, QDBus::Block, 20000);
    const QJsonObject doc = QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
    return applicationWithPID(doc, pid).value("pausing").toString();
}

}  // namespace

TEST(ListCommand, JsonIsOneDocumentWithTheTablesFields)
{
    // One application of the user's, so that the list is not empty.
    TempDir dir;
    const QString program = installHelper(dir, "Listed/listed");
    // The entry's Exec names the helper's own path. That is what links the process to
    // org.example.Listed, the bundle ID expected at the end of the test.
    dir.write("applications/org.example.Listed.desktop",
              "[Desktop Entry]\nType=Application\nName=Listed\nExec=" + program.toUtf8() + " sleep\n");
    auto listed = ChildProcess::start(program, {"sleep"});
    // The helper says "ready" when it is running, so the command cannot take its list too early.
    ASSERT_EQ(listed.firstLine(), "ready");
    // Only the data folder is changed, so applications of whoever runs the test may be listed as
    // well. The checks in the loop must therefore hold for any application, and the exact ones go
    // by pid.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir.path());

    qint64 pid = 0;
    const QJsonObject doc = listJson(env, &pid);
    // QJsonObject returns its keys sorted, so the expected names stand in alphabetical order, here
    // and for each application below. The whole list is compared: a field added to the document
    // fails the test as much as a missing one.
    EXPECT_EQ(doc.keys(), QStringList({"applications", "memory"}));

    const QJsonObject memory = doc.value("memory").toObject();
    EXPECT_GT(memory.value("totalBytes").toInteger(), 0);
    EXPECT_LE(memory.value("usedBytes").toInteger(), memory.value("totalBytes").toInteger());
    EXPECT_TRUE(QStringList({"normal", "warning", "urgent", "critical"}).contains(memory.value("pressure").toString()));

    const QJsonArray apps = doc.value("applications").toArray();
    ASSERT_FALSE(apps.isEmpty());
    for (const QJsonValue& value : apps) {
        const QJsonObject app = value.toObject();
        EXPECT_EQ(app.keys(),
                  QStringList({"bundleID", "cpuPercent", "memoryBytes", "name", "pausing", "pid", "processes"}));
        EXPECT_TRUE(app.value("name").isString());
        // A field without a value is written as null and not left out, or the comparison of the
        // keys above would fail.
        EXPECT_TRUE(app.value("bundleID").isString() || app.value("bundleID").isNull());
        EXPECT_GT(app.value("pid").toInteger(), 1);
        EXPECT_TRUE(app.value("cpuPercent").isDouble() || app.value("cpuPercent").isNull());
        EXPECT_TRUE(app.value("memoryBytes").isDouble() || app.value("memoryBytes").isNull());
    }
    // The command is no application of the user's, as in the table.
    EXPECT_TRUE(applicationWithPID(doc, pid).isEmpty());
    EXPECT_EQ(applicationWithPID(doc, listed.pid()).value("bundleID").toString(), "org.example.Listed");
}

// A name with an escape sequence and a line break: the table shows it in
// one row with both replaced, the JSON document keeps it as it is.
TEST(ListCommand, ControlCharactersNeverReachTheTerminal)
{
    TempDir dir;
    const QString program = installHelper(dir, "Listed/listed");
    // The line break in the name is written as a backslash and an n, because a real one would end
    // the Name line. Reading the entry turns the pair into the line break that raw contains. The
    // escape and bell characters are in the file as they are.
    dir.write("applications/org.example.Listed.desktop",
              "[Desktop Entry]\nType=Application\nName=Evil\x1b]0;owned\x07\\nName\nExec=" + program.toUtf8() +
                  " sleep\n");
    auto listed = ChildProcess::start(program, {"sleep"});
    ASSERT_EQ(listed.firstLine(), "ready");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir.path());
    const QString raw = QStringLiteral("Evil\x1b]0;owned\x07\nName");
    EXPECT_EQ(applicationWithPID(listJson(env), listed.pid()).value("name").toString(), raw);

    QProcess tarnhalt;
    tarnhalt.setProcessEnvironment(env);
    tarnhalt.start(QStringLiteral(TARNHALT_PROGRAM), {"--list"});
    ASSERT_TRUE(tarnhalt.waitForFinished(20000));
    const QString table = QString::fromUtf8(tarnhalt.readAllStandardOutput());
    // If the line break reached the table, the name would be split over two lines, and the line
    // with the pid would no longer start with "Evil". One matching row with the right start rules
    // that out.
    const QStringList rows = table.split(u'\n').filter(QString::number(listed.pid()));
    ASSERT_EQ(rows.size(), 1) << table.toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Evil\uFFFD]0;owned\uFFFD\uFFFDName "))) << rows[0].toStdString();
    EXPECT_FALSE(table.contains(u'\x1b'));
    EXPECT_FALSE(table.contains(u'\x07'));
}

// What the command line prints around a running copy and an application
// with a long name, both named by their desktop entries.
TEST(ListCommand, CommandLineCases)
{
    RealSession session(QStringLiteral(TARNHALT_TEST_BUS_CONFIG));
    if (!session.bus().isUp())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // The name has 46 characters. The table is expected to show the first 26, "A program whose
    // name is lo", and an ellipsis, while the document keeps all of it.
    const QString longName = "A program whose name is longer than its column";
    // The helper is copied to a path of its own for the desktop entry's Exec to name.
    const QString program = session.dir().file("apps/Long/long");
    QDir().mkpath(QFileInfo(program).path());
    ASSERT_TRUE(QFile::copy(helperPath(), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    session.dir().write("xdg_data_home/applications/org.example.Long.desktop",
                        "[Desktop Entry]\nType=Application\nName=" + longName.toUtf8() + "\nExec=" + program.toUtf8() +
                            " sleep\n");
    // As the package installs it: the running copy and the command alike run its program.
    session.dir().write("xdg_data_home/applications/org.tarnhalt.Tarnhalt.desktop",
                        "[Desktop Entry]\nType=Application\nName=Tarnhalt\nExec=" TARNHALT_PROGRAM "\n");
    auto app = ChildProcess::start(program, {"sleep"});
    ASSERT_EQ(app.firstLine(), "ready");
    ASSERT_TRUE(session.start());
    // The patterns in the table below contain this pid, so the cases can only be built after
    // start().
    const QString copy = QString::number(session.programPID());

    // An empty out requires that nothing is printed on standard output. A count of 0 beside a
    // pattern means that it must not appear.
    const struct {
        const char* name;
        QStringList args;
        int status;
        // Each pattern matches the output this many times.
        std::vector<std::pair<QString, int>> out;
        // Only the beginning is compared, so a case may give just the first words of a message.
        // Left empty, standard error is not checked.
        QString err;
    } cases[] = {
        // Other copies may run beside this one (the same user's, in other
        // sessions), so the command's own pid is what must be missing.
        {"own process in the table",
         {"--list"},
         0,
         {{"^Tarnhalt +org\\.tarnhalt\\.Tarnhalt +" + copy + " .* Tarnhalt does not pause itself\\.$", 1},
          {"^Tarnhalt +org\\.tarnhalt\\.Tarnhalt +%PID ", 0}},
         ""},
        {"own process in the document",
         {"--list", "--json"},
         0,
         {{"\"bundleID\":\"org\\.tarnhalt\\.Tarnhalt\"[^}]*\"pid\":" + copy + ",", 1}, {"\"pid\":%PID,", 0}},
         ""},
        {"long name in the table",
         {"--list"},
         0,
         {{"^" + QRegularExpression::escape(longName.left(26)) + "\u2026 org\\.example\\.Long ", 1}},
         ""},
        {"long name in the document",
         {"--list", "--json"},
         0,
         {{"\"name\":\"" + QRegularExpression::escape(longName) + "\"", 1}},
         ""},
        {"empty ID",
         {"--freeze", ""},
         2,
         {},
         "tarnhalt: The ID after --freeze is empty: give a bundle ID or a pid, as tarnhalt --list shows them.\n"
         "Try 'tarnhalt --help' for the options."},
        {"blank ID", {"--toggle", " "}, 2, {}, "tarnhalt: The ID after --toggle is empty"},
        {"unknown ID",
         {"--freeze", "org.example.Missing"},
         1,
         {},
         "Tarnhalt lists no application with the bundle ID or pid org.example.Missing. To see the IDs, run "
         "tarnhalt --list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = session.run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        for (const auto& [patternOf, times] : c.out) {
            // The command's own pid is known only after the run, so %PID is filled in here. The
            // running copy's pid is already in the pattern: the copy must be listed once, the
            // command not at all.
            const QString pattern = QString(patternOf).replace("%PID", QString::number(r.pid));
            int matches = 0;
            // With MultilineOption, ^ and $ match at every line of the output, so that one pattern
            // can describe a whole row of the table.
            for (const QRegularExpressionMatch& m :
                 QRegularExpression(pattern, QRegularExpression::MultilineOption).globalMatch(r.out))
                matches += m.hasMatch() ? 1 : 0;
            EXPECT_EQ(matches, times) << pattern.toStdString() << "\n" << r.out.toStdString();
        }
        if (c.out.empty()) {
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
        if (!c.err.isEmpty()) {
            EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
        }
    }
}

// The records belong to the running copy: the command reads them to tell
// a frozen application, and leaves the file as it was.
TEST(ListCommand, ShowsWhatTheLedgerHoldsAsFrozenWhileItIsStopped)
{
    RealSession session(QStringLiteral(TARNHALT_TEST_BUS_CONFIG));
    const std::vector<pid_t> pids = session.startEditor();
    // The first pid is recorded as the main process and the other two as its helpers.
    ASSERT_EQ(pids.size(), 3u);
    FreezeRecord record;
    record.bundleID = "org.example.Editor";
    record.name = "Editor";
    for (pid_t pid : pids) {
        const auto p = readBasicProcess(pid, linuxPlatform().facts);
        const auto path = readExecutablePath(pid, linuxPlatform().facts);
        ASSERT_TRUE(p && path);
        // A pid can be given to another process later, so the identity also holds the start time
        // and the path of the program.
        const ProcessIdentity id{pid, p->startSeconds, p->startMicroseconds, *path};
        if (pid == pids.front())
            record.main = id;
        else
            record.helpers.push_back(id);
    }
    const QString ledger = session.environment().value("XDG_DATA_HOME") + "/Tarnhalt/frozen.json";
    // The result tests true when writing failed, hence ASSERT_FALSE.
    ASSERT_FALSE(writeLedger({record}, ledger));
    for (pid_t pid : pids)
        ::kill(pid, SIGSTOP);
    // kill() may return before the processes have stopped. The record alone is not enough for
    // "frozen", as the second half of the test shows, so the command must not run before they
    // have.
    ASSERT_TRUE(waitUntil([&] { return allStopped(pids); }));

    EXPECT_EQ(applicationWithPID(listJson(session.environment()), pids.front()).value("pausing").toString(), "frozen");
    const CommandResult table = session.run({"--list"});
    // value(0) gives an empty string when no row matches, so the check below fails and prints the
    // table instead of reading past the end of the list.
    const QString row = table.out.split(u'\n').filter(QStringLiteral("org.example.Editor")).value(0);
    EXPECT_TRUE(row.startsWith("Editor ") && row.endsWith(" frozen")) << table.out.toStdString();

    // Something else continued it: the record no longer describes it.
    for (pid_t pid : pids)
        ::kill(pid, SIGCONT);
    // A process still stopped when the command looks could be reported as frozen.
    ASSERT_TRUE(waitUntil([&] { return noneStopped(pids); }));
    EXPECT_EQ(applicationWithPID(listJson(session.environment()), pids.front()).value("pausing").toString(), "allowed");
    QFile file(ledger);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The record is out of date by now, yet the file must still hold the same bytes as when the
    // test wrote it.
    EXPECT_EQ(file.readAll(), encodeLedger({record}));
}

// The user's protections are read from the settings, as the running copy
// reads them: a protected application is not "allowed" in either list.
TEST(ListCommand, ShowsTheUsersProtectionAsTheRunningCopyDoes)
{
    RealSession session(QStringLiteral(TARNHALT_TEST_BUS_CONFIG));
    if (!session.bus().isUp())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const std::vector<pid_t> pids = session.startEditor();
    ASSERT_EQ(pids.size(), 3u);
    {
        // The block ends the store's life before the program is run and reads the file.
        const auto store =
            makeSettingsStore(session.environment().value("XDG_CONFIG_HOME") + "/Tarnhalt/Tarnhalt.conf");
        AppSettings(*store).addProtectedApp("org.example.Editor", "Editor");
    }
    // Taking the sentence from message() and not spelling it out keeps the test valid when the
    // wording changes.
    const QString sentence = message(FreezeDenial::userProtected);

    EXPECT_EQ(applicationWithPID(listJson(session.environment()), pids.front()).value("pausing").toString(), sentence);
    const CommandResult table = session.run({"--list"});
    const QString row = table.out.split(u'\n').filter(QStringLiteral("org.example.Editor")).value(0);
    EXPECT_TRUE(row.startsWith("Editor ") && row.endsWith(" " + sentence)) << table.out.toStdString();

    // So far no copy was running, and the command found the protection in the settings by itself.
    // Now the copy starts and must give the same sentence through its List().
    ASSERT_TRUE(session.start());
    EXPECT_EQ(listedPausing(session, pids.front()), sentence);
    // Listing, by the command or by the copy, must leave the processes running.
    EXPECT_TRUE(noneStopped(pids));
}
