/*
 * Exercises the settings object against real INI files: what it makes of stored values, what it
 * writes back, and when it signals a change. Data goes from the file through a QSettingsStore into
 * AppSettings, whose setters write to the same store. AppSettings is given the store by reference,
 * so the tests create the store first and let it go last. Where a test inspects the file itself,
 * it calls sync() beforehand, so that pending writes have reached the disk.
 */
#include "prefs/AppSettings.h"
#include "platform/linux/QSettingsStore.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <utility>

using namespace tarnhalt;
using tarnhalt::test::TempDir;

namespace {

// A real INI settings file in a temporary folder, read back as a fresh
// QSettings would after a restart.
struct IniFile {
    // Must stay above path, whose initialiser calls dir.file(); members are initialised in the
    // order they are declared.
    TempDir dir;
    QString path = dir.file("Tarnhalt.conf");

    // Writes the file before opening the store, so the store starts with the seeded content.
    // QSettings keeps keys without a group under [General], which is why the body needs no header
    // of its own.
    std::unique_ptr<QSettingsStore> seeded(const QByteArray& body)
    {
        dir.write("Tarnhalt.conf", "[General]\n" + body);
        return std::make_unique<QSettingsStore>(path);
    }
    // Gives the raw bytes on disk, not the store's view. A file that can't be opened reads as
    // empty, so a test for a missing file has to ask QFileInfo instead.
    QByteArray text() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The stored value after a restart.
    std::optional<QVariant> stored(const QString& key) const { return QSettingsStore(path).value(key); }
};

}  // namespace

TEST(AppSettings, FreshStoreHasDefaultsAndWritesNothing)
{
    IniFile ini;
    QSettingsStore store(ini.path);
    AppSettings s(store);
    // Flushes first, so that a default written by the constructor would show up as a file in the
    // last check.
    store.sync();
    EXPECT_EQ(s.appearance(), AppearanceChoice::system);
    EXPECT_EQ(s.refreshSeconds(), 2);
    EXPECT_FALSE(s.alertsEnabled());
    EXPECT_EQ(s.cpuThreshold(), 80.0);
    EXPECT_EQ(s.memoryThresholdGB(), 2.0);
    EXPECT_EQ(s.cooldownMinutes(), 15);
    EXPECT_FALSE(s.acknowledgedFreezeWarning());
    EXPECT_TRUE(s.protectedApps().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ini.path));
}

TEST(AppSettings, LoadValidatesEveryKeyAndWritesNothingBack)
{
    // One line of the INI file and the test its loaded value must pass.
    struct Case {
        QByteArray stored;
        std::function<bool(const AppSettings&)> check;
    };
    // Bad values are handled by kind. A refresh interval that isn't offered, such as 3, becomes
    // the default 2. Thresholds are clamped, CPU to 20–400 and memory to 0.5–16, and the text
    // "lots" ends at the lower limit 20, not at the default 80. A cooldown of 0 or -3 gives the
    // default 15, while 3 is raised to 5 and 500 lowered to 120.
    const Case cases[] = {
        {"appearance=dark", [](auto& s) { return s.appearance() == AppearanceChoice::dark; }},
        {"appearance=Dark", [](auto& s) { return s.appearance() == AppearanceChoice::system; }},
        {"appearance=7", [](auto& s) { return s.appearance() == AppearanceChoice::system; }},
        {"refreshSeconds=3", [](auto& s) { return s.refreshSeconds() == 2; }},
        {"refreshSeconds=10", [](auto& s) { return s.refreshSeconds() == 10; }},
        {"refreshSeconds=0", [](auto& s) { return s.refreshSeconds() == 2; }},
        {"refreshSeconds=fast", [](auto& s) { return s.refreshSeconds() == 2; }},
        {"alertsEnabled=true", [](auto& s) { return s.alertsEnabled(); }},
        {"alertsEnabled=false", [](auto& s) { return !s.alertsEnabled(); }},
        {"cpuThreshold=1000", [](auto& s) { return s.cpuThreshold() == 400.0; }},
        {"cpuThreshold=5", [](auto& s) { return s.cpuThreshold() == 20.0; }},
        {"cpuThreshold=150.5", [](auto& s) { return s.cpuThreshold() == 150.5; }},
        {"cpuThreshold=lots", [](auto& s) { return s.cpuThreshold() == 20.0; }},
        {"memoryThresholdGB=0.1", [](auto& s) { return s.memoryThresholdGB() == 0.5; }},
        {"memoryThresholdGB=64", [](auto& s) { return s.memoryThresholdGB() == 16.0; }},
        {"alertCooldownMinutes=0", [](auto& s) { return s.cooldownMinutes() == 15; }},
        {"alertCooldownMinutes=-3", [](auto& s) { return s.cooldownMinutes() == 15; }},
        {"alertCooldownMinutes=3", [](auto& s) { return s.cooldownMinutes() == 5; }},
        {"alertCooldownMinutes=500", [](auto& s) { return s.cooldownMinutes() == 120; }},
        {"acknowledgedFreezeWarning=true", [](auto& s) { return s.acknowledgedFreezeWarning(); }},
        {R"x(protectedApps="@ByteArray([{\"bundleID\":\"b\",\"name\":\"Z\"},{\"bundleID\":\"a\",\"name\":\"A\"}])")x",
         [](auto& s) {  // taken as stored: not sorted
             return s.protectedApps() == QList<ProtectedApp>{{"b", "Z"}, {"a", "A"}};
         }},
        {"protectedApps=@ByteArray(not json)", [](auto& s) { return s.protectedApps().isEmpty(); }},
        {"protectedApps=@ByteArray([{\"bundleID\":\"b\"}])", [](auto& s) { return s.protectedApps().isEmpty(); }},
    };
    // Each case gets its own folder and file, so no stored key carries over to the next.
    for (const Case& c : cases) {
        IniFile ini;
        auto store = ini.seeded(c.stored);
        const QByteArray before = ini.text();
        AppSettings s(*store);
        store->sync();
        EXPECT_TRUE(c.check(s)) << c.stored.constData();
        // Compares bytes: with cpuThreshold=1000 the getter says 400, yet the file still holds
        // 1000. Loading corrects the value in memory and leaves the user's file alone.
        EXPECT_EQ(ini.text(), before) << c.stored.constData();
    }
}

// The names are what settings files hold, whatever the enumerators are called.
TEST(AppSettings, AppearanceIsStoredByName)
{
    const std::pair<AppearanceChoice, const char*> names[] = {
        {AppearanceChoice::system, "system"}, {AppearanceChoice::light, "light"}, {AppearanceChoice::dark, "dark"}};
    for (const auto& [choice, name] : names) {
        EXPECT_EQ(rawValue(choice), name);
        EXPECT_EQ(appearanceFromRaw(name), choice) << name;
    }
    // Matching is exact: other case, the C++ spelling and a trailing space are all rejected.
    for (const char* other : {"", "DARK", "AppearanceChoice::dark", "dark "})
        EXPECT_FALSE(appearanceFromRaw(other)) << other;

    IniFile ini;
    QSettingsStore store(ini.path);
    AppSettings s(store);
    s.setAppearance(AppearanceChoice::dark);
    store.sync();
    // The newlines on both sides pin the whole line, so a longer value or a different key ending
    // in "appearance" would not pass.
    EXPECT_TRUE(ini.text().contains("\nappearance=dark\n")) << ini.text().constData();
}

TEST(AppSettings, WritesClampAndSurviveARestart)
{
    IniFile ini;
    {
        // No sync() here: the block's end destroys s and then the store, and the values must be on
        // disk by then for the second store to read them.
        QSettingsStore store(ini.path);
        AppSettings s(store);
        s.setAppearance(AppearanceChoice::light);
        s.setRefreshSeconds(5);
        s.setAlertsEnabled(true);
        // Out of range on purpose: 500 is clamped to 400 and the 0.2 below to 0.5 on the way to
        // the store, which shows after the reload.
        s.setCpuThreshold(500);
        s.setMemoryThresholdGB(0.2);
        s.setCooldownMinutes(30);
        s.setAcknowledgedFreezeWarning(true);
        s.addProtectedApp("org.example.Editor", "Editor");
        EXPECT_EQ(s.cpuThreshold(), 500.0);  // the property keeps what was set
    }
    QSettingsStore store(ini.path);
    AppSettings s(store);
    EXPECT_EQ(s.appearance(), AppearanceChoice::light);
    EXPECT_EQ(s.refreshSeconds(), 5);
    EXPECT_TRUE(s.alertsEnabled());
    EXPECT_EQ(s.cpuThreshold(), 400.0);
    EXPECT_EQ(s.memoryThresholdGB(), 0.5);
    EXPECT_EQ(s.cooldownMinutes(), 30);
    EXPECT_TRUE(s.acknowledgedFreezeWarning());
    EXPECT_EQ(s.protectedApps(), (QList<ProtectedApp>{{"org.example.Editor", "Editor"}}));
}

TEST(AppSettings, CallbacksAndNotificationsOnlyOnRealChange)
{
    IniFile ini;
    QSettingsStore store(ini.path);
    AppSettings s(store);
    int appearanceCalls = 0, refreshCalls = 0;
    QObject::connect(&s, &AppSettings::appearanceChanged, [&] { ++appearanceCalls; });
    QObject::connect(&s, &AppSettings::refreshSecondsChanged, [&] { ++refreshCalls; });
    QSignalSpy appearanceSpy(&s, &AppSettings::appearanceChanged);

    s.setAppearance(AppearanceChoice::system);  // equal: nothing
    EXPECT_EQ(appearanceCalls, 0);
    // Setting the default again must not even create the key.
    EXPECT_FALSE(store.value("appearance"));
    s.setAppearance(AppearanceChoice::dark);
    s.setAppearance(AppearanceChoice::dark);
    EXPECT_EQ(appearanceCalls, 1);
    EXPECT_EQ(appearanceSpy.count(), 1);

    s.setRefreshSeconds(2);  // equal: nothing
    EXPECT_EQ(refreshCalls, 0);
    EXPECT_FALSE(store.value("refreshSeconds"));
    // Unlike a threshold, a bad interval is corrected in the property too. The value was 2 and
    // ends as 2, but the attempt still counts as a change.
    s.setRefreshSeconds(7);  // invalid: 2 is written and the callback runs once
    EXPECT_EQ(s.refreshSeconds(), 2);
    EXPECT_EQ(refreshCalls, 1);
    EXPECT_EQ(integerValue(store, "refreshSeconds"), 2);
    s.setRefreshSeconds(10);
    s.setRefreshSeconds(7);
    EXPECT_EQ(s.refreshSeconds(), 2);
    // One call from the first 7, one for 10, and one for the second 7, which falls back to 2.
    EXPECT_EQ(refreshCalls, 3);
    s.setCpuThreshold(500);
    // The clamped value is in the store at once, without a sync().
    EXPECT_EQ(doubleValue(store, "cpuThreshold"), 400.0);
}

TEST(AppSettings, ProtectedAppsStayUniqueAndSortedByNumber)
{
    IniFile ini;
    // Starts from data that can't be decoded, to show that it reads as an empty list and which
    // calls overwrite it.
    auto store = ini.seeded("protectedApps=@ByteArray(broken)");
    AppSettings s(*store);
    EXPECT_TRUE(s.protectedApps().isEmpty());
    EXPECT_EQ(dataValue(*store, "protectedApps"), QByteArray("broken"));  // kept until changed

    // This bundle is essential to the freeze policy, so adding it is refused: the list stays empty
    // and the stored bytes stay as they were.
    s.addProtectedApp("com.apple.finder", "Finder");
    EXPECT_TRUE(s.protectedApps().isEmpty());
    EXPECT_EQ(dataValue(*store, "protectedApps"), QByteArray("broken"));

    // The first accepted app replaces the broken data. Sorting ignores case and compares digits as
    // numbers, so "app 2" comes before "App 10".
    s.addProtectedApp("org.example.a10", "App 10");
    s.addProtectedApp("org.example.a2", "app 2");
    s.addProtectedApp("org.example.z", "Zed");
    using L = QList<ProtectedApp>;
    EXPECT_EQ(s.protectedApps(),
              (L{{"org.example.a2", "app 2"}, {"org.example.a10", "App 10"}, {"org.example.z", "Zed"}}));
    // The bundle ID is the key: adding it again renames the entry instead of creating a second
    // one, and the list is sorted anew.
    s.addProtectedApp("org.example.z", "Aardvark");  // replaced, moves to the front
    EXPECT_EQ(s.protectedApps(),
              (L{{"org.example.z", "Aardvark"}, {"org.example.a2", "app 2"}, {"org.example.a10", "App 10"}}));
    EXPECT_EQ(decodeProtectedApps(*dataValue(*store, "protectedApps")), s.protectedApps());

    // Created after the additions, so the count covers removals alone; removing an unknown ID must
    // not signal.
    QSignalSpy spy(&s, &AppSettings::protectedAppsChanged);
    s.removeProtectedApp("org.example.none");
    EXPECT_EQ(spy.count(), 0);
    s.removeProtectedApp("org.example.a2");
    EXPECT_EQ(s.protectedApps(), (L{{"org.example.z", "Aardvark"}, {"org.example.a10", "App 10"}}));
    EXPECT_EQ(decodeProtectedApps(*dataValue(*store, "protectedApps")), s.protectedApps());

    // Equal names keep their order.
    L same{{"x", "Same"}, {"y", "same"}, {"w", "Same"}};
    // The three names are equal when case is ignored, so the sort must be stable. Breaking ties by
    // ID would put w first.
    sortByName(same);
    EXPECT_EQ(same, (L{{"x", "Same"}, {"y", "same"}, {"w", "Same"}}));
}
