#pragma once

#include <QObject>

namespace tarnhalt {

class MonitorModel;

// When the display connection is lost, Qt's xcb backend ends the process
// with exit(), past the quit path. While it lives, this hook makes exit()
// and quick_exit() still resume everything the model paused. SIGKILL and
// crashes leave the records to the next launch, as always.
//
// The handler is registered once the first record exists: by then the
// ledger has been written once, so everything resuming needs was made
// before the handler, and the handler runs before it is torn down.
class ExitHook : public QObject {
    Q_OBJECT
public:
    explicit ExitHook(MonitorModel& model, QObject* parent = nullptr);
    ~ExitHook() override;

private:
    MonitorModel& model_;
};

}  // namespace tarnhalt
