#include "control/ControlClient.h"

#include "base/TerminalText.h"
#include "control/BusNames.h"
#include "control/BusPeers.h"
#include "control/ControlInterface.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace tarnhalt {
namespace {

// Long enough for a sampling pass and a freeze of many processes.
constexpr int kCallTimeoutMs = 20000;
const QString kConnectionName = QStringLiteral("tarnhalt-control");

// The user's session bus, as libdbus finds it, but never one started on the
// spot (X11 autolaunch): no running bus means no running copy.
std::optional<QDBusConnection> sessionBus()
{
    QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString socket = runtime + QStringLiteral("/bus");
        if (runtime.isEmpty() || !QFileInfo::exists(socket))
            return std::nullopt;
        address = QStringLiteral("unix:path=") + QString::fromLatin1(QUrl::toPercentEncoding(socket, "/*", "~"));
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, kConnectionName);
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

// The running copy, by the unique name of the owner that was checked: a
// name that changes hands meanwhile takes no call with it.
struct Copy {
    QDBusConnection bus;
    QString owner;

    QDBusMessage call(const QString& method, const QVariantList& args = {}) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(owner, kObjectPath, kControlInterface, method);
        m.setArguments(args);
        // Only a copy that runs already is asked; the bus is not to start one.
        m.setAutoStartService(false);
        return bus.call(m, QDBus::Block, kCallTimeoutMs);
    }
};

bool noCopy(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

int report(const QDBusMessage& reply, QTextStream& out, QTextStream& err)
{
    if (reply.type() == QDBusMessage::ReplyMessage) {
        out << terminalText(reply.arguments().value(0).toString()) << '\n';
        return kControlDone;
    }
    if (noCopy(reply)) {
        err << "Tarnhalt is not running.\n";
        return kControlNotRunning;
    }
    if (reply.errorName().startsWith(kControlErrorPrefix)) {
        err << terminalText(reply.errorMessage()) << '\n';
    } else {
        // The bus's own words, made one sentence.
        QString why = reply.errorMessage().trimmed();
        if (why.isEmpty())
            why = reply.errorName();
        if (!why.endsWith(u'.'))
            why += u'.';
        err << "Tarnhalt did not answer: " << terminalText(why) << '\n';
    }
    return kControlRefused;
}

// Whether the running copy lists an application the ID names, every one of
// them frozen: then a toggle resumes.
std::optional<bool> allFrozen(const QDBusMessage& listed, const QString& id)
{
    const QJsonArray apps = QJsonDocument::fromJson(listed.arguments().value(0).toString().toUtf8())
                                .object()
                                .value(QStringLiteral("applications"))
                                .toArray();
    std::optional<bool> all;
    for (const QJsonValue& value : apps) {
        const QJsonObject app = value.toObject();
        const QJsonValue bundle = app.value(QStringLiteral("bundleID"));
        if (!idNames(id, app.value(QStringLiteral("pid")).toInt(),
                     bundle.isString() ? std::optional(bundle.toString()) : std::nullopt))
            continue;
        all = all.value_or(true) && app.value(QStringLiteral("pausing")).toString() == QLatin1String("frozen");
    }
    return all;
}

}  // namespace

int runControlCommand(ControlCommand command, const QString& id, QTextStream& out, QTextStream& err)
{
    // Registered here, before the bus thread hands a reply over in them: on
    // first use from both threads at once, Qt 6.4 may see a type half made.
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
    const std::optional<QDBusConnection> bus = sessionBus();
    const std::optional<NameOwner> owner = bus ? nameOwner(*bus, kServiceName, kCallTimeoutMs) : std::nullopt;
    if (!owner) {
        err << "Tarnhalt is not running.\n";
        return kControlNotRunning;
    }
    // A bus that admits other users lets any of them own the name; what
    // such a program answers says nothing of this user's applications.
    if (owner->user != PeerUser::same) {
        err << (owner->user == PeerUser::other
                    ? "The program that holds Tarnhalt's name on the session bus belongs to another user, so "
                      "nothing was asked of it.\n"
                    : "Tarnhalt could not tell which user holds its name on the session bus, so nothing was asked "
                      "of it.\n");
        return kControlRefused;
    }
    const Copy copy{*bus, owner->unique};
    switch (command) {
    case ControlCommand::freeze: return report(copy.call(QStringLiteral("Freeze"), {id}), out, err);
    case ControlCommand::resume: return report(copy.call(QStringLiteral("Resume"), {id}), out, err);
    case ControlCommand::resumeAll: return report(copy.call(QStringLiteral("ResumeAll")), out, err);
    case ControlCommand::toggle: {
        const QDBusMessage listed = copy.call(QStringLiteral("List"));
        if (listed.type() != QDBusMessage::ReplyMessage)
            return report(listed, out, err);
        if (const std::optional<bool> frozen = allFrozen(listed, id))
            return report(copy.call(*frozen ? QStringLiteral("Resume") : QStringLiteral("Freeze"), {id}), out, err);
        // Listed nowhere, it may still be frozen: its record is the way to
        // resume it, and without one the answer names what was not found.
        return report(copy.call(QStringLiteral("Resume"), {id}), out, err);
    }
    }
    return kControlRefused;
}

}  // namespace tarnhalt
