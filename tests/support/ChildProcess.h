#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <sys/types.h>

namespace tarnhalt::test {

// A real child process for tests. It is killed and reaped when the object goes.
class ChildProcess {
public:
    // Starts `program` with `args`; waits until it prints its first line (the
    // test helper prints "ready" once it runs its own code).
    static ChildProcess start(const QString& program, const QStringList& args = {}, const QStringList& extraEnv = {});
    // Starts the test helper in the given mode.
    static ChildProcess helper(const QStringList& args, const QStringList& extraEnv = {});
    // Forks this test program: the child runs `setup`, reports ready and sleeps.
    static ChildProcess fork(const std::function<void()>& setup);
    // Starts `program` with `args` sharing this program's output, so that
    // what it prints reaches the test's log as it is written; nothing is
    // read from it. It dies with this program.
    static ChildProcess spawn(const QString& program, const QStringList& args = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    const QString& firstLine() const { return firstLine_; }
    // Reads the next line the child prints; empty on timeout or end.
    QString readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    void signal(int sig) const;
    // Kills with SIGKILL and reaps; returns at once if already reaped. With
    // an end signal set, that signal is sent first and SIGKILL only when the
    // child has not ended within two seconds.
    void kill();
    // An X server killed outright leaves its lock file and socket behind,
    // which other X servers starting at the same time race to take over:
    // such children are ended with SIGTERM.
    void setEndSignal(int sig) { endSignal_ = sig; }
    // Waits for the child to end; returns its wait status or -1 on timeout.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    ChildProcess(pid_t pid, int out) : pid_(pid), out_(out) {}

    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    int endSignal_ = 0;
    QString firstLine_;
    QByteArray buffer_;
};

// Ends a process that is not this program's child (a grandchild that left
// its parent's session) on every path out of a test, a failed assertion
// included. The test program is a child subreaper, so such a process is
// reparented here and reaped when the test program sweeps at exit.
class KillOnExit {
public:
    explicit KillOnExit(pid_t pid) : pid_(pid) {}
    KillOnExit(const KillOnExit&) = delete;
    KillOnExit& operator=(const KillOnExit&) = delete;
    ~KillOnExit();

private:
    pid_t pid_;
};

// Makes this test program the reaper of every orphaned descendant.
void becomeSubreaper();
// Kills and reaps every child still alive: the last guard against a process
// a test left running with the test's output pipe open.
void killRemainingChildren();

// Whether the process is in the stopped state now, as Tarnhalt reads it.
bool isStopped(pid_t pid);

// Polls `done` until it holds or the timeout passes.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace tarnhalt::test
