// A crash of the running copy in the middle of a freeze: whatever it had
// stopped by then is in the ledger, and the next launch resumes it all.
#include "freeze/Ledger.h"
#include "support/ChildProcess.h"
#include "support/RealApplication.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

bool named(const std::vector<FreezeRecord>& records, pid_t pid)
{
    for (const FreezeRecord& r : records) {
        if (r.main.pid == pid)
            return true;
        for (const ProcessIdentity& h : r.helpers)
            if (h.pid == pid)
                return true;
    }
    return false;
}

}  // namespace

TEST(CrashDuringFreeze, EveryStoppedProcessIsRecordedAndTheNextLaunchResumesIt)
{
    for (const int delayMicroseconds : {0, 500, 2000, 5000}) {
        SCOPED_TRACE(delayMicroseconds);
        TempDir dir;
        RealApp app = RealApp::start(dir, "Editor", 40);
        const QString probe = dir.file("bin/tarnhalt");
        QDir().mkpath(dir.file("bin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARNHALT_SHELL_PROBE), probe));
        qputenv("XDG_DATA_HOME", dir.file("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        const QString ledger = dir.file("data/Tarnhalt/frozen.json");

        // Killed as soon as the first helper is seen stopped, and a moment later.
        ChildProcess shell = ChildProcess::spawn(probe, {QStringLiteral("%1:%2").arg(app.main.pid()).arg(app.bundle)});
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool sawStop = false;
        while (!sawStop && std::chrono::steady_clock::now() < giveUp)
            for (pid_t h : app.helpers)
                sawStop = sawStop || isStopped(h);
        ASSERT_TRUE(sawStop);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
        shell.kill();

        const std::vector<FreezeRecord> records = readLedger(ledger).records;
        for (pid_t pid : app.all())
            EXPECT_TRUE(!isStopped(pid) || named(records, pid)) << pid << " is stopped and not in the ledger";

        // The next launch, with nothing to freeze, resumes what was stopped.
        ChildProcess next = ChildProcess::start(probe, {});
        EXPECT_EQ(next.firstLine(), "frozen 0 Resumed App 0, which was still paused after Tarnhalt quit unexpectedly.");
        EXPECT_TRUE(app.noneStopped());
        EXPECT_TRUE(readLedger(ledger).records.empty());
        next.kill();
    }
}
