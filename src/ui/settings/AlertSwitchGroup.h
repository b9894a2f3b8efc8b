#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace tarnhalt {

class SwitchButton;
class FormNote;

// What the alerts switch shows and what it calls. In the program these are
// the settings' alertsEnabled, the model's alertError, setAlertsEnabled()
// and openNotificationSettings().
struct AlertSwitching {
    std::function<bool()> isOn;
    std::function<std::optional<QString>()> error;
    std::function<void(bool)> turn;
    std::function<void()> openSettings;
};

// The alerts switch with the permission message and its button below it.
// The switch shows isOn, never the position it was flicked to: while the
// permission is asked for or after it was refused, it springs back.
class AlertSwitchGroup : public QWidget {
    Q_OBJECT
public:
    AlertSwitchGroup(AlertSwitching binding, QWidget* parent = nullptr);

    // Re-reads the switch and the message; run on every change of either.
    void refresh();

    SwitchButton* toggle() const { return switch_; }
    FormNote* message() const { return message_; }
    QPushButton* openSettingsButton() const { return openSettings_; }

private:
    AlertSwitching binding_;
    SwitchButton* switch_;
    FormNote* message_;
    QPushButton* openSettings_;
};

}  // namespace tarnhalt
