#pragma once

#include "ui/settings/FormGroup.h"

class QComboBox;

namespace tarnhalt {

class FormNote;
class MonitorModel;
class SegmentedControl;
class SwitchButton;

// The General section of the settings form: launch at login with its status
// and error, the appearance picker and the refresh interval. Each control
// writes at once and follows every change made elsewhere.
class GeneralSettingsSection : public FormSection {
    Q_OBJECT
public:
    explicit GeneralSettingsSection(MonitorModel& model, QWidget* parent = nullptr);

private:
    void addLoginRow();
    void addAppearanceRow();
    void addRefreshRows();

    void showLogin();
    void showAppearance();
    void showRefresh();

    MonitorModel& model_;
    SwitchButton* loginSwitch_ = nullptr;
    FormNote* loginStatus_ = nullptr;
    FormNote* loginError_ = nullptr;
    QComboBox* appearance_ = nullptr;
    SegmentedControl* refresh_ = nullptr;
};

}  // namespace tarnhalt
