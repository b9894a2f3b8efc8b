/*
 * Checks that BackgroundPass runs one sampling job at a time away from the main thread, at a lower
 * priority, and hands each batch back through its finished signal with a pass number. The tests
 * hold a job open with a semaphore or read the nice value inside it, and wait in the event loop
 * for the result.
 */
#include "core/BackgroundPass.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#include <unistd.h>

using namespace tarnhalt;

namespace {

// The nice value of the calling thread, from its own stat line (field 19).
int niceOfThisThread()
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(::gettid()));
    // Nice values run from -20 to 19, so -100 cannot be mistaken for a reading.
    if (!stat.open(QIODevice::ReadOnly))
        return -100;
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself hold spaces or parentheses, so the split starts after the
    // last one. Field 3 is then index 0, and field 19 is index 16.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields[16].toInt() : -100;  // fields from 3 on
}

SampleBatch batchAt(Timestamp t)
{
    SampleBatch b;
    b.sampledAt = t;
    return b;
}

}  // namespace

TEST(BackgroundPass, OnePassAtATimeAndADroppedOneIsNotQueued)
{
    BackgroundPass passes;
    QSemaphore release;
    std::atomic<int> ran{0};
    const Timestamp first = now();
    ASSERT_TRUE(passes.start([&] {
        ++ran;
        // Keeps the pass in flight until the test releases it; the time limit stops a failed test
        // from hanging.
        release.tryAcquire(1, 10000);
        return batchAt(first);
    }));
    EXPECT_TRUE(passes.inFlight());
    // Dropped while the first runs: never run, never handed back.
    EXPECT_FALSE(passes.start([&] {
        ++ran;
        return SampleBatch{};
    }));
    EXPECT_EQ(passes.started(), 1u);

    std::vector<std::pair<Timestamp, std::uint64_t>> handedBack;
    bool inFlightWhenHandedBack = true;
    QObject::connect(&passes, &BackgroundPass::finished, [&](const SampleBatch& b, std::uint64_t pass) {
        handedBack.emplace_back(b.sampledAt, pass);
        // Read inside the handler, to show that the pass already counts as over when its result
        // arrives.
        inFlightWhenHandedBack = passes.inFlight();
    });
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handedBack.empty(); }, 10000));
    EXPECT_FALSE(inFlightWhenHandedBack);

    // The next one starts and is numbered on.
    const Timestamp second = now();
    ASSERT_TRUE(passes.start([&] {
        ++ran;
        return batchAt(second);
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedBack.size() == 2; }, 10000));
    EXPECT_EQ(ran.load(), 2);
    // The second batch is number 2, not 3: the dropped pass used up no number.
    EXPECT_EQ(handedBack, (std::vector<std::pair<Timestamp, std::uint64_t>>{{first, 1}, {second, 2}}));
}

TEST(BackgroundPass, ThePassRunsAtNiceTenAndTheMainThreadDoesNot)
{
    const int mainNice = niceOfThisThread();
    // From 10 upwards, a pass at nice 10 could not be told from one left unchanged.
    if (mainNice >= 10)
        GTEST_SKIP() << "the tests already run at nice " << mainNice;
    BackgroundPass passes;
    QSignalSpy finished(&passes, &BackgroundPass::finished);
    // A second pass would show a nice value that was raised again by 10 on a reused thread.
    for (int pass = 0; pass < 2; ++pass) {
        std::atomic<int> passNice{-100};
        ASSERT_TRUE(passes.start([&] {
            passNice = niceOfThisThread();
            return SampleBatch{};
        }));
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(passNice.load(), 10) << "pass " << pass;
    }
    EXPECT_EQ(niceOfThisThread(), mainNice);
}
