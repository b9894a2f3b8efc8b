#pragma once

#include "core/MonitorServices.h"
#include "freeze/InstanceLock.h"
#include "prefs/ColorSchemeSource.h"
#include "prefs/KeyValueStore.h"
#include "prefs/TrayColorSource.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarnhalt {

class AppSettings;
class ExitHook;
class MonitorModel;
class QuitSignals;
class WindowPresenter;
class SingleInstance;
class TrayIcon;

// What the shell is built on: the platform's services, which the program
// hands down, and the defaults of the real program.
struct ShellOptions {
    // Started by the login entry: never open a window on its own.
    bool background = false;
    // The user's own ledger when absent.
    std::optional<QString> ledgerPath;
    // Every service the model needs; the appearance hook is the user
    // interface's own unless a test gives one.
    MonitorServices services;
    // Where the settings are kept; required.
    std::function<std::unique_ptr<KeyValueStore>()> makeSettingsStore;
    // What the desktop says about colours, for the user interface's own
    // look and the icon; without them System gives the desktop's own
    // palette and the icon is drawn in the palette's text colour.
    std::function<std::unique_ptr<ColorSchemeSource>()> makeColorSchemeSource;
    std::function<std::unique_ptr<TrayColorSource>()> makeTrayColorSource;
    std::function<InstanceLockOutcome()> acquireLock = acquireInstanceLock;
    std::function<QByteArray(const char*)> environment = [](const char* name) { return qgetenv(name); };
    // The session bus the running copy is found on; none when empty.
    std::function<QDBusConnection()> sessionBus = [] { return QDBusConnection::sessionBus(); };
    // At login the panel may start after Tarnhalt.
    std::chrono::milliseconds trayWait{10000};

    // The options of a platform that names each service the same way (the
    // Linux wiring point does).
    template <typename Platform>
    static ShellOptions from(const Platform& platform)
    {
        ShellOptions o;
        o.services = MonitorServices::from(platform);
        o.makeSettingsStore = platform.makeSettingsStore;
        o.makeColorSchemeSource = platform.makeColorSchemeSource;
        o.makeTrayColorSource = platform.makeTrayColorSource;
        return o;
    }
};

// The program a user starts: builds the settings store, the model and the
// presenter, settles the instance lock and the single running copy (with its
// control interface for scripts and shortcuts), shows the tray icon, and
// makes every way of quitting resume what was paused.
class AppShell : public QObject {
    Q_OBJECT
public:
    explicit AppShell(ShellOptions options = {});
    ~AppShell() override;

    // The launch sequence. False when this copy is to quit at once because
    // another copy runs; the model has not been started then.
    bool launch();

    bool started() const { return started_; }
    MonitorModel& model() const { return *model_; }
    WindowPresenter& presenter() const { return *presenter_; }
    TrayIcon* tray() const { return tray_.get(); }
    SingleInstance* instance() const { return instance_.get(); }

    // "Quit Tarnhalt", and what a quit signal does.
    void quit();

    // An environment switch is on only when its value is exactly "1".
    static bool switchOn(const QByteArray& value) { return value == "1"; }

Q_SIGNALS:
    // The wait for a tray is over; `found` tells how it ended.
    void trayWaitEnded(bool found);

private:
    bool settleSingleCopy();
    void waitForTray();
    void activate();

    ShellOptions options_;
    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<MonitorModel> model_;
    std::unique_ptr<WindowPresenter> presenter_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<QuitSignals> signals_;
    std::unique_ptr<ExitHook> exitHook_;
    bool started_ = false;
    bool nameHeldByOtherUser_ = false;
};

}  // namespace tarnhalt
