#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace tarnhalt {

class MonitorModel;

// When the display connection is lost, Qt ends the process past the quit
// path: its xcb backend with exit(), its Wayland backend with _exit() right
// after a warning. While it lives, this hook makes exit() and quick_exit()
// still resume everything the model paused, and so does that warning, in a
// message handler that passes every message on to the one before it.
// SIGKILL and crashes leave the records to the next launch, as always.
//
// The handlers are set once the first record exists: by then the ledger has
// been written once, so everything resuming needs was made before the exit
// handler, and that handler runs before it is torn down.
class ExitHook : public QObject {
    Q_OBJECT
public:
    explicit ExitHook(MonitorModel& model, QObject* parent = nullptr);
    ~ExitHook() override;

private:
    MonitorModel& model_;
};

// The warnings with which Qt's Wayland backend (Qt 6.4) announces that it
// ends the process because the compositor connection broke.
bool isWaylandConnectionLoss(QtMsgType type, const QString& message);

}  // namespace tarnhalt
