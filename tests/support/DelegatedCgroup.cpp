/*
 * Gives tests that run without root a cgroup tree of their own. startCgroupKeeper() builds it as
 * root, forks a keeper that stays root, and publishes the socket number and three paths in
 * environment variables, from which the DelegatedCgroup methods work. To move a process, move()
 * sends a line with the pid and folder, and the keeper answers with one byte. When the test's end
 * of the socket closes, the keeper removes the tree.
 */
#include "support/DelegatedCgroup.h"

#include "platform/linux/CgroupPaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnhalt::test {
namespace {

const char* const kSocketVariable = "TARNHALT_TEST_CGROUP_KEEPER";
const char* const kManagerVariable = "TARNHALT_TEST_CGROUP_MANAGER";
const char* const kPathVariable = "TARNHALT_TEST_CGROUP_PATH";
const char* const kHomeVariable = "TARNHALT_TEST_CGROUP_HOME";

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // Unbuffered, so the text reaches the kernel within write() and a refusal shows in the result.
    return f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && f.write(text) == text.size();
}

// Thaws, empties and removes `folder` and everything below it, deepest first.
void removeTree(const QString& folder, const QString& home)
{
    writeText(folder + "/cgroup.freeze", "0");
    for (const QString& child : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        removeTree(folder + u'/' + child, home);
    // Tries for about one second, 100 times 10 ms. The process list is read again each time, so
    // processes that appeared since the last attempt are moved too.
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (const QByteArray& pid : readAll(folder + "/cgroup.procs").split('\n'))
            if (!pid.isEmpty())
                writeText(home + "/cgroup.procs", pid);
        if (QDir().rmdir(folder))
            return;
        ::usleep(10000);  // a process that just ended still holds it a moment
    }
}

// A stream socket keeps no message borders, so input gathers in pending and is cut at newlines.
// Two requests arriving in one read get two answer bytes, in order.
[[noreturn]] void serve(int socket, const QString& top, const QString& home)
{
    QByteArray pending;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(socket, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const qsizetype space = line.indexOf(' ');
            const QByteArray pid = line.left(space);
            const QString folder = QDir::cleanPath(QString::fromLocal8Bit(line.mid(space + 1)));
            // cleanPath() has resolved any ".." by now, so a path that climbs out of the tree
            // fails the prefix test. The added slash keeps a folder ending in tests-12 from
            // matching tests-123. Without a space in the line, space is -1 and the request is
            // refused.
            const bool allowed = space > 0 && (folder == home || folder.startsWith(top + u'/'));
            const bool ok = allowed && writeText(folder + "/cgroup.procs", pid);
            (void)!::write(socket, ok ? "y" : "n", 1);
        }
    }
    removeTree(top, home);
    ::_exit(0);
}

int keeperSocket()
{
    const char* fd = std::getenv(kSocketVariable);
    return fd ? std::atoi(fd) : -1;
}

}  // namespace

void startCgroupKeeper(uid_t user)
{
    if (::getuid() != 0)
        return;
    const auto mount = cgroup2MountFrom(readAll("/proc/self/mountinfo"));
    const auto own = cgroup2PathFrom(readAll("/proc/self/cgroup"));
    // The path published for the tree is written from the root of the hierarchy, so only a mount
    // that shows that root will do.
    if (!mount || !own || mount->root != QLatin1String("/"))
        return;
    const auto home = folderOf(*mount, *own);
    if (!home)
        return;
    // The pid in the name keeps test programs that run at the same time apart.
    const QString top = QDir::cleanPath(mount->mountPoint + QStringLiteral("/tarnhalt-tests-%1").arg(::getpid()));
    const QString uid = QString::number(user);
    const QString relative = QStringLiteral("/user.slice/user-%1.slice/user@%1.service").arg(uid);
    const QString manager = top + relative;
    if (!QDir().mkpath(manager)) {
        QDir().rmpath(manager);
        return;
    }
    for (const QString& path :
         {manager, manager + "/cgroup.procs", manager + "/cgroup.subtree_control", manager + "/cgroup.threads"})
        if (::chown(QFile::encodeName(path).constData(), user, static_cast<gid_t>(-1)) != 0) {
            removeTree(top, *home);
            return;
        }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        removeTree(top, *home);
        return;
    }
    // Twice forked, so that the keeper is no child of the test program and
    // lives on to clean up when that ends.
    const pid_t first = ::fork();
    // The child closes fds[0] because a keeper holding the test's end itself would never read end
    // of file, its signal to clean up.
    if (first == 0) {
        ::close(fds[0]);
        ::setsid();
        if (::fork() == 0)
            serve(fds[1], top, *home);
        ::_exit(0);
    }
    ::close(fds[1]);
    ::waitpid(first, nullptr, 0);
    ::setenv(kSocketVariable, QByteArray::number(fds[0]).constData(), 1);
    ::setenv(kManagerVariable, QFile::encodeName(manager).constData(), 1);
    ::setenv(kPathVariable,
             QFile::encodeName(QStringLiteral("/tarnhalt-tests-%1").arg(::getpid()) + relative).constData(), 1);
    ::setenv(kHomeVariable, QFile::encodeName(*home).constData(), 1);
}

bool DelegatedCgroup::available()
{
    // Without the variable the folder would be an empty path, which QDir takes as the current
    // folder, so the socket has to be checked as well.
    return keeperSocket() >= 0 && QDir(managerFolder()).exists();
}

QString DelegatedCgroup::managerFolder()
{
    return QString::fromLocal8Bit(std::getenv(kManagerVariable));
}

QString DelegatedCgroup::managerPath()
{
    return QString::fromLocal8Bit(std::getenv(kPathVariable));
}

QString DelegatedCgroup::homeFolder()
{
    return QString::fromLocal8Bit(std::getenv(kHomeVariable));
}

QString DelegatedCgroup::makeUnit(const QString& unit)
{
    const QString folder = managerFolder() + "/app.slice/" + unit;
    return QDir().mkpath(folder) ? folder : QString();
}

// Blocks until the keeper answers. Answers carry no pid, so requests must go one at a time, and
// the folder may hold no newline, which ends a request.
bool DelegatedCgroup::move(pid_t pid, const QString& folder)
{
    const int socket = keeperSocket();
    const QByteArray line = QByteArray::number(pid) + ' ' + QFile::encodeName(folder) + '\n';
    char answer = 0;
    return socket >= 0 && ::write(socket, line.constData(), static_cast<size_t>(line.size())) == line.size() &&
           ::read(socket, &answer, 1) == 1 && answer == 'y';
}

bool DelegatedCgroup::removeUnit(const QString& folder)
{
    // rmdir() fails while a cgroup still holds processes, so they go home first. The first refused
    // move ends the attempt and leaves the folder in place.
    for (const QByteArray& pid : readAll(folder + "/cgroup.procs").split('\n'))
        if (!pid.isEmpty() && !move(pid.toInt(), homeFolder()))
            return false;
    return QDir().rmdir(folder);
}

}  // namespace tarnhalt::test
