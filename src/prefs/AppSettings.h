#pragma once

#include "prefs/KeyValueStore.h"

#include <QList>
#include <QObject>

#include <array>
#include <optional>
#include <ostream>

namespace tarnhalt {

// The enumerators' names are the values stored under "appearance".
struct AppearanceChoices {
    Q_GADGET
public:
    enum class Choice {
        system,
        light,
        dark,
    };
    Q_ENUM(Choice)
};
using AppearanceChoice = AppearanceChoices::Choice;

// In the order the Appearance pop-up offers them.
inline constexpr std::array<AppearanceChoice, 3> kAppearanceChoices{AppearanceChoice::system, AppearanceChoice::light,
                                                                    AppearanceChoice::dark};

QString rawValue(AppearanceChoice choice);
std::optional<AppearanceChoice> appearanceFromRaw(const QString& raw);

// An application the user protected from freezing.
struct ProtectedApp {
    QString bundleID;
    QString name;

    friend bool operator==(const ProtectedApp&, const ProtectedApp&) = default;
    friend void PrintTo(const ProtectedApp& app, std::ostream* os)
    {
        *os << "{" << app.bundleID.toStdString() << ", " << app.name.toStdString() << "}";
    }
};

// The only valid refresh intervals, in seconds.
inline constexpr std::array<qint64, 4> kRefreshChoices{1, 2, 5, 10};

// Every user preference, kept in the user-defaults store under eight keys,
// validated when read and clamped when written.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppearanceChoice appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(qint64 refreshSeconds READ refreshSeconds WRITE setRefreshSeconds NOTIFY refreshSecondsChanged)
    Q_PROPERTY(bool alertsEnabled READ alertsEnabled WRITE setAlertsEnabled NOTIFY alertsEnabledChanged)
    Q_PROPERTY(double cpuThreshold READ cpuThreshold WRITE setCpuThreshold NOTIFY cpuThresholdChanged)
    Q_PROPERTY(
        double memoryThresholdGB READ memoryThresholdGB WRITE setMemoryThresholdGB NOTIFY memoryThresholdGBChanged)
    Q_PROPERTY(qint64 cooldownMinutes READ cooldownMinutes WRITE setCooldownMinutes NOTIFY cooldownMinutesChanged)
    Q_PROPERTY(bool acknowledgedFreezeWarning READ acknowledgedFreezeWarning WRITE setAcknowledgedFreezeWarning NOTIFY
                   acknowledgedFreezeWarningChanged)

public:
    explicit AppSettings(KeyValueStore& defaults, QObject* parent = nullptr);

    AppearanceChoice appearance() const { return appearance_; }
    qint64 refreshSeconds() const { return refreshSeconds_; }
    bool alertsEnabled() const { return alertsEnabled_; }
    double cpuThreshold() const { return cpuThreshold_; }
    double memoryThresholdGB() const { return memoryThresholdGB_; }
    qint64 cooldownMinutes() const { return cooldownMinutes_; }
    bool acknowledgedFreezeWarning() const { return acknowledgedFreezeWarning_; }
    const QList<ProtectedApp>& protectedApps() const { return protectedApps_; }

    void setAppearance(AppearanceChoice value);
    void setRefreshSeconds(qint64 value);
    void setAlertsEnabled(bool value);
    void setCpuThreshold(double value);
    void setMemoryThresholdGB(double value);
    void setCooldownMinutes(qint64 value);
    void setAcknowledgedFreezeWarning(bool value);
    void setProtectedApps(const QList<ProtectedApp>& value);

    // Ignores essential applications; keeps one entry per bundle ID; sorted by name.
    void addProtectedApp(const QString& bundleID, const QString& name);
    void removeProtectedApp(const QString& bundleID);

Q_SIGNALS:
    // Each after a real change; an invalid refresh interval, written as 2,
    // is announced once even where 2 was in force.
    void appearanceChanged();
    void refreshSecondsChanged();
    void alertsEnabledChanged();
    void cpuThresholdChanged();
    void memoryThresholdGBChanged();
    void cooldownMinutesChanged();
    void acknowledgedFreezeWarningChanged();
    void protectedAppsChanged();
    // A change could not be saved, for `error`: it holds only until the
    // program quits.
    void saveFailed(const QString& error);

private:
    void load();
    bool live() const { return !isLoading_; }
    // Assigns and notifies on a real change; true when it should be written.
    template <typename T>
    bool change(T& field, const T& value, void (AppSettings::*changed)());
    // Writes one key; a write that fails is reported, the value held.
    void save(const QString& key, const QVariant& value);

    KeyValueStore& defaults_;
    bool isLoading_ = true;
    AppearanceChoice appearance_ = AppearanceChoice::system;
    qint64 refreshSeconds_ = 2;
    bool alertsEnabled_ = false;
    double cpuThreshold_ = 80.0;
    double memoryThresholdGB_ = 2.0;
    qint64 cooldownMinutes_ = 15;
    bool acknowledgedFreezeWarning_ = false;
    QList<ProtectedApp> protectedApps_;
};

// The JSON text of a protected-applications list, and its strict reading.
QByteArray encodeProtectedApps(const QList<ProtectedApp>& apps);
std::optional<QList<ProtectedApp>> decodeProtectedApps(const QByteArray& json);

// Finder-like order: case-insensitive, numbers compared by value, stable.
void sortByName(QList<ProtectedApp>& apps);

}  // namespace tarnhalt
