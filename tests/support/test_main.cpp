#include "support/ChildProcess.h"
#ifdef TARNHALT_TESTS_CGROUP
#include "support/DelegatedCgroup.h"
#endif

#include <QCoreApplication>
#ifdef TARNHALT_TESTS_GUI
#include <QApplication>
#endif
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

#ifdef TARNHALT_TESTS_AS_USER
constexpr uid_t kNobody = 65534;

// Tarnhalt refuses to pause root's processes, so tests that freeze real
// processes cannot run as root: switch to "nobody", with a copy of the test
// helper it can run and a home of its own.
QString dropRoot()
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
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        std::abort();
    // A change of user makes a process non-dumpable, which hides its owner.
    ::prctl(PR_SET_DUMPABLE, 1);
    std::printf("Running as uid %d\n", static_cast<int>(::getuid()));
    return dir;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
#ifdef TARNHALT_TESTS_CGROUP
    // Root builds the user's cgroup tree before handing the run to the user;
    // listing the tests needs none.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string_view(argv[i]) == "--gtest_list_tests";
    if (!listing)
        tarnhalt::test::startCgroupKeeper(kNobody);
#endif
#ifdef TARNHALT_TESTS_AS_USER
    const QString scratch = dropRoot();
#endif
    tarnhalt::test::becomeSubreaper();
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TARNHALT_TESTS_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    tarnhalt::test::killRemainingChildren();
#ifdef TARNHALT_TESTS_AS_USER
    if (!scratch.isEmpty())
        QDir(scratch).removeRecursively();
#endif
    return result;
}
