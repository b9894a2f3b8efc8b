#pragma once

#include "alerts/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarnhalt {

// A program that opens the desktop's notification settings.
struct SettingsProgram {
    QString program;  // an absolute path
    QStringList arguments;

    friend bool operator==(const SettingsProgram&, const SettingsProgram&) = default;
};

// The first notification settings program installed: GNOME's, KDE's, then
// Xfce's, but those of the desktops named in `currentDesktops` (the value of
// XDG_CURRENT_DESKTOP, a colon-separated list) come first. `findExecutable`
// gives a program's absolute path, or nothing when it is not installed.
std::optional<SettingsProgram>
notificationSettingsProgram(const QString& currentDesktops,
                            const std::function<QString(const QString&)>& findExecutable);

// The text with &, < and >, which a server that advertises body-markup
// would read as markup, written as entities.
QString escapeBodyMarkup(const QString& text);

// Notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus, reached at first use.
// Nothing here waits for the bus: every call is answered asynchronously.
class FreedesktopNotifications final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    // On the session bus.
    explicit FreedesktopNotifications(QObject* parent = nullptr) : QObject(parent) {}
    // On `bus`, which may also be a connection that never opened.
    explicit FreedesktopNotifications(const QDBusConnection& bus, QObject* parent = nullptr);

    // Granted when a notification service answers within 2 seconds.
    void requestPermission(std::function<void(bool granted)> answer) override;
    void post(const QString& identifier, const QString& title, const QString& body) override;
    void openSettings() override;

    // The service's id for the notification shown under `identifier`, until
    // the service reports it closed.
    std::optional<uint> shownID(const QString& identifier) const;

private Q_SLOTS:
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection& bus();
    void watchService();
    // Notify, once the body's markup is known or could not be asked.
    void send(const QString& identifier, const QString& title, const QString& body);

    std::optional<QDBusConnection> bus_;
    QHash<QString, uint> ids_;
    // Whether the server renders markup in the body; unknown until it says.
    std::optional<bool> bodyMarkup_;
};

}  // namespace tarnhalt
