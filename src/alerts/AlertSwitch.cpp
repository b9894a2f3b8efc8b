/*
 * Writes the alerts setting at once when switched off, but only after the notification center
 * grants permission when switched on. set numbers each request, and answer drops a reply whose
 * number is no longer awaited. The setting is changed before reschedule runs.
 */
#include "alerts/AlertSwitch.h"

#include "alerts/NotificationCenter.h"
#include "prefs/AppSettings.h"

#include <QPointer>

namespace tarnhalt {

AlertSwitch::AlertSwitch(AppSettings& settings, NotificationCenter& center, AlertGate& gate, QObject* parent)
    : QObject(parent), settings_(settings), center_(center), gate_(gate)
{
}

void AlertSwitch::set(bool on)
{
    setError(std::nullopt);
    if (!on) {
        awaited_.reset();
        settings_.setAlertsEnabled(false);
        if (reschedule)
            reschedule();
        return;
    }
    const quint64 request = ++requests_;
    awaited_ = request;
    // The reply may come after this object is destroyed; the QPointer is null by then.
    QPointer<AlertSwitch> self(this);
    center_.requestPermission([self, request](bool granted) {
        if (self)
            self->answer(request, granted);
    });
}

void AlertSwitch::answer(quint64 request, bool granted)
{
    if (awaited_ != request)
        return;
    awaited_.reset();
    if (!granted) {
        settings_.setAlertsEnabled(false);
        setError(kAlertsRefusedMessage);
        return;
    }
    settings_.setAlertsEnabled(true);
    // Old streaks and firing times go, so an alert needs three new heavy samples.
    gate_ = AlertGate(3, static_cast<double>(settings_.cooldownMinutes()) * 60.0);
    if (reschedule)
        reschedule();
    if (sampleNow)
        sampleNow();
}

void AlertSwitch::setError(std::optional<QString> error)
{
    if (error_ == error)
        return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

}  // namespace tarnhalt
