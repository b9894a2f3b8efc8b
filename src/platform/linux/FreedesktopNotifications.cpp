#include "platform/linux/FreedesktopNotifications.h"

#include "base/AppIdentity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <array>

namespace tarnhalt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kPermissionTimeoutMs = 2000;

struct SettingsCandidate {
    const char* desktop;  // as XDG_CURRENT_DESKTOP names it
    const char* program;
    const char* argument;  // none when empty
};

constexpr std::array<SettingsCandidate, 3> kSettingsCandidates{{
    {"GNOME", "gnome-control-center", "notifications"},
    {"KDE", "systemsettings", "kcm_notifications"},
    {"XFCE", "xfce4-notifyd-config", ""},
}};

}  // namespace

QString escapeBodyMarkup(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

std::optional<SettingsProgram> notificationSettingsProgram(const QString& currentDesktops,
                                                           const std::function<QString(const QString&)>& findExecutable)
{
    std::vector<const SettingsCandidate*> order;
    for (const QString& desktop : currentDesktops.split(u':', Qt::SkipEmptyParts))
        for (const SettingsCandidate& c : kSettingsCandidates)
            if (desktop.compare(QLatin1String(c.desktop), Qt::CaseInsensitive) == 0)
                order.push_back(&c);
    for (const SettingsCandidate& c : kSettingsCandidates)
        order.push_back(&c);
    for (const SettingsCandidate* c : order) {
        const QString path = findExecutable(QString::fromLatin1(c->program));
        if (path.isEmpty())
            continue;
        QStringList arguments;
        if (*c->argument)
            arguments.append(QString::fromLatin1(c->argument));
        return SettingsProgram{path, arguments};
    }
    return std::nullopt;
}

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus)
{
    watchService();
}

QDBusConnection& FreedesktopNotifications::bus()
{
    if (bus_)
        return *bus_;
    bus_ = QDBusConnection::sessionBus();
    watchService();
    return *bus_;
}

void FreedesktopNotifications::watchService()
{
    if (!bus_->isConnected())
        return;
    bus_->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
    // A service that starts anew knows none of the ids the last one gave out.
    auto* watcher = new QDBusServiceWatcher(kService, *bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    // Nor does it share the last one's capabilities.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        ids_.clear();
        bodyMarkup_.reset();
    });
}

void FreedesktopNotifications::requestPermission(std::function<void(bool granted)> answer)
{
    if (!bus().isConnected()) {
        // Without a bus nothing can answer, and a call on a closed connection
        // never reports back: refuse, though never from inside the call.
        QMetaObject::invokeMethod(
            this, [answer = std::move(answer)] { answer(false); }, Qt::QueuedConnection);
        return;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    // The watcher reports on this thread, also when the call failed at once,
    // and goes with this object, taking the answer with it.
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kPermissionTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, answer = std::move(answer)] {
        watcher->deleteLater();
        answer(!watcher->isError());
    });
}

void FreedesktopNotifications::post(const QString& identifier, const QString& title, const QString& body)
{
    if (!bus().isConnected())
        return;  // silent, like any failed post
    if (bodyMarkup_) {
        send(identifier, title, body);
        return;
    }
    // A server that renders markup in the body would render an application's
    // name as markup too: what it takes is asked first, once per server.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(ask, kPermissionTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier, title, body] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // Unanswered, it is asked again at the next post.
        if (!reply.isError())
            bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
        send(identifier, title, body);
    });
}

void FreedesktopNotifications::send(const QString& identifier, const QString& title, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), ownBundleID()}};
    // replaces_id is UINT32 and expire_timeout INT32 on the wire
    // (susssasa{sv}i); strict services refuse anything else.
    call.setArguments({
        QStringLiteral("Tarnhalt"),
        QVariant::fromValue<uint>(ids_.value(identifier, 0)),
        ownBundleID(),
        title,
        bodyMarkup_.value_or(false) ? escapeBodyMarkup(body) : body,
        QStringList(),
        hints,
        QVariant::fromValue<qint32>(-1),
    });
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError())
            ids_.insert(identifier, reply.value());
    });
}

void FreedesktopNotifications::openSettings()
{
    const auto found =
        notificationSettingsProgram(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                    [](const QString& name) { return QStandardPaths::findExecutable(name); });
    if (found)
        QProcess::startDetached(found->program, found->arguments);
}

std::optional<uint> FreedesktopNotifications::shownID(const QString& identifier) const
{
    if (const auto it = ids_.constFind(identifier); it != ids_.constEnd())
        return *it;
    return std::nullopt;
}

void FreedesktopNotifications::notificationClosed(uint id, uint)
{
    ids_.removeIf([id](const auto& entry) { return entry.value() == id; });
}

}  // namespace tarnhalt
