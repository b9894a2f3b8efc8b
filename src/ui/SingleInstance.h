#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace tarnhalt {

// One running copy per desktop session. The copy that runs owns the session
// bus name org.tarnhalt.Tarnhalt and answers the standard
// org.freedesktop.Application interface at /org/tarnhalt/Tarnhalt, so that
// starting Tarnhalt again (from the application menu, where there may be no
// tray at all) brings the running copy's dashboard up.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static const QString kServiceName;
    static const QString kObjectPath;
    static const QString kInterface;

    enum class Claim {
        owned,  // this copy runs and answers
        taken,  // another copy runs
        noBus,  // no session bus: nothing to coordinate with
    };

    explicit SingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Exports the interface, then asks for the name without queueing.
    Claim claim();
    // Asks the copy that owns the name to show itself; false when it did
    // not answer within the timeout.
    bool activateRunning(int timeoutMs) const;

Q_SIGNALS:
    void activated();
    void actionActivated(const QString& name);

private:
    QDBusConnection bus_;
    bool exported_ = false;
    bool owned_ = false;
};

// org.freedesktop.Application, as the desktop's launchers call it.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SingleInstance* owner);

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

private:
    SingleInstance* owner_;
};

}  // namespace tarnhalt
