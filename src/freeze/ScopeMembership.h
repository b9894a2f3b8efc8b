#pragma once

#include "freeze/ScopeFreezer.h"
#include "policy/FreezePolicy.h"
#include "process/ProcessFacts.h"
#include "process/SampleTypes.h"

#include <optional>
#include <vector>

namespace tarnhalt {

// Whether the whole scope is the application of `s` as the listing sees it,
// so that freezing the scope freezes nothing else: its main process is the
// verified one and in the scope, and every other process in it is the
// user's, one the policy lets be paused, not this program, and counted for
// no other listed application. A process that ended meanwhile is left out;
// one that cannot be read makes the answer no. When yes, the processes in
// it besides the main one, as they were read for the answer (those whose
// executable could be read), for the record.
std::optional<std::vector<ProcessIdentity>> scopeHoldsOnly(const ApplicationScope& scope, const ApplicationSnapshot& s,
                                                           const std::vector<ApplicationSnapshot>& listing,
                                                           const ProcessFacts& facts, const FreezePolicy& policy);

}  // namespace tarnhalt
