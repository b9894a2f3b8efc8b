#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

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

    // Shows the settings window, centred and in front; it counts as an
    // observer once per showing.
    void showSettings();
    // Opens a new stand-alone dashboard window, centred and in front.
    void showDashboard();

    QWidget* settingsWindow() const { return settings_; }
    QWidget* dashboardWindow() const { return dashboard_; }
    bool isShowingSettings() const { return isShowing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MonitorModel& model_;
    QPointer<QWidget> settings_;
    bool isShowing_ = false;
    QPointer<QWidget> dashboard_;
    // Replaced dashboard windows waiting for deletion.
    std::vector<QPointer<QWidget>> retired_;
};

}  // namespace tarnhalt
