/*
 * Fills the preferences from a key-value store once, at construction, then writes each later
 * change back under that preference's key. Loading goes through the same setters that callers use:
 * while isLoading_ is true, change() still assigns and signals but returns false, so nothing just
 * read is written again. Once the constructor clears the flag, a setter that really changes its
 * field signals first and saves second. A key that is not set leaves the field's initial value
 * standing.
 */
#include "prefs/AppSettings.h"

#include "base/EnumNames.h"
#include "base/StandardCompare.h"
#include "policy/FreezePolicy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace tarnhalt {
namespace {

const QString kAppearance = QStringLiteral("appearance");
const QString kRefreshSeconds = QStringLiteral("refreshSeconds");
const QString kAlertsEnabled = QStringLiteral("alertsEnabled");
const QString kCpuThreshold = QStringLiteral("cpuThreshold");
const QString kMemoryThresholdGB = QStringLiteral("memoryThresholdGB");
// The stored key has a prefix that the property and setter names lack; changing it to match them
// would orphan values already stored.
const QString kCooldownMinutes = QStringLiteral("alertCooldownMinutes");
const QString kAcknowledgedFreezeWarning = QStringLiteral("acknowledgedFreezeWarning");
const QString kProtectedApps = QStringLiteral("protectedApps");

double clamp(double value, double low, double high)
{
    // std::clamp would hand NaN back unchanged, because both of its comparisons are false for NaN,
    // so NaN becomes the low end here.
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

qint64 clamp(qint64 value, qint64 low, qint64 high)
{
    return std::clamp(value, low, high);
}

bool isRefreshChoice(qint64 value)
{
    return std::find(kRefreshChoices.begin(), kRefreshChoices.end(), value) != kRefreshChoices.end();
}

}  // namespace

QString rawValue(AppearanceChoice choice)
{
    return enumName(choice);
}

std::optional<AppearanceChoice> appearanceFromRaw(const QString& raw)
{
    return enumFromName<AppearanceChoice>(raw);
}

QByteArray encodeProtectedApps(const QList<ProtectedApp>& apps)
{
    QJsonArray array;
    for (const ProtectedApp& app : apps)
        array.append(QJsonObject{{"bundleID", app.bundleID}, {"name", app.name}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// One malformed entry rejects the whole list, so a caller gets either every stored entry or
// nothing. An empty array is valid and gives an empty list. Duplicate bundle IDs are not filtered
// here.
std::optional<QList<ProtectedApp>> decodeProtectedApps(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<ProtectedApp> apps;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        if (!v.isObject() || !o.value("bundleID").isString() || !o.value("name").isString())
            return std::nullopt;
        apps.append({o.value("bundleID").toString(), o.value("name").toString()});
    }
    return apps;
}

void sortByName(QList<ProtectedApp>& apps)
{
    std::stable_sort(apps.begin(), apps.end(),
                     [](const ProtectedApp& a, const ProtectedApp& b) { return standardCompare(a.name, b.name) < 0; });
}

AppSettings::AppSettings(KeyValueStore& defaults, QObject* parent) : QObject(parent), defaults_(defaults)
{
    load();
    isLoading_ = false;
}

void AppSettings::load()
{
    if (auto raw = stringValue(defaults_, kAppearance)) {
        if (auto choice = appearanceFromRaw(*raw))
            setAppearance(*choice);
    }
    // A missing key reads as 0, which is not one of the refresh choices, so the initial 2 seconds
    // stays in force.
    if (const qint64 refresh = integerValue(defaults_, kRefreshSeconds); isRefreshChoice(refresh))
        setRefreshSeconds(refresh);
    if (defaults_.value(kAlertsEnabled))
        setAlertsEnabled(boolValue(defaults_, kAlertsEnabled));
    // Presence is tested first because a missing key reads as 0, which would clamp to 20 and
    // replace the initial 80.
    if (defaults_.value(kCpuThreshold))
        setCpuThreshold(clamp(doubleValue(defaults_, kCpuThreshold), 20.0, 400.0));
    if (defaults_.value(kMemoryThresholdGB))
        setMemoryThresholdGB(clamp(doubleValue(defaults_, kMemoryThresholdGB), 0.5, 16.0));
    // Zero covers a missing key and keeps the initial 15 minutes. A stored 3 is raised to 5, and a
    // stored 500 is lowered to 120.
    if (const qint64 cooldown = integerValue(defaults_, kCooldownMinutes); cooldown > 0)
        setCooldownMinutes(clamp(cooldown, qint64{5}, qint64{120}));
    setAcknowledgedFreezeWarning(boolValue(defaults_, kAcknowledgedFreezeWarning));
    // Undecodable data is ignored but left stored until the list next changes.
    if (auto data = dataValue(defaults_, kProtectedApps)) {
        if (auto apps = decodeProtectedApps(*data))
            setProtectedApps(*apps);
    }
}

// Listeners connected directly run inside the emit, before the calling setter saves, so they see
// the new field while the store still holds the previous value.
template <typename T>
bool AppSettings::change(T& field, const T& value, void (AppSettings::*changed)())
{
    if (field == value)
        return false;
    field = value;
    Q_EMIT(this->*changed)();
    return live();
}

void AppSettings::save(const QString& key, const QVariant& value)
{
    if (const auto error = defaults_.setValue(key, value))
        Q_EMIT saveFailed(*error);
}

void AppSettings::setAppearance(AppearanceChoice value)
{
    if (!change(appearance_, value, &AppSettings::appearanceChanged))
        return;
    save(kAppearance, rawValue(value));
}

void AppSettings::setRefreshSeconds(qint64 value)
{
    // An invalid interval always ends as 2, written, with one signal.
    const bool valid = isRefreshChoice(value);
    if (valid && value == refreshSeconds_)
        return;
    if (!valid && !live())
        return;
    const qint64 stored = valid ? value : 2;
    // With 5 in force, a request for 7 becomes 2 and change() sends the signal. With 2 in force,
    // the field is already equal, so change() returns false and the last line of this method
    // signals after the save.
    const bool changed = change(refreshSeconds_, stored, &AppSettings::refreshSecondsChanged);
    // change() also returns false while loading, so this must be ruled out before `changed` can be
    // read as "no signal sent yet".
    if (!live())
        return;
    save(kRefreshSeconds, stored);
    if (!changed)
        Q_EMIT refreshSecondsChanged();
}

void AppSettings::setAlertsEnabled(bool value)
{
    if (change(alertsEnabled_, value, &AppSettings::alertsEnabledChanged))
        save(kAlertsEnabled, value);
}

// Only the saved copy is limited: 500 stays 500 in the field, is stored as 400, and comes back as
// 400 at the next load.
void AppSettings::setCpuThreshold(double value)
{
    if (change(cpuThreshold_, value, &AppSettings::cpuThresholdChanged))
        save(kCpuThreshold, clamp(value, 20.0, 400.0));
}

void AppSettings::setMemoryThresholdGB(double value)
{
    if (change(memoryThresholdGB_, value, &AppSettings::memoryThresholdGBChanged))
        save(kMemoryThresholdGB, clamp(value, 0.5, 16.0));
}

void AppSettings::setCooldownMinutes(qint64 value)
{
    if (change(cooldownMinutes_, value, &AppSettings::cooldownMinutesChanged))
        save(kCooldownMinutes, clamp(value, qint64{5}, qint64{120}));
}

void AppSettings::setAcknowledgedFreezeWarning(bool value)
{
    if (change(acknowledgedFreezeWarning_, value, &AppSettings::acknowledgedFreezeWarningChanged))
        save(kAcknowledgedFreezeWarning, value);
}

void AppSettings::setProtectedApps(const QList<ProtectedApp>& value)
{
    if (change(protectedApps_, value, &AppSettings::protectedAppsChanged))
        save(kProtectedApps, encodeProtectedApps(value));
}

// Adding a bundle ID that is already listed replaces its entry, and so its name. Removing,
// appending and sorting are applied as separate changes, each signalled and saved if it alters the
// list. Adding B to A, C skips the first, then announces A, C, B and finally A, B, C.
void AppSettings::addProtectedApp(const QString& bundleID, const QString& name)
{
    if (essentialBundleIDs().contains(bundleID))
        return;
    QList<ProtectedApp> apps = protectedApps_;
    apps.removeIf([&](const ProtectedApp& a) { return a.bundleID == bundleID; });
    setProtectedApps(apps);
    apps.append({bundleID, name});
    setProtectedApps(apps);
    sortByName(apps);
    setProtectedApps(apps);
}

// An unknown bundle ID leaves the copy equal to the current list, so change() neither signals nor
// saves.
void AppSettings::removeProtectedApp(const QString& bundleID)
{
    QList<ProtectedApp> apps = protectedApps_;
    apps.removeIf([&](const ProtectedApp& a) { return a.bundleID == bundleID; });
    setProtectedApps(apps);
}

}  // namespace tarnhalt
