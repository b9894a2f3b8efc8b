#include "support/ModelFixture.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/resource.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

// A service left out, or a factory that makes nothing, stops the program at
// construction with the service's name, before anything could fall back to
// the real system or reach a service that is not there.
TEST(MonitorServicesDeathTest, TheModelRefusesAMissingService)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each refusal aborts: no core file for it.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct Case {
        const char* message;
        std::function<void(MonitorServices&)> change;
    };
    const Case cases[] = {
        {"the process facts service is missing", [](MonitorServices& s) { s.facts = nullptr; }},
        {"the system memory service is missing", [](MonitorServices& s) { s.memory = nullptr; }},
        {"the signaller service is missing", [](MonitorServices& s) { s.signaller = nullptr; }},
        {"the scope freezer service is missing", [](MonitorServices& s) { s.scopes = nullptr; }},
        {"the workspace service is missing", [](MonitorServices& s) { s.workspace = nullptr; }},
        {"the login item service is missing", [](MonitorServices& s) { s.makeLoginService = nullptr; }},
        {"the notification center service is missing", [](MonitorServices& s) { s.makeNotificationCenter = nullptr; }},
        {"the instance lock service is missing", [](MonitorServices& s) { s.holdsInstanceLock = nullptr; }},
        {"the appearance service is missing", [](MonitorServices& s) { s.applyAppearance = nullptr; }},
        {"the login item factory made nothing",
         [](MonitorServices& s) { s.makeLoginService = [] { return nullptr; }; }},
        {"the notification center factory made nothing",
         [](MonitorServices& s) { s.makeNotificationCenter = [] { return nullptr; }; }},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        MonitorServices s = f.services();
        c.change(s);
        EXPECT_DEATH(MonitorModel(f.settings, f.ledger, s), c.message) << c.message;
    }

    // With every service there, the same fixture makes a model.
    ModelFixture f;
    f.make();
    EXPECT_TRUE(f.model);
}
