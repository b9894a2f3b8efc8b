#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace tarnhalt {

// How a freeze or a resume of one application ended, for whoever asked for
// it: the dashboard, or a control call that answers with it.
struct ActionOutcome {
    Q_GADGET
public:
    enum class Kind {
        done,              // frozen, or resumed
        pausingOff,        // the recovery records cannot be saved, so nothing is paused
        denied,            // the policy refuses the application or one of its processes
        unverified,        // a process of it could not be verified
        exited,            // a process ended before it could be paused
        restarted,         // a process's pid now names another process
        signalFailed,      // a signal failed, or the system refused it
        tooManyProcesses,  // more processes than a freeze may stop
        keptStarting,      // it still started processes after the last round of stops
        unrecorded,        // the recovery record could not be saved
        unsettled,         // a stopped process or its scope did not come to rest in time
        notResumed,        // a process could not be continued; its record stays
    };
    Q_ENUM(Kind)

    Kind kind = Kind::done;
    // What the user is told of it, the model's notice: why it failed, or
    // (done) that the records could not be saved afterwards. Empty when
    // there is nothing to tell.
    QString sentence;

    friend bool operator==(const ActionOutcome&, const ActionOutcome&) = default;
};

}  // namespace tarnhalt

Q_DECLARE_METATYPE(tarnhalt::ActionOutcome)
