#include "app/AppShell.h"

#include "app/ExitHook.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "app/WindowPresenter.h"
#include "control/BusNames.h"
#include "control/ControlService.h"
#include "core/MonitorLog.h"
#include "core/MonitorModel.h"
#include "core/UserSentences.h"
#include "prefs/AppSettings.h"
#include "ui/style/Appearance.h"
#include "ui/tray/TrayIcon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace tarnhalt {
namespace {

// A copy that finds the lock held waits this long for the running copy.
constexpr int kActivateTimeoutMs = 1000;
constexpr int kTrayPollMs = 100;

std::unique_ptr<KeyValueStore> requiredStore(const ShellOptions& options)
{
    std::unique_ptr<KeyValueStore> store = options.makeSettingsStore ? options.makeSettingsStore() : nullptr;
    if (!store)
        qFatal("AppShell needs a settings store");
    return store;
}

// Only an X display has an XEmbed tray; on Wayland no X window is asked.
std::unique_ptr<TrayColorSource> trayColors(const ShellOptions& options)
{
    if (!options.makeTrayColorSource || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return options.makeTrayColorSource();
}

}  // namespace

AppShell::AppShell(ShellOptions options) : options_(std::move(options))
{
    store_ = requiredStore(options_);
    settings_ = std::make_unique<AppSettings>(*store_);
    MonitorServices services = options_.services;
    if (!services.applyAppearance) {
        if (options_.makeColorSchemeSource)
            setColorSchemeSource(options_.makeColorSchemeSource());
        services.applyAppearance = &tarnhalt::applyAppearance;
    }
    model_ = std::make_unique<MonitorModel>(*settings_, options_.ledgerPath, std::move(services));
    presenter_ = std::make_unique<WindowPresenter>(*model_);
    // Every way out of the event loop resumes what this copy paused.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (started_)
            model_->shutdown();
    });
}

AppShell::~AppShell() = default;

bool AppShell::launch()
{
    signals_ = std::make_unique<QuitSignals>();
    connect(signals_.get(), &QuitSignals::received, this, &AppShell::quit);

    const InstanceLockOutcome lock = options_.acquireLock();
    if (lock == InstanceLockOutcome::alreadyRunning) {
        // The running copy's records are its own: this copy touches nothing,
        // it only asks the other to show itself (not when started at login
        // in the background, which opens no window).
        if (options_.sessionBus && !options_.background)
            SingleInstance(options_.sessionBus()).activateRunning(kActivateTimeoutMs);
        return false;
    }
    if (!settleSingleCopy())
        return false;
    if (lock == InstanceLockOutcome::unavailable)
        model_->markPersistenceUnavailable();
    model_->start();
    started_ = true;
    if (nameHeldByOtherUser_) {
        const QString why = sentences::busNameHeldByOtherUser(kServiceName);
        logMonitorError(why);
        model_->setNotice(why);
    }
    exitHook_ = std::make_unique<ExitHook>(*model_);

    tray_ = std::make_unique<TrayIcon>(*model_, trayColors(options_));
    connect(tray_.get(), &TrayIcon::settingsRequested, presenter_.get(), &WindowPresenter::showSettings);
    connect(tray_.get(), &TrayIcon::windowRequested, presenter_.get(), &WindowPresenter::activateDashboard);
    tray_->show();
    if (switchOn(options_.environment("TARNHALT_SHOW_WINDOW")))
        presenter_->showDashboard();
    if (switchOn(options_.environment("TARNHALT_SHOW_SETTINGS")))
        presenter_->showSettings();
    waitForTray();
    return true;
}

bool AppShell::settleSingleCopy()
{
    if (!options_.sessionBus)
        return true;
    const QDBusConnection bus = options_.sessionBus();
    instance_ = std::make_unique<SingleInstance>(bus);
    // The control interface shares the running copy's object, so that it is
    // exported with it, and goes with it when another copy owns the name.
    new ControlService(*model_, bus, instance_.get());
    switch (instance_->claim()) {
    case SingleInstance::Claim::owned:
        connect(instance_.get(), &SingleInstance::activated, this, &AppShell::activate);
        connect(instance_.get(), &SingleInstance::actionActivated, this, [this](const QString& action) {
            if (action == QLatin1String("settings"))
                presenter_->showSettings();
        });
        return true;
    case SingleInstance::Claim::taken:
        // As above: a copy started in the background opens no window.
        if (!options_.background)
            instance_->activateRunning(kActivateTimeoutMs);
        instance_.reset();
        return false;
    case SingleInstance::Claim::otherUser:
        // This copy holds the user's lock, so it is the only one: it runs
        // on, recovers and freezes as ever, only out of the bus's reach.
        instance_.reset();
        nameHeldByOtherUser_ = true;
        return true;
    case SingleInstance::Claim::noBus: instance_.reset(); return true;
    }
    return true;
}

void AppShell::activate()
{
    presenter_->activateDashboard();
}

void AppShell::waitForTray()
{
    // With no tray after the wait, the dashboard window keeps the program
    // from being invisible; a copy started at login in the background waits
    // for the user to start Tarnhalt again instead.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto* poll = new QTimer(this);
    poll->setInterval(kTrayPollMs);
    auto check = [this, clock, poll] {
        const bool found = QSystemTrayIcon::isSystemTrayAvailable();
        if (!found && clock->elapsed() < options_.trayWait.count())
            return;
        poll->stop();
        poll->deleteLater();
        const QWidget* window = presenter_->dashboardWindow();
        if (!found && !options_.background && !(window && window->isVisible()))
            presenter_->activateDashboard();
        Q_EMIT trayWaitEnded(found);
    };
    connect(poll, &QTimer::timeout, this, check);
    poll->start();
}

void AppShell::quit()
{
    // A copy that never started has paused nothing and holds no records.
    if (started_)
        model_->quit();
    else
        QCoreApplication::quit();
}

}  // namespace tarnhalt
