#pragma once

#include <QString>
#include <QTextStream>

namespace tarnhalt {

enum class ControlCommand {
    freeze,
    resume,
    resumeAll,
    toggle,  // resume when every listed application the ID names is frozen, or
             // when none is listed but one is recorded as frozen; else freeze
};

// Exit statuses of the control commands.
inline constexpr int kControlDone = 0;
inline constexpr int kControlRefused = 1;  // refused or failed; the sentence is on `err`
inline constexpr int kControlNotRunning = 3;

// `tarnhalt --freeze ID` and its siblings: forwards the command to the
// running copy over the session bus and prints its answer in one line. It
// signals nothing itself, starts no bus and no copy, and opens no window.
int runControlCommand(ControlCommand command, const QString& id, QTextStream& out, QTextStream& err);

}  // namespace tarnhalt
