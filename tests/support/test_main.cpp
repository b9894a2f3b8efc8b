/*
 * Runs the GoogleTest suite under a Qt application object, with compile-time macros choosing the
 * set-up before the tests and the matching clean-up after them.
 */
#include "support/AsUser.h"
#include "support/ChildProcess.h"
#ifdef TARNHALT_TESTS_CGROUP
#include "support/DelegatedCgroup.h"
#endif

#include <QCoreApplication>
#ifdef TARNHALT_TESTS_GUI
#include <QApplication>
#endif
#include <QDir>

#include <gtest/gtest.h>

#include <string_view>

int main(int argc, char** argv)
{
#ifdef TARNHALT_TESTS_CGROUP
    // Root builds the user's cgroup tree before handing the run to the user;
    // listing the tests needs none.
    bool listing = false;
    // Looked up by hand, since InitGoogleTest parses the flags only after root has been dropped.
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string_view(argv[i]) == "--gtest_list_tests";
    if (!listing)
        tarnhalt::test::startCgroupKeeper(tarnhalt::test::kNobody);
#endif
#ifdef TARNHALT_TESTS_AS_USER
    const QString scratch = tarnhalt::test::dropRootToNobody();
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
    // An empty path would make QDir stand for the working directory, which must not be removed.
    if (!scratch.isEmpty())
        QDir(scratch).removeRecursively();
#endif
    return result;
}
