#include "platform/linux/PortalColorScheme.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tarnhalt {
namespace {

const char kPortalService[] = "org.freedesktop.portal.Desktop";
const char kPortalPath[] = "/org/freedesktop/portal/desktop";
const char kSettingsInterface[] = "org.freedesktop.portal.Settings";
const char kAppearanceNamespace[] = "org.freedesktop.appearance";
const char kColorSchemeKey[] = "color-scheme";

// A value of the setting as the portal sends it: 1 is dark, 2 light,
// anything else (values it may add later too) no preference. Read answers
// a variant inside a variant; the signal carries one.
ColorSchemePreference preference(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (ok && number == 1)
        return ColorSchemePreference::preferDark;
    if (ok && number == 2)
        return ColorSchemePreference::preferLight;
    return ColorSchemePreference::noPreference;
}

}  // namespace

void PortalColorScheme::follow(Listener listener)
{
    listener_ = std::move(listener);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Listen before asking, so that no change between the two is lost.
    // The whole message, not typed arguments: a slot typed with
    // QDBusVariant is refused while that type has no registered name.
    bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                       QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(kAppearanceNamespace) << QString::fromLatin1(kColorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A change signalled meanwhile is newer than this answer.
        if (reply.isError() || heardChange_)
            return;
        listener_(preference(reply.value().variant()));
    });
}

void PortalColorScheme::settingChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() != 3 || args[0].toString() != QLatin1String(kAppearanceNamespace) ||
        args[1].toString() != QLatin1String(kColorSchemeKey))
        return;
    heardChange_ = true;
    listener_(preference(args[2]));
}

}  // namespace tarnhalt
