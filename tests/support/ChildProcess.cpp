/*
 * Runs real processes for tests and sees to their end. start() and fork() connect the child to a
 * pipe, which readLine() splits into lines, and wait for a first line before they return; spawn()
 * has no pipe and returns at once. When kill() or wait() has collected a child, reaped_ stops
 * further signals, because the system may give its pid to another process. The free functions deal
 * with processes that no ChildProcess object holds.
 */
#include "support/ChildProcess.h"
#include "support/HelperPath.h"

#include "platform/linux/LinuxPlatform.h"
#include "process/ProcessReaders.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnhalt::test {

namespace {

// An argument vector for exec, made before fork so that the child only
// execs.
struct Argv {
    // The pointers lead into these strings, so they are collected only when the vector is
    // complete, and the strings must not change before exec.
    std::vector<QByteArray> bytes;
    std::vector<char*> pointers;

    Argv(const QString& program, const QStringList& args) : bytes{program.toLocal8Bit()}
    {
        for (const QString& a : args)
            bytes.push_back(a.toLocal8Bit());
        for (auto& a : bytes)
            pointers.push_back(a.data());
        // execv() finds the end of the list by this null: a program with two arguments gives four
        // pointers.
        pointers.push_back(nullptr);
    }
};

}  // namespace

ChildProcess ChildProcess::start(const QString& program, const QStringList& args, const QStringList& extraEnv)
{
    Argv argv(program, args);
    std::vector<QByteArray> envBytes;
    for (const QString& e : extraEnv)
        envBytes.push_back(e.toLocal8Bit());

    int fds[2];
    // Close-on-exec drops both pipe ends in the new program. The copy that dup2() puts on standard
    // output lacks the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return ChildProcess(-1, -1);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // putenv() keeps the pointer and makes no copy, so the strings in envBytes have to live
        // until exec.
        for (auto& e : envBytes)
            ::putenv(e.data());
        ::execv(argv.pointers[0], argv.pointers.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ChildProcess child(pid, fds[0]);
    // If exec fails, the child exits with 127, the pipe closes and the first line stays empty.
    child.firstLine_ = child.readLine();
    return child;
}

ChildProcess ChildProcess::helper(const QStringList& args, const QStringList& extraEnv)
{
    return start(helperPath(), args, extraEnv);
}

ChildProcess ChildProcess::fork(const std::function<void()>& setup)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return ChildProcess(-1, -1);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        setup();
        (void)!::write(fds[1], "ready\n", 6);
        // The child must never return into the test code it was copied from. pause() comes back
        // after a handled signal, hence the loop.
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    ChildProcess child(pid, fds[0]);
    child.firstLine_ = child.readLine();
    return child;
}

ChildProcess ChildProcess::spawn(const QString& program, const QStringList& args)
{
    Argv argv(program, args);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)  // this program ended before prctl
            ::_exit(127);
        ::execv(argv.pointers[0], argv.pointers.data());
        ::_exit(127);
    }
    return ChildProcess(pid, -1);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      out_(other.out_),
      reaped_(other.reaped_),
      endSignal_(other.endSignal_),
      firstLine_(std::move(other.firstLine_)),
      buffer_(std::move(other.buffer_))
{
    // Leaves the source with nothing to kill or close, so its destructor has no effect on the
    // child that moved.
    other.pid_ = -1;
    other.out_ = -1;
}

ChildProcess::~ChildProcess()
{
    kill();
    if (out_ >= 0)
        ::close(out_);
}

// Bytes after the newline wait in buffer_ for the next call: from "ready\nfoo", eol is 5, six
// bytes are removed and "foo" remains. The timeout covers the whole call, since the time left is
// worked out again before each poll. A last line without a newline is not returned.
QString ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const qsizetype eol = buffer_.indexOf('\n');
        if (eol >= 0) {
            QString line = QString::fromLocal8Bit(buffer_.left(eol));
            buffer_.remove(0, eol + 1);
            return line;
        }
        if (out_ < 0)
            return {};
        const qint64 left = timeout.count() - clock.elapsed();
        if (left <= 0)
            return {};
        pollfd p{out_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return {};
        char buf[512];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0)
            return {};
        buffer_.append(buf, n);
    }
}

void ChildProcess::signal(int sig) const
{
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, sig);
}

void ChildProcess::kill()
{
    if (pid_ <= 0 || reaped_)
        return;
    if (endSignal_ != 0) {
        ::kill(pid_, endSignal_);
        // wait() has already set reaped_ when it returns a status, and -1 means the two seconds
        // ran out.
        if (wait(std::chrono::seconds(2)) != -1)
            return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

int ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0 || reaped_)
        return -1;
    QElapsedTimer clock;
    clock.start();
    // Checks without blocking, about every 5 ms. With a timeout of zero the loop body never runs
    // and the result is -1.
    while (clock.elapsed() < timeout.count()) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

KillOnExit::~KillOnExit()
{
    // kill() gives 0 and negative pids a group meaning, and pid 1 is init, so these are left out.
    if (pid_ > 1)
        ::kill(pid_, SIGKILL);
}

void becomeSubreaper()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void killRemainingChildren()
{
    const pid_t self = ::getpid();
    for (const auto& p : processTable(linuxPlatform().facts))
        if (p.ppid == self)
            ::kill(p.pid, SIGKILL);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

bool isStopped(pid_t pid)
{
    const auto p = readBasicProcess(pid, linuxPlatform().facts);
    // A process that can't be read counts as not stopped.
    return p && p->isStopped();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of zero.
    while (!done()) {
        if (clock.elapsed() > timeout.count())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace tarnhalt::test
