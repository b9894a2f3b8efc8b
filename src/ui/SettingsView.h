#pragma once

#include <QWidget>

namespace tarnhalt {

class MonitorModel;

// The settings form: General, Alerts, Protection, About on one scrolling page.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(MonitorModel& model, QWidget* parent = nullptr);

private:
    MonitorModel& model_;
};

}  // namespace tarnhalt
