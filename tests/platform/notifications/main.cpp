#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <unistd.h>

// These tests talk to a notification service of their own, so each run gets
// a private session bus that starts no services: the program runs itself
// again under dbus-run-session. Without it the bus tests skip.
int main(int argc, char** argv)
{
    if (!std::getenv("TARNHALT_PRIVATE_BUS")) {
        const QByteArray runner = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")));
        if (!runner.isEmpty()) {
            QByteArray config = QByteArrayLiteral("--config-file=") + TARNHALT_TEST_SESSION_BUS_CONFIG;
            QByteArray self = QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
            std::vector<char*> args{const_cast<char*>(runner.constData()), config.data(), const_cast<char*>("--"),
                                    self.data()};
            for (int i = 1; i < argc; ++i)
                args.push_back(argv[i]);
            args.push_back(nullptr);
            ::setenv("TARNHALT_PRIVATE_BUS", "1", 1);
            ::execv(runner.constData(), args.data());
            ::unsetenv("TARNHALT_PRIVATE_BUS");
        }
    }
    tarnhalt::test::becomeSubreaper();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    tarnhalt::test::killRemainingChildren();
    return result;
}
