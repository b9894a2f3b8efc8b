/*
 * Starts real child processes and samples them through the Linux platform's facts and memory
 * source. A seed names an application's main process and its bundle directory, and the sampling
 * pass has to find the helpers itself. Each child's first output line carries the process IDs that
 * the tests compare with the snapshots. CPU use needs two passes, the second given the baseline of
 * the first, while memory is known after one.
 */
#include "platform/linux/LinuxPlatform.h"
#include "process/SamplingPass.h"
#include "support/Bundle.h"
#include "support/ChildProcess.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

TEST(RealSample, FindsHelpersInsideTheBundleAndMeasuresThem)
{
    TempDir dir;
    const QString app = installHelper(dir, "Real/app");
    const QString helper = installHelper(dir, "Real/Contents/helper");
    // Its path begins with the same characters as the bundle's, "Real", but lies in another
    // directory, so matching by bare text prefix would wrongly take it in.
    const QString outside = installHelper(dir, "RealSibling/tool");
    auto main = ChildProcess::start(app, {"spawn", helper + ":burn", helper + ":sleep", outside + ":sleep"});
    const QStringList pids = main.firstLine().split(u' ');
    // One leading field, then one for each spawned process in argument order; the indexing below
    // relies on this.
    ASSERT_EQ(pids.size(), 4) << main.firstLine().toStdString();

    const std::vector<AppSeed> seeds{
        {main.pid(), QStringLiteral("org.example.Real"), QStringLiteral("Real"), dir.file("Real")}};
    const FreezePolicy policy{"org.tarnhalt.Tarnhalt", static_cast<std::uint32_t>(::getuid()), {}};
    // The empty baseline leaves nothing to measure CPU time against, which is why cpuPercent is
    // empty below.
    const SampleBatch first = captureSample(seeds, {}, policy, now(), linuxPlatform().facts, linuxPlatform().memory);
    const ApplicationSnapshot& s1 = first.applications.at(0);
    ASSERT_TRUE(s1.main);
    EXPECT_EQ(s1.main->executablePath, app);
    // Three processes were spawned, but the one outside the bundle must not count.
    ASSERT_EQ(s1.helpers.size(), 2u);
    EXPECT_EQ(s1.helpers[0].pid, pids[1].toInt());
    EXPECT_EQ(s1.helpers[1].pid, pids[2].toInt());
    for (const ProcessIdentity& h : s1.helpers)
        EXPECT_EQ(h.executablePath, helper);
    EXPECT_TRUE(s1.memoryKnown);
    EXPECT_GT(s1.memory, 0u);
    EXPECT_FALSE(s1.cpuPercent);
    // Root's processes are denied as not owned even though the policy's user ID matches.
    EXPECT_EQ(s1.denial, ::getuid() == 0 ? std::optional(FreezeDenial::notOwned) : std::nullopt);
    EXPECT_TRUE(first.memory);

    // Gives the spinning helper time to use measurable CPU between the two samples.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const SampleBatch second =
        captureSample(seeds, first.baseline, policy, now(), linuxPlatform().facts, linuxPlatform().memory);
    const ApplicationSnapshot& s2 = second.applications.at(0);
    ASSERT_TRUE(s2.cpuPercent);
    EXPECT_GT(*s2.cpuPercent, 1.0);  // one helper spins (on a busy machine, not a whole core)
    EXPECT_EQ(s2.main, s1.main);
}

// An application's memory is what its processes hold of their own: three
// processes that map one file and read all of it count it not at all, and
// memory each writes counts in full.
TEST(RealSample, MemoryCountsEachProcesssOwnMemoryAndNotSharedFilePages)
{
    TempDir dir;
    constexpr qint64 kFileBytes = 32'000'000;
    QFile file(dir.file("shared.data"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(kFileBytes, 'x')), kFileBytes);
    // Closing flushes the buffered bytes, so the helpers started below see the whole file.
    file.close();
    const auto start = [&](const QString& name, int ownMB) {
        const QString app = installHelper(dir, name + "/app");
        const QString helper = installHelper(dir, name + "/helper");
        // For "Own" this gives ":memory,<path>,8" after the helper's path.
        const QString mode = QStringLiteral(":memory,%1,%2").arg(file.fileName()).arg(ownMB);
        return ChildProcess::start(app, {"spawn", helper + mode, helper + mode, helper + mode});
    };
    // The two applications differ only in what their helpers write, so subtracting one from the
    // other cancels the cost of the processes themselves.
    auto bare = start("Bare", 0);
    auto own = start("Own", 8);
    const std::vector<AppSeed> seeds{{bare.pid(), std::nullopt, "Bare", dir.file("Bare")},
                                     {own.pid(), std::nullopt, "Own", dir.file("Own")}};
    const FreezePolicy policy{"org.tarnhalt.Tarnhalt", static_cast<std::uint32_t>(::getuid()), {}};
    const SampleBatch batch = captureSample(seeds, {}, policy, now(), linuxPlatform().facts, linuxPlatform().memory);
    const ApplicationSnapshot& b = batch.applications.at(0);
    const ApplicationSnapshot& o = batch.applications.at(1);
    ASSERT_EQ(b.helpers.size(), 3u);
    ASSERT_EQ(o.helpers.size(), 3u);
    ASSERT_TRUE(b.memoryKnown && o.memoryKnown);
    // The 96 MB of file pages the three map (each counts them in its
    // resident set) stay out, even once.
    const auto residentBytes = [](const ChildProcess& main) {
        // The second field of statm is the resident page count, hence the page size factor. A
        // process whose file cannot be opened adds nothing.
        std::uint64_t sum = 0;
        for (const QString& pid : QStringList{QString::number(main.pid())} + main.firstLine().split(u' ').mid(1)) {
            QFile statm("/proc/" + pid + "/statm");
            if (statm.open(QIODevice::ReadOnly))
                sum += statm.readAll().split(' ').value(1).toULongLong() * static_cast<std::uint64_t>(::getpagesize());
        }
        return static_cast<double>(sum);
    };
    // The gap must exceed 91.2 million bytes, 95% of three times 32 million.
    EXPECT_GT(residentBytes(bare) - static_cast<double>(b.memory), 3 * kFileBytes * 0.95) << b.memory;
    const double written = static_cast<double>(o.memory) - static_cast<double>(b.memory);
    // Three helpers writing 8 MB each make 24 million bytes, or about 25.2 million in binary
    // units; both fit the bounds.
    EXPECT_GT(written, 22e6) << o.memory << " against " << b.memory;
    EXPECT_LT(written, 28e6) << o.memory << " against " << b.memory;
}
