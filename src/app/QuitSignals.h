#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace tarnhalt {

// A desktop logout, `kill` or Ctrl+C is a normal quit on Linux: SIGTERM,
// SIGINT and SIGHUP are turned into one signal on the main thread, so the
// program can resume what it paused before it exits.
//
// The handler only writes the signal's number to a pipe that the event loop
// watches. signalfd would need the signals blocked, and a blocked mask is
// inherited by every program Tarnhalt starts; a caught signal is reset to
// its default by exec.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void received(int signal);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3] = {};
};

}  // namespace tarnhalt
