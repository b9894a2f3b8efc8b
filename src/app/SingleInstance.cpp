#include "app/SingleInstance.h"

#include "control/BusPeers.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <optional>

namespace tarnhalt {
namespace {

// The bus itself answers who owns a name; it is not one to wait long for.
constexpr int kOwnerTimeoutMs = 5000;

}  // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus))
{
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    if (owned_)
        releaseName(bus_, kServiceName);
    if (exported_)
        bus_.unregisterObject(kObjectPath);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!bus_.isConnected())
        return Claim::noBus;
    // The object first: whoever sees the name can call it at once.
    exported_ = bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors);
    QDBusConnectionInterface* bus = bus_.interface();
    if (!bus)
        return Claim::noBus;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
        kServiceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        owned_ = true;
        return Claim::owned;
    }
    if (exported_) {
        bus_.unregisterObject(kObjectPath);
        exported_ = false;
    }
    if (!reply.isValid())
        return Claim::noBus;
    // A name any user may own says nothing of who owns it: only a copy of
    // this user's is one to hand over to.
    const std::optional<NameOwner> owner = nameOwner(bus_, kServiceName, kOwnerTimeoutMs);
    return owner && owner->user == PeerUser::other ? Claim::otherUser : Claim::taken;
}

bool SingleInstance::activateRunning(int timeoutMs) const
{
    if (!bus_.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kServiceName, kObjectPath, kApplicationInterface, QStringLiteral("Activate"));
    call << QVariantMap();
    return bus_.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

ApplicationAdaptor::ApplicationAdaptor(SingleInstance* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

void ApplicationAdaptor::Activate(const QVariantMap&, const QDBusMessage& message)
{
    accept(message, [this] { Q_EMIT owner_->activated(); });
}

void ApplicationAdaptor::Open(const QStringList&, const QVariantMap&, const QDBusMessage& message)
{
    // Tarnhalt opens no files: opening it is all there is.
    accept(message, [this] { Q_EMIT owner_->activated(); });
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList&, const QVariantMap&,
                                        const QDBusMessage& message)
{
    accept(message, [this, name] { Q_EMIT owner_->actionActivated(name); });
}

void ApplicationAdaptor::accept(const QDBusMessage& call, std::function<void()> act)
{
    call.setDelayedReply(true);
    checkCaller(owner_->bus(), call, this, [this, call, act = std::move(act)](PeerUser user) {
        if (user != PeerUser::same) {
            replyTo(owner_->bus(), call, callerRefusal(user));
            return;
        }
        act();
        owner_->bus().send(call.createReply());
    });
}

}  // namespace tarnhalt
