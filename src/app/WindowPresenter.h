#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace tarnhalt {

class MonitorModel;

// Opens the settings window (made once and kept) and the stand-alone
// dashboard window (a new one each time, replacing the last, except where
// the compositor stacks the windows: there the one window comes forward).
class WindowPresenter : public QObject {
    Q_OBJECT
public:
    explicit WindowPresenter(MonitorModel& model, QObject* parent = nullptr);
    ~WindowPresenter() override;

    // Shows the settings window, centred and in front; it counts as an
    // observer once per showing.
    void showSettings();
    // Opens a new stand-alone dashboard window, centred and in front.
    void showDashboard();
    // What asking for the dashboard again does (a second start, a click on
    // the icon where the panel cannot be placed): the stand-alone window in
    // front with the focus. Where the program stacks its own windows that
    // is a new window, as above; where the compositor does (Wayland), the
    // window that is there shows again or comes forward, and a new one is made
    // only when there is none.
    void activateDashboard();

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
    // The window of the program that came to the front last.
    QPointer<QWidget> shownLast_;
    // Replaced dashboard windows waiting for deletion.
    std::vector<QPointer<QWidget>> retired_;
};

}  // namespace tarnhalt
