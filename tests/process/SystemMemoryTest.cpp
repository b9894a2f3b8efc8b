/*
 * Checks how memory pressure is classified and how it is read from proc files. A pressure level,
 * where one is known, decides over the used fraction; levels come from pressure stall text, and
 * the fraction from meminfo. The last test joins these steps over a temporary directory laid out
 * like /proc, then reads the real machine.
 */
#include "process/SystemMemory.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcMemorySource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace tarnhalt;
using tarnhalt::test::TempDir;

TEST(MemoryPressure, Classification)
{
    using P = MemoryPressure;
    struct Case {
        std::optional<std::int32_t> level;
        double fraction;
        P expected;
    };
    // Levels 1, 2, 4 and 8 win over any fraction: 1 at 0.99 is still normal. Other values, such as
    // 3 and 0, fall back to the fraction, as a missing level does. Its limits are inclusive:
    // warning from 0.80, urgent from 0.90, critical from 0.95. NaN reads as normal.
    const Case cases[] = {
        {4, 0.5, P::urgent},
        {1, 0.99, P::normal},
        {8, 0.1, P::critical},
        {2, 0.0, P::warning},
        {3, 0.85, P::warning},
        {0, 0.97, P::critical},
        {std::nullopt, 0.90, P::urgent},
        {std::nullopt, 0.80, P::warning},
        {std::nullopt, 0.7999999, P::normal},
        {std::nullopt, 0.95, P::critical},
        {std::nullopt, 0.9499, P::urgent},
        {std::nullopt, std::nan(""), P::normal},
    };
    // A missing level prints as -1.
    for (const Case& c : cases)
        EXPECT_EQ(classifyPressure(c.level, c.fraction), c.expected) << (c.level ? *c.level : -1) << " " << c.fraction;
    const std::pair<P, const char*> names[] = {
        {P::normal, "normal"}, {P::warning, "warning"}, {P::urgent, "urgent"}, {P::critical, "critical"}};
    // Each name must survive the trip to text and back.
    for (const auto& [pressure, name] : names) {
        EXPECT_EQ(rawValue(pressure), name);
        EXPECT_EQ(memoryPressureFromRaw(name), pressure) << name;
    }
    // Parsing is exact: neither another case nor a qualified name is accepted.
    EXPECT_FALSE(memoryPressureFromRaw("Critical"));
    EXPECT_FALSE(memoryPressureFromRaw("Pressure::critical"));
}

TEST(MemoryPressure, LevelFromPressureStallInformation)
{
    // Only the ten-second averages vary; the other fields stay at fixed values.
    auto psi = [](const char* some, const char* full) {
        return QByteArray("some avg10=") + some + " avg60=0.00 avg300=0.00 total=1\nfull avg10=" + full +
               " avg60=0.00 avg300=0.00 total=1\n";
    };
    EXPECT_EQ(pressureLevelFromPSI(psi("0.00", "0.00")), 1);
    // The "some" average reaches level 2 at exactly 7.00, not at 6.99.
    EXPECT_EQ(pressureLevelFromPSI(psi("6.99", "0.00")), 1);
    EXPECT_EQ(pressureLevelFromPSI(psi("7.00", "0.00")), 2);
    // A "full" average just below 10 stays at level 4; at 10.00 the next line's gives 8.
    EXPECT_EQ(pressureLevelFromPSI(psi("10.00", "9.99")), 4);
    EXPECT_EQ(pressureLevelFromPSI(psi("12.00", "10.00")), 8);
    // Text without readable averages gives no level, rather than level 1.
    EXPECT_FALSE(pressureLevelFromPSI(""));
    EXPECT_FALSE(pressureLevelFromPSI("garbage"));
}

TEST(SystemMemory, ReadsMeminfoAndPressureFromProc)
{
    TempDir proc;
    // Used memory is total less available: 1000000 - 150000 = 850000 kB. Counting from MemFree
    // would give 990000 instead.
    const QByteArray meminfo = "MemTotal:       1000000 kB\nMemFree:          10000 kB\n"
                               "MemAvailable:    150000 kB\nBuffers: 1 kB\n";
    proc.write("meminfo", meminfo);
    // Without PSI the used fraction (0.85) decides.
    auto s = readSystemMemory(ProcMemorySource(proc.path()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->total, 1000000ULL * 1024);
    EXPECT_EQ(s->used, 850000ULL * 1024);
    EXPECT_EQ(s->pressure, MemoryPressure::warning);

    // A machine full of cache that never stalls reads normal.
    proc.write("pressure/memory", "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
                                  "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
    // Meminfo still says 0.85 used, which alone would be a warning; the level from the pressure
    // file overrules it.
    EXPECT_EQ(readSystemMemory(ProcMemorySource(proc.path()))->pressure, MemoryPressure::normal);
    proc.write("pressure/memory", "some avg10=40.00 avg60=0.00 avg300=0.00 total=0\n"
                                  "full avg10=25.00 avg60=0.00 avg300=0.00 total=0\n");
    // A "full" average of 25 is past 10, so this is level 8.
    EXPECT_EQ(readSystemMemory(ProcMemorySource(proc.path()))->pressure, MemoryPressure::critical);

    // More available than total: used is 0, never negative.
    proc.write("meminfo", "MemTotal: 100 kB\nMemAvailable: 200 kB\n");
    EXPECT_EQ(readSystemMemory(ProcMemorySource(proc.path()))->used, 0u);

    // A zero total, a missing MemAvailable and a total that is no number each yield no reading at
    // all.
    for (const QByteArray& bad : {QByteArray("MemTotal: 0 kB\nMemAvailable: 0 kB\n"), QByteArray("MemTotal: 100 kB\n"),
                                  QByteArray("MemTotal: x kB\nMemAvailable: 1 kB\n")}) {
        proc.write("meminfo", bad);
        EXPECT_FALSE(readSystemMemory(ProcMemorySource(proc.path()))) << bad.constData();
    }
    // The directory does not exist, so there is no meminfo to read.
    EXPECT_FALSE(readSystemMemory(ProcMemorySource(proc.file("missing"))));

    // The real machine.
    auto real = readSystemMemory(linuxPlatform().memory);
    ASSERT_TRUE(real);
    EXPECT_GT(real->total, 0u);
    // Holds on any machine, since the actual figures cannot be known here.
    EXPECT_LE(real->used, real->total);
}
