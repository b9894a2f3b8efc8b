/*
 * Checks the list shown to the user: visibleApplications() filters the snapshots by a query and
 * sorts them by the chosen order. The second test covers the text form of the orders, which must
 * convert both ways.
 */
#include "core/VisibleApplications.h"

#include <gtest/gtest.h>

using namespace tarnhalt;

namespace {

ApplicationSnapshot snap(std::int32_t pid, QString name, std::uint64_t memory, std::optional<double> cpu,
                         bool frozen = false, std::optional<QString> bundleID = std::nullopt)
{
    ApplicationSnapshot s;
    s.pid = pid;
    s.name = name;
    s.memory = memory;
    s.cpuPercent = cpu;
    s.isFrozen = frozen;
    s.bundleID = bundleID;
    return s;
}

}  // namespace

TEST(VisibleApplications, FilterAndSort)
{
    // The values are full of ties: four applications use 100 of memory, two have a CPU figure of
    // 10 and two share a name.
    const std::vector<ApplicationSnapshot> apps{snap(1, "Zeta", 500, 10.0),
                                                snap(2, "alpha 10", 100, std::nullopt),
                                                snap(3, "Alpha 2", 100, 50.0),
                                                snap(4, "Tiny", 1, std::nullopt, true),
                                                snap(5, "Mail", 100, 10.0, false, QStringLiteral("org.example.Post")),
                                                snap(6, "Alpha 2", 100, std::nullopt)};
    struct Case {
        const char* what;
        QString query;
        ApplicationOrder order;
        std::vector<std::int32_t> pids;
    };
    // By CPU, 5 and 1 tie at 10.0 and the name decides, Mail before Zeta, although 1 uses more
    // memory. By name, "Alpha 2" comes before "alpha 10" because 2 is less than 10, and pid 3
    // before 6 because the names are equal.
    const Case cases[] = {
        {"frozen first, then memory, name, pid", "", ApplicationOrder::memory, {4, 1, 3, 6, 2, 5}},
        {"no CPU figure last, by name then pid", "", ApplicationOrder::cpu, {4, 3, 5, 1, 6, 2}},
        {"numbers in names by value", "", ApplicationOrder::name, {4, 3, 6, 2, 5, 1}},
        {"trimmed, in any case", "  ALPHA ", ApplicationOrder::name, {3, 6, 2}},
        {"the bundle ID matches too", "post", ApplicationOrder::name, {5}},
        {"only white space shows all", " \n ", ApplicationOrder::memory, {4, 1, 3, 6, 2, 5}},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> pids;
        for (const ApplicationSnapshot& a : visibleApplications(apps, c.query, c.order))
            pids.push_back(a.pid);
        EXPECT_EQ(pids, c.pids) << c.what;
    }
}

TEST(ApplicationOrder, RawValuesAreTheEnumeratorNamesInMenuOrder)
{
    QStringList raw;
    for (ApplicationOrder o : kApplicationOrders) {
        raw.append(rawValue(o));
        EXPECT_EQ(applicationOrderFromRaw(rawValue(o)), o);
    }
    EXPECT_EQ(raw, QStringList({"memory", "cpu", "name"}));
    // The match is exact: other capitals, a trailing space or a qualified name give no order, not
    // a default one.
    for (const char* other : {"", "Memory", "ApplicationOrder::cpu", "name ", "size"})
        EXPECT_EQ(applicationOrderFromRaw(QString::fromLatin1(other)), std::nullopt) << other;
}
