#pragma once

#include "control/BusNames.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tarnhalt {

// The running copy's interface for scripts and keyboard shortcuts
// (kControlInterface), as the service and the command line both speak it.

// Why a call did not do what it asked; each is a D-Bus error of its own.
enum class ControlFailure {
    denied,      // the policy refuses, or the caller is another user
    notFound,    // no listed application has the ID
    pausingOff,  // the recovery records cannot be saved
    failed,      // a signal or the ledger failed
};

// org.tarnhalt.Tarnhalt.Error.Denied and its siblings, after kControlErrorPrefix.
QString controlErrorName(ControlFailure failure);

// One line for the user: what was done, or why not.
struct ControlOutcome {
    std::optional<ControlFailure> failure;
    QString text;

    bool ok() const { return !failure; }
};

// Whether a command's ID names this application: digits name the main pid,
// anything else is a bundle ID and names every application that has it.
bool idNames(const QString& id, std::int32_t pid, const std::optional<QString>& bundleID);

}  // namespace tarnhalt
