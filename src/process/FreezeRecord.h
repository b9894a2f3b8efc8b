#pragma once

#include "base/Timestamp.h"
#include "process/ProcessRecords.h"
#include "process/ScopeIdentity.h"

#include <QString>

#include <optional>
#include <vector>

namespace tarnhalt {

// One application this program paused.
struct FreezeRecord {
    QString bundleID;  // empty when the application has none
    QString name;      // display name when it was frozen
    ProcessIdentity main;
    std::vector<ProcessIdentity> helpers;  // in the order they were stopped
    Timestamp frozenAt;
    // The boot the identities count from; empty in a ledger written before
    // boots were kept, or when the boot could not be read.
    QString bootID;
    // Frozen with the kernel's freezer: the scope, whose processes are not
    // signalled (the helpers list what it held at freezing). Nothing for an
    // application stopped with signals.
    std::optional<ScopeIdentity> scope;

    friend bool operator==(const FreezeRecord&, const FreezeRecord&) = default;
};

}  // namespace tarnhalt
