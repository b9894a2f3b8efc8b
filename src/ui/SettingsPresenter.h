#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace tarnhalt {

class MonitorModel;

// Opens the settings window (made once and kept) and the stand-alone
// dashboard window (a new one each time, replacing the last).
class SettingsPresenter : public QObject {
    Q_OBJECT
public:
    explicit SettingsPresenter(MonitorModel& model, QObject* parent = nullptr);
    ~SettingsPresenter() override;

    // The one presenter of the program; null until the shell builds it.
    static SettingsPresenter* shared();
    static void setShared(SettingsPresenter* presenter);

    void showSettings();
    void showDashboard();

private:
    MonitorModel& model_;
};

}  // namespace tarnhalt
