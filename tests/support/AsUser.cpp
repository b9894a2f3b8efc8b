/*
 * Moves a test process started as root to an unprivileged user for good. While still root, it
 * builds a scratch folder with a home and a copy of the test helper, hands them over and points
 * the environment at them. Only then does it give up its ids, since the handover needs root.
 */
#include "support/AsUser.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhalt::test {

QString dropRootToNobody()
{
    if (::getuid() != 0)
        return {};
    char pattern[] = "/tmp/tarnhalt-tests-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    const QString dir = QString::fromLocal8Bit(pattern);
    const QString helper = dir + "/tarnhalt_test_helper";
    QDir().mkpath(dir + "/home");
    if (!QFile::copy(QStringLiteral(TARNHALT_TEST_HELPER), helper))
        std::abort();
    for (const QString& path : {dir, dir + "/home", helper})
        if (::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
            std::abort();
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    ::chmod(QFile::encodeName(helper).constData(), 0755);
    ::setenv("TARNHALT_TEST_HELPER_COPY", QFile::encodeName(helper).constData(), 1);
    ::setenv("HOME", QFile::encodeName(dir + "/home").constData(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    // Groups go first and the user id last: after setuid() the process no longer has the right to
    // change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        std::abort();
    // A change of user makes a process non-dumpable, which hides its owner.
    ::prctl(PR_SET_DUMPABLE, 1);
    std::printf("Running as uid %d\n", static_cast<int>(::getuid()));
    return dir;
}

}  // namespace tarnhalt::test
