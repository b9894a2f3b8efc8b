#pragma once

#include "control/BusNames.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace tarnhalt {

// One running copy per desktop session. The copy that runs owns the session
// bus name kServiceName and answers the standard org.freedesktop.Application
// interface at kObjectPath, so that
// starting Tarnhalt again (from the application menu, where there may be no
// tray at all) brings the running copy's dashboard up.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        owned,      // this copy runs and answers
        taken,      // another copy runs
        otherUser,  // a program of another user holds the name
        noBus,      // no session bus: nothing to coordinate with
    };

    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Exports the interface, then asks for the name without queueing.
    Claim claim();
    // Asks the copy that owns the name to show itself; false when it did
    // not answer within the timeout.
    bool activateRunning(int timeoutMs) const;

    const QDBusConnection& bus() const { return bus_; }

Q_SIGNALS:
    void activated();
    void actionActivated(const QString& name);

private:
    QDBusConnection bus_;
    bool exported_ = false;
    bool owned_ = false;
};

// org.freedesktop.Application, as the desktop's launchers call it. Only the
// user who runs Tarnhalt may call it, as with the control interface.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
    static_assert(busNameIs(kApplicationInterface, "org.freedesktop.Application"), "the name Q_CLASSINFO gives");

public:
    explicit ApplicationAdaptor(SingleInstance* owner);

public Q_SLOTS:
    void Activate(const QVariantMap& platformData, const QDBusMessage& message);
    void Open(const QStringList& uris, const QVariantMap& platformData, const QDBusMessage& message);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData,
                        const QDBusMessage& message);

private:
    // Checks the caller, then does `act` and answers.
    void accept(const QDBusMessage& call, std::function<void()> act);

    SingleInstance* owner_;
};

}  // namespace tarnhalt
