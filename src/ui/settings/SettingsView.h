#pragma once

#include <QWidget>

namespace tarnhalt {

class MonitorModel;

// The settings form: General, Alerts, Protection, About on one scrolling
// page. It keeps no state of its own: every control shows a property of the
// settings, the login item or the model, writes it or calls an operation at
// once, and follows every change made anywhere else.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(MonitorModel& model, QWidget* parent = nullptr);
};

}  // namespace tarnhalt
