#pragma once

#include "prefs/TrayColorSource.h"
#include "ui/tray/MenuBarIcon.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;

namespace tarnhalt {

class DashboardPanel;
class MonitorModel;

// The tray icon: its picture and tooltip follow the model's records; a
// click opens or closes the dashboard panel; its menu opens the dashboard or
// the settings, resumes everything, or quits. The picture is drawn in the
// colour an XEmbed tray names, else in the palette's text colour.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // The tray's colours from `colors`; none: the palette's text colour.
    TrayIcon(MonitorModel& model, std::unique_ptr<TrayColorSource> colors, QObject* parent = nullptr);
    ~TrayIcon() override;

    void show();

    // What a click on the icon does: the panel opens, or closes when open.
    // Where a program cannot place its own windows, the stand-alone window
    // comes forward instead, the same one each time.
    void toggleDashboard();
    // "Open Tarnhalt": the panel, or the stand-alone window as above.
    void openDashboard();

    const MenuBarIcon& state() const { return state_; }
    // The colour the picture is drawn in now.
    QColor ink() const { return ink_; }
    QSystemTrayIcon& tray() { return tray_; }
    QMenu& menu() { return *menu_; }
    QAction& resumeAllAction() { return *resumeAll_; }
    DashboardPanel* panel() const { return panel_.get(); }

Q_SIGNALS:
    // "Settings…", from the menu or the panel's header.
    void settingsRequested();
    // The stand-alone dashboard window, where the panel cannot be placed.
    void windowRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();
    void redraw();
    QColor currentInk() const;
    void activated(QSystemTrayIcon::ActivationReason reason);
    QRect anchor() const;

    MonitorModel& model_;
    MenuBarIcon state_;
    std::unique_ptr<TrayColorSource> colors_;
    QColor ink_;
    std::unique_ptr<QMenu> menu_;
    QAction* resumeAll_ = nullptr;
    QSystemTrayIcon tray_;
    std::unique_ptr<DashboardPanel> panel_;
};

}  // namespace tarnhalt
