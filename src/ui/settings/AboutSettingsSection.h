#pragma once

#include "ui/settings/FormGroup.h"

namespace tarnhalt {

class MonitorModel;

// The About section of the settings form: the tagline, the version, the
// home-page link, what freezing does, and the Quit button.
class AboutSettingsSection : public FormSection {
    Q_OBJECT
public:
    explicit AboutSettingsSection(MonitorModel& model, QWidget* parent = nullptr);
};

}  // namespace tarnhalt
