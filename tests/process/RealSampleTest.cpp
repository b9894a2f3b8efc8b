#include "platform/linux/LinuxPlatform.h"
#include "process/SamplingPass.h"
#include "support/Bundle.h"
#include "support/ChildProcess.h"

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
    const QString outside = installHelper(dir, "RealSibling/tool");
    auto main = ChildProcess::start(app, {"spawn", helper + ":burn", helper + ":sleep", outside + ":sleep"});
    const QStringList pids = main.firstLine().split(u' ');
    ASSERT_EQ(pids.size(), 4) << main.firstLine().toStdString();

    const std::vector<AppSeed> seeds{
        {main.pid(), QStringLiteral("org.example.Real"), QStringLiteral("Real"), dir.file("Real")}};
    const FreezePolicy policy{"org.tarnhalt.Tarnhalt", static_cast<std::uint32_t>(::getuid()), {}};
    const SampleBatch first = captureSample(seeds, {}, policy, now(), linuxPlatform().facts, linuxPlatform().memory);
    const ApplicationSnapshot& s1 = first.applications.at(0);
    ASSERT_TRUE(s1.main);
    EXPECT_EQ(s1.main->executablePath, app);
    ASSERT_EQ(s1.helpers.size(), 2u);
    EXPECT_EQ(s1.helpers[0].pid, pids[1].toInt());
    EXPECT_EQ(s1.helpers[1].pid, pids[2].toInt());
    for (const ProcessIdentity& h : s1.helpers)
        EXPECT_EQ(h.executablePath, helper);
    EXPECT_TRUE(s1.memoryKnown);
    EXPECT_GT(s1.memory, 0u);
    EXPECT_FALSE(s1.cpuPercent);
    EXPECT_EQ(s1.denial, ::getuid() == 0 ? std::optional(FreezeDenial::notOwned) : std::nullopt);
    EXPECT_TRUE(first.memory);

    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const SampleBatch second =
        captureSample(seeds, first.baseline, policy, now(), linuxPlatform().facts, linuxPlatform().memory);
    const ApplicationSnapshot& s2 = second.applications.at(0);
    ASSERT_TRUE(s2.cpuPercent);
    EXPECT_GT(*s2.cpuPercent, 1.0);  // one helper spins (on a busy machine, not a whole core)
    EXPECT_EQ(s2.main, s1.main);
}
