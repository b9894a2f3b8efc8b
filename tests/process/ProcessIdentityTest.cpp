/*
 * Checks when a stored process identity may be taken for a process seen now, and that equality and
 * hashing tell nearly equal identities apart. Pid, start time and path work together, because the
 * system hands out pids again.
 */
#include "process/ProcessRecords.h"

#include <gtest/gtest.h>

using namespace tarnhalt;

TEST(ProcessIdentity, MatchesOnlyTheSameLivingProcess)
{
    const ProcessIdentity id{500, 10, 20, "/opt/App/app"};
    struct Case {
        const char* what;
        ProcessIdentity stored;
        std::uint64_t s, us;
        QString path;
        bool expected;
    };
    // Two empty paths do not match although they are equal, since an unknown path proves nothing.
    // Pids 0 and 1 are refused even when every field agrees; pid 2 is accepted.
    const Case cases[] = {
        {"same", id, 10, 20, "/opt/App/app", true},
        {"one microsecond apart", id, 10, 21, "/opt/App/app", false},
        {"other second", id, 11, 20, "/opt/App/app", false},
        {"other path", id, 10, 20, "/opt/App/other", false},
        {"empty fresh path", id, 10, 20, "", false},
        {"empty stored path", {500, 10, 20, ""}, 10, 20, "", false},
        {"pid 1", {1, 10, 20, "/sbin/init"}, 10, 20, "/sbin/init", false},
        {"pid 0", {0, 10, 20, "/k"}, 10, 20, "/k", false},
        {"pid 2", {2, 10, 20, "/k"}, 10, 20, "/k", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.stored.matches(c.s, c.us, c.path), c.expected) << c.what;
}

TEST(ProcessIdentity, EqualityAndHashUseEveryField)
{
    const ProcessIdentity a{500, 10, 20, "/a"};
    const ProcessIdentity b{500, 10, 20, "/b"};
    EXPECT_NE(a, b);
    // Unequal values may share a hash in general; these must differ to show that the path goes
    // into it.
    EXPECT_NE(qHash(a), qHash(b));
    EXPECT_EQ(a, (ProcessIdentity{500, 10, 20, "/a"}));
    const ProcessKey k1{500, 10, 20};
    const ProcessKey k2{500, 10, 21};
    EXPECT_NE(k1, k2);
    EXPECT_NE(qHash(k1), qHash(k2));
    // The key leaves out the path, so a and b would share it.
    EXPECT_EQ(a.key(), k1);
}
