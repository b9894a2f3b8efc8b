/*
 * Claims a session bus name for one running copy and lets a later copy call the owner. claim()
 * exports the object before taking the name; when it returns taken, activateRunning() sends a
 * blocking Activate call. In the owner, the adaptor receives that call and emits a signal of
 * SingleInstance.
 */
#include "ui/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tarnhalt {

const QString SingleInstance::kServiceName = QStringLiteral("org.tarnhalt.Tarnhalt");
const QString SingleInstance::kObjectPath = QStringLiteral("/org/tarnhalt/Tarnhalt");
const QString SingleInstance::kInterface = QStringLiteral("org.freedesktop.Application");

SingleInstance::SingleInstance(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus))
{
    // ExportAdaptors in claim() exports the adaptors found among this object's children, so this
    // one must exist by then; as a child it is also deleted with its parent.
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    if (owned_)
        bus_.unregisterService(kServiceName);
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
    // A valid reply here means the bus answered but refused the name; an invalid one means the
    // request itself failed.
    return reply.isValid() ? Claim::taken : Claim::noBus;
}

bool SingleInstance::activateRunning(int timeoutMs) const
{
    if (!bus_.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface, QStringLiteral("Activate"));
    // The empty map stands for the platform data, so the call's signature matches the adaptor's
    // slot.
    call << QVariantMap();
    // An error or a timeout yields an ErrorMessage, hence false.
    return bus_.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage;
}

ApplicationAdaptor::ApplicationAdaptor(SingleInstance* owner) : QDBusAbstractAdaptor(owner), owner_(owner) {}

void ApplicationAdaptor::Activate(const QVariantMap&)
{
    Q_EMIT owner_->activated();
}

void ApplicationAdaptor::Open(const QStringList&, const QVariantMap&)
{
    // Tarnhalt opens no files: opening it is all there is.
    Q_EMIT owner_->activated();
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList&, const QVariantMap&)
{
    // Only the action's name goes on; its parameters are dropped.
    Q_EMIT owner_->actionActivated(name);
}

}  // namespace tarnhalt
