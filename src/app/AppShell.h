#pragma once

#include "core/MonitorServices.h"
#include "freeze/InstanceLock.h"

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
class SettingsPresenter;
class SingleInstance;
class TrayIcon;

// What the shell is built on; the defaults are the real program's.
struct ShellOptions {
    // Started by the login entry: never open a window on its own.
    bool background = false;
    // The user's own settings and ledger when absent.
    std::optional<QString> settingsPath;
    std::optional<QString> ledgerPath;
    // Every service the model needs (the program passes the Linux ones); the
    // appearance hook is the user interface's own unless a test gives one.
    MonitorServices services;
    std::function<InstanceLockOutcome()> acquireLock = acquireInstanceLock;
    std::function<QByteArray(const char*)> environment = [](const char* name) { return qgetenv(name); };
    // The session bus the running copy is found on; none when empty.
    std::function<QDBusConnection()> sessionBus = [] { return QDBusConnection::sessionBus(); };
    // At login the panel may start after Tarnhalt.
    std::chrono::milliseconds trayWait{10000};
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
    SettingsPresenter& presenter() const { return *presenter_; }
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
    std::unique_ptr<SettingsPresenter> presenter_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<QuitSignals> signals_;
    std::unique_ptr<ExitHook> exitHook_;
    bool started_ = false;
    bool nameHeldByOtherUser_ = false;
};

}  // namespace tarnhalt
