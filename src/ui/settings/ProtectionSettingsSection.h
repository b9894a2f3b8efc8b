#pragma once

#include "ui/settings/FormGroup.h"

#include <QList>

namespace tarnhalt {

class MonitorModel;

// The Protection section of the settings form: what is always protected,
// then the applications the user protected, each with its Remove button,
// or a sentence saying there are none. The list follows the settings.
class ProtectionSettingsSection : public FormSection {
    Q_OBJECT
public:
    explicit ProtectionSettingsSection(MonitorModel& model, QWidget* parent = nullptr);

private:
    void showProtectedApps();

    MonitorModel& model_;
    QWidget* protectedEmpty_ = nullptr;
    QList<QWidget*> protectedRows_;
};

}  // namespace tarnhalt
