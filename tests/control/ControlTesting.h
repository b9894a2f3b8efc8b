#pragma once

#include "control/BusNames.h"
#include "support/ChildProcess.h"
#include "support/HelperPath.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnhalt::test {

// A bus daemon of the test's own, started with one of the configurations
// in control/bus/, and named connections to it that end with it.
class TestBus {
public:
    explicit TestBus(const QString& config)
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/dbus-daemon")))
            return;
        daemon_.emplace(ChildProcess::start(QStringLiteral("/usr/bin/dbus-daemon"),
                                            {"--config-file=" + config, "--nofork", "--print-address=1"}));
        address_ = daemon_->firstLine();
    }
    ~TestBus()
    {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
    }
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    bool isUp() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    QDBusConnection connect(const QString& name)
    {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    std::optional<ChildProcess> daemon_;
    QString address_;
    QStringList names_;
};

// How one command-line run of the real program ended.
struct CommandResult {
    int status = -1;  // -1 when it did not end
    QString out;
    QString err;
    qint64 pid = 0;  // the command's own process
};

// Runs the real program to its end. The event loop runs meanwhile: the copy
// it talks to may live in this very test.
inline CommandResult runTarnhalt(const QStringList& args, const QProcessEnvironment& env,
                                 const std::function<void()>& inChild = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(QStringLiteral(TARNHALT_PROGRAM), args);
    CommandResult r;
    if (!p.waitForStarted(10000))
        return r;
    r.pid = p.processId();
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 25000))
        return r;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (p.exitStatus() == QProcess::NormalExit)
        r.status = p.exitCode();
    return r;
}

// The program's environment in a folder of its own: its data, settings and
// runtime folders, the bus given, and no display.
inline QProcessEnvironment programEnvironment(const QString& folder, const QString& busAddress)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "SESSION_MANAGER"})
        env.remove(QString::fromLatin1(name));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        const QString path = folder + u'/' + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        env.insert(QString::fromLatin1(name), path);
    }
    QFile::setPermissions(env.value("XDG_RUNTIME_DIR"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// The real program running in the background on a test bus, and a real
// application it lists: the program "editor" with two helper processes, a
// desktop entry naming it, all in the test's folder.
class RealSession {
public:
    RealSession(const QString& busConfig, const std::function<void()>& inChild = {})
        : bus_(busConfig), inChild_(inChild)
    {
        env_ = programEnvironment(dir_.path(), bus_.address());
    }
    ~RealSession() { quit(); }

    const TempDir& dir() const { return dir_; }
    TestBus& bus() { return bus_; }
    const QProcessEnvironment& environment() const { return env_; }

    // Starts the application; its main process and both helpers.
    std::vector<pid_t> startEditor()
    {
        const QString folder = dir_.file("apps/Editor");
        QDir().mkpath(folder + "/lib");
        const QString main = folder + "/editor";
        const QString helper = folder + "/lib/helper";
        for (const QString& path : {main, helper}) {
            EXPECT_TRUE(QFile::copy(helperPath(), path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther);
        }
        dir_.write("xdg_data_home/applications/org.example.Editor.desktop",
                   "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + main.toUtf8() + " spawn\n");
        editor_.emplace(ChildProcess::start(main, {"spawn", helper + ":sleep", helper + ":sleep"}));
        std::vector<pid_t> pids{editor_->pid()};
        const QStringList line = editor_->firstLine().split(u' ', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < line.size(); ++i)
            pids.push_back(line[i].toInt());
        EXPECT_EQ(pids.size(), 3u) << editor_->firstLine().toStdString();
        return pids;
    }

    // Starts the program; true once it owns its name on the bus.
    bool start()
    {
        program_ = std::make_unique<QProcess>();
        program_->setProcessEnvironment(env_);
        program_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (inChild_)
            program_->setChildProcessModifier(inChild_);
        program_->start(QStringLiteral(TARNHALT_PROGRAM), {"--background"});
        if (!program_->waitForStarted(10000))
            return false;
        QDBusConnection probe = bus_.connect("probe");
        return QTest::qWaitFor(
                   [&] {
                       return program_->state() != QProcess::Running ||
                              probe.interface()->isServiceRegistered(kServiceName).value();
                   },
                   15000) &&
               program_->state() == QProcess::Running;
    }

    pid_t programPID() const { return program_ ? static_cast<pid_t>(program_->processId()) : -1; }

    CommandResult run(const QStringList& args, const std::function<void()>& inChild = {}) const
    {
        return runTarnhalt(args, env_, inChild);
    }

    // Ends the program as a quit signal does, so that it resumes what it froze;
    // false when it had to be killed instead.
    bool quit()
    {
        if (!program_ || program_->state() == QProcess::NotRunning)
            return true;
        ::kill(static_cast<pid_t>(program_->processId()), SIGTERM);
        const bool ended = program_->waitForFinished(15000);
        if (!ended)
            program_->kill();
        program_->waitForFinished(5000);
        return ended;
    }

private:
    TempDir dir_;
    TestBus bus_;
    std::function<void()> inChild_;
    QProcessEnvironment env_;
    std::optional<ChildProcess> editor_;
    std::unique_ptr<QProcess> program_;  // last, so that it ends first
};

inline bool allStopped(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids)
        if (!isStopped(pid))
            return false;
    return !pids.empty();
}

inline bool noneStopped(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids)
        if (isStopped(pid))
            return false;
    return true;
}

}  // namespace tarnhalt::test
