#pragma once

#include "control/ControlInterface.h"
#include "core/ActionOutcome.h"

#include <QString>

#include <functional>
#include <optional>

namespace tarnhalt {

class MonitorModel;

// What the control interface's calls do to the model, once a fresh sample is
// applied. Each goes through the model's own freeze() and resume(), with the
// refusals the dashboard makes before them; the first-freeze confirmation is
// the dashboard's and is not asked for. Each answers with what the model's
// outcome says: done, or the error of its kind with its sentence.
namespace control {

// The error a freeze or resume that was not done answers with: its kind's
// bus error and its sentence. Nothing for one that was done.
std::optional<ControlOutcome> failureOf(const ActionOutcome& outcome);

// Freezes every listed application the ID names that is not frozen yet,
// stopping at the first failure; its error also names those frozen before.
// A freeze through the kernel's freezer ends later than the call, so the
// outcome comes to `answer`, on the main thread.
void freeze(MonitorModel& model, const QString& id, std::function<void(ControlOutcome)> answer);
// Resumes every recorded application the ID names, listed or not, going on
// past a failure; its error also names those that were resumed.
ControlOutcome resume(MonitorModel& model, const QString& id);
ControlOutcome resumeAll(MonitorModel& model);

}  // namespace control
}  // namespace tarnhalt
