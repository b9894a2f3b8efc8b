#pragma once

#include "control/ControlInterface.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <functional>
#include <vector>

namespace tarnhalt {

class MonitorModel;

// kControlInterface on the running copy's object, next to
// org.freedesktop.Application: List() answers the document `--list --json`
// prints; Freeze(id), Resume(id) and ResumeAll() answer one line, or a D-Bus
// error with the sentence the dashboard would show. With no window open the
// model may hold no current sample, so every call is answered once a pass
// that began after it is applied (a delayed reply). Only the user who runs Tarnhalt may
// call: the bus tells each caller's uid. Changed() follows every applied
// sample and every change of the records. A flood of calls cannot pile up:
// a few dozen wait, later ones and over-long IDs are answered Failed at once.
class ControlService : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tarnhalt.Tarnhalt.Control")
    static_assert(busNameIs(kControlInterface, "org.tarnhalt.Tarnhalt.Control"), "the name Q_CLASSINFO gives");

public:
    // `exported` is the object registered at kObjectPath with its
    // adaptors; the service is its child and ends with it.
    ControlService(MonitorModel& model, QDBusConnection bus, QObject* exported);
    ~ControlService() override;

public Q_SLOTS:
    QString List(const QDBusMessage& message);
    QString Freeze(const QString& id, const QDBusMessage& message);
    QString Resume(const QString& id, const QDBusMessage& message);
    QString ResumeAll(const QDBusMessage& message);

Q_SIGNALS:
    void Changed();

private:
    // Hands the outcome on, at once or once a freeze has ended.
    using Answer = std::function<void(std::function<void(ControlOutcome)>)>;
    struct Waiting {
        QDBusMessage call;
        Answer answer;
        // The pass under way when the call came listed the applications
        // before it: the answer waits for the pass after that one.
        bool afterNextPass = false;
    };

    // Checks the ID's length and the caller, then waits for a sample and
    // answers. `id` is empty for the calls that take none.
    void accept(const QDBusMessage& call, const QString& id, Answer answer);
    void answerWaiting();
    void reply(const QDBusMessage& call, const ControlOutcome& outcome);

    MonitorModel& model_;
    QDBusConnection bus_;
    std::vector<Waiting> waiting_;
    // An answer is under way: the calls after it wait for it.
    bool answering_ = false;
    int checking_ = 0;  // calls whose caller the bus has not named yet
    QTimer changed_;    // one Changed() for what one sample or one call changed
};

}  // namespace tarnhalt
