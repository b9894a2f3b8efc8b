#pragma once

#include "ui/settings/FormGroup.h"

class QLabel;
class QSlider;

namespace tarnhalt {

class AlertSwitchGroup;
class MonitorModel;
class Stepper;

// The Alerts section of the settings form: the alerts switch with its
// permission message, the CPU and memory thresholds on sliders that move in
// whole steps, and the wait before a reminder. A stored value between two
// steps is shown as it is and never written back rounded.
class AlertSettingsSection : public FormSection {
    Q_OBJECT
public:
    explicit AlertSettingsSection(MonitorModel& model, QWidget* parent = nullptr);

private:
    void addSwitchRow();
    void addSliderRows();
    void addWaitRow();

    void showCpu();
    void showMemory();
    void showCooldown();

    MonitorModel& model_;
    AlertSwitchGroup* alerts_ = nullptr;
    QSlider* cpu_ = nullptr;
    QLabel* cpuValue_ = nullptr;
    QSlider* memory_ = nullptr;
    QLabel* memoryValue_ = nullptr;
    Stepper* cooldown_ = nullptr;
    QLabel* cooldownLabel_ = nullptr;
};

// The value texts of the section.
QString cpuThresholdText(double percent);
QString memoryThresholdText(double gigabytes);
QString cooldownText(qint64 minutes);

}  // namespace tarnhalt
