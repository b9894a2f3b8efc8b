#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace tarnhalt {

class AlertSwitchGroup;
class FormGroup;
class MonitorModel;
class SegmentedControl;
class Stepper;
class SwitchButton;
class FormNote;

// The settings form: General, Alerts, Protection, About on one scrolling
// page. It keeps no state of its own: every control shows a property of the
// settings, the login item or the model, writes it or calls an operation at
// once, and follows every change made anywhere else.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(MonitorModel& model, QWidget* parent = nullptr);

private:
    QWidget* buildGeneral();
    QWidget* buildAlerts();
    QWidget* buildProtection();
    QWidget* buildAbout();

    void showLogin();
    void showAppearance();
    void showRefresh();
    void showCpu();
    void showMemory();
    void showCooldown();
    void showProtectedApps();

    MonitorModel& model_;

    SwitchButton* loginSwitch_ = nullptr;
    FormNote* loginStatus_ = nullptr;
    FormNote* loginError_ = nullptr;
    QPushButton* openLoginItems_ = nullptr;
    QComboBox* appearance_ = nullptr;
    SegmentedControl* refresh_ = nullptr;

    AlertSwitchGroup* alerts_ = nullptr;
    QSlider* cpu_ = nullptr;
    QLabel* cpuValue_ = nullptr;
    QSlider* memory_ = nullptr;
    QLabel* memoryValue_ = nullptr;
    Stepper* cooldown_ = nullptr;
    QLabel* cooldownLabel_ = nullptr;

    FormGroup* protection_ = nullptr;
    QWidget* protectedEmpty_ = nullptr;
    QList<QWidget*> protectedRows_;
};

// The value texts of the Alerts section.
QString cpuThresholdText(double percent);
QString memoryThresholdText(double gigabytes);
QString cooldownText(qint64 minutes);

}  // namespace tarnhalt
