#pragma once

#include "control/ControlInterface.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarnhalt {

// Which user a peer on the session bus runs as, next to this process's own.
// A session bus may admit other users: the bus's word on a peer's uid is the
// only thing that tells them apart.
enum class PeerUser {
    same,
    other,
    unknown,  // the bus did not say
};

// Asks the bus, without blocking, which user sent `call`, and hands the
// answer to `then` on `context`'s thread (not at all once `context` is gone).
void checkCaller(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
                 std::function<void(PeerUser)> then);

// The answer to a caller that is not this user, or that the bus could not
// name: another user is refused, a lookup that failed is a failure.
ControlOutcome callerRefusal(PeerUser user);

// Sends the outcome as the reply to a delayed call.
void replyTo(const QDBusConnection& bus, const QDBusMessage& call, const ControlOutcome& outcome);

// Gives up `name` without waiting for the bus's answer: a bus that does not
// answer must not hold up quitting, and it frees the name with the
// connection anyway.
void releaseName(const QDBusConnection& bus, const QString& name);

// Whoever owns `name` now: its unique name, which keeps pointing at that
// owner when the name changes hands, and its user. None when nobody owns it.
struct NameOwner {
    QString unique;
    PeerUser user = PeerUser::unknown;
};
std::optional<NameOwner> nameOwner(const QDBusConnection& bus, const QString& name, int timeoutMs);

}  // namespace tarnhalt
