/*
 * Asks the bus daemon which user stands behind a connection, and sends the answers to control
 * calls. The lookup comes in two forms: checkCaller() is asynchronous and serves incoming calls,
 * while nameOwner() blocks and serves a client looking for the running copy. Both read the uid
 * reply through userOf(), so they judge a peer by the same rule.
 */
#include "control/BusPeers.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QPointer>

#include <unistd.h>

namespace tarnhalt {
namespace {

QDBusMessage busMethod(const QString& method, const QString& argument)
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    m << argument;
    return m;
}

PeerUser userOf(const QDBusPendingReply<uint>& uid)
{
    // An error reply must not pass for a uid, so it is kept apart from both real answers.
    if (uid.isError())
        return PeerUser::unknown;
    return uid.value() == ::getuid() ? PeerUser::same : PeerUser::other;
}

}  // namespace

void checkCaller(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                 std::function<void(PeerUser)> then)
{
    // `context` is the watcher's parent, so destroying it destroys the watcher too, and `then` is
    // never called.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(busMethod(QStringLiteral("GetConnectionUnixUser"), call.service())), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [then = std::move(then)](QDBusPendingCallWatcher* w) {
                         // Deferred, because the watcher is still emitting the signal that runs
                         // this lambda.
                         w->deleteLater();
                         then(userOf(QDBusPendingReply<uint>(*w)));
                     });
}

// Meant for `other` and `unknown` only; `same` would get the failure text as well.
ControlOutcome callerRefusal(PeerUser user)
{
    if (user == PeerUser::other)
        return {ControlFailure::denied, QStringLiteral("Only the user who runs Tarnhalt can control it.")};
    return {ControlFailure::failed, QStringLiteral("Tarnhalt could not tell which user asked, so it did nothing.")};
}

void replyTo(const QDBusConnection& bus, const QDBusMessage& call, const ControlOutcome& outcome)
{
    bus.send(outcome.ok() ? call.createReply(outcome.text)
                          : call.createErrorReply(controlErrorName(*outcome.failure), outcome.text));
}

void releaseName(const QDBusConnection& bus, const QString& name)
{
    bus.send(busMethod(QStringLiteral("ReleaseName"), name));
}

// Makes up to two blocking calls, so the wait can reach twice `timeoutMs`.
std::optional<NameOwner> nameOwner(const QDBusConnection& bus, const QString& name, int timeoutMs)
{
    const QDBusReply<QString> owner =
        bus.call(busMethod(QStringLiteral("GetNameOwner"), name), QDBus::Block, timeoutMs);
    if (!owner.isValid())
        return std::nullopt;
    // Asks about the unique name, not `name`, so both fields describe one connection even if the
    // name moves in between. If this lookup fails, the owner is still returned, with its user
    // unknown.
    const QDBusMessage uid =
        bus.call(busMethod(QStringLiteral("GetConnectionUnixUser"), owner.value()), QDBus::Block, timeoutMs);
    return NameOwner{owner.value(), userOf(QDBusPendingReply<uint>(uid))};
}

}  // namespace tarnhalt
