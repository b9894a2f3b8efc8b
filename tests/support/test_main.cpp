#include "support/AsUser.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#ifdef TARNHALT_TESTS_GUI
#include <QApplication>
#endif
#include <QDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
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
    if (!scratch.isEmpty())
        QDir(scratch).removeRecursively();
#endif
    return result;
}
