#pragma once

#include "alerts/AlertGate.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarnhalt {

class AppSettings;
class NotificationCenter;

inline const QString kAlertsRefusedMessage =
    QStringLiteral("Notifications are unavailable: no notification service answers on this desktop.");

// The alerts switch. Turning alerts on asks the notification service first
// and takes effect only when it says yes; a refusal leaves them off with a
// message until the switch is used again. Lives on the main thread.
class AlertSwitch : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)

public:
    // The gate is replaced by a fresh one whenever alerts are turned on.
    AlertSwitch(AppSettings& settings, NotificationCenter& center, AlertGate& gate, QObject* parent = nullptr);

    const std::optional<QString>& error() const { return error_; }

    void set(bool on);

    // The sampling cycle: rescheduled when alerts go on or off, and sampled
    // at once when they go on.
    std::function<void()> reschedule;
    std::function<void()> sampleNow;

Q_SIGNALS:
    void errorChanged();

private:
    void answer(quint64 request, bool granted);
    void setError(std::optional<QString> error);

    AppSettings& settings_;
    NotificationCenter& center_;
    AlertGate& gate_;
    std::optional<QString> error_;
    // Only the answer to the latest request counts, and none once the switch
    // has been turned off again: the user's last word wins.
    quint64 requests_ = 0;
    std::optional<quint64> awaited_;
};

}  // namespace tarnhalt
