#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace tarnhalt::test {

// A cgroup named like a systemd unit, made by hand below this program's
// own cgroup, as the desktop makes one for each application it launches.
// It needs a writable cgroup2 hierarchy (root, mostly). When it goes, the
// processes placed in it that are this program's children (the test program
// reaps orphans) are ended and reaped, since a cgroup cannot be removed
// while it holds even a zombie; any others are moved back.
class UnitCgroup {
public:
    explicit UnitCgroup(const QString& unit)
    {
        QString mount;
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        if (mounts.open(QIODevice::ReadOnly))
            for (const QByteArray& line : mounts.readAll().split('\n'))
                if (const qsizetype dash = line.indexOf(" - ");
                    dash >= 0 && line.mid(dash + 3).startsWith("cgroup2 ")) {
                    const QList<QByteArray> fields = line.left(dash).split(' ');
                    if (fields.size() > 4 && fields.at(3) == "/")
                        mount = QString::fromLocal8Bit(fields.at(4));
                }
        QString own;
        QFile cgroup(QStringLiteral("/proc/self/cgroup"));
        if (cgroup.open(QIODevice::ReadOnly))
            for (const QByteArray& line : cgroup.readAll().split('\n'))
                if (line.startsWith("0::"))
                    own = QString::fromLocal8Bit(line.mid(3));
        if (mount.isEmpty() || own.isEmpty())
            return;
        parent_ = QDir::cleanPath(mount + u'/' + own);
        const QString path = parent_ + u'/' + unit;
        if (QDir().mkdir(path))
            path_ = path;
    }
    ~UnitCgroup()
    {
        if (path_.isEmpty())
            return;
        for (pid_t pid : added_) {
            // A child, living or not, still holds its pid: signalling it is safe.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        QFile procs(path_ + QStringLiteral("/cgroup.procs"));
        if (procs.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : procs.readAll().split('\n'))
                if (!pid.isEmpty())
                    move(parent_, pid);
        QDir().rmdir(path_);
    }
    UnitCgroup(const UnitCgroup&) = delete;
    UnitCgroup& operator=(const UnitCgroup&) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    bool add(pid_t pid)
    {
        added_.push_back(pid);
        return move(path_, QByteArray::number(pid));
    }

private:
    static bool move(const QString& cgroup, const QByteArray& pid)
    {
        QFile procs(cgroup + QStringLiteral("/cgroup.procs"));
        return procs.open(QIODevice::WriteOnly) && procs.write(pid) == pid.size() && procs.flush();
    }

    QString parent_, path_;
    std::vector<pid_t> added_;
};

}  // namespace tarnhalt::test
