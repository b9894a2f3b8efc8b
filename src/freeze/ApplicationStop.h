#pragma once

#include "freeze/ProcessSignals.h"
#include "process/ApplicationWalk.h"
#include "process/SampleTypes.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tarnhalt {

// How hard a stop tries before it gives up on an application.
struct StopLimits {
    WalkBound bound = kSafetyBound;
    // Looks below the stopped processes that may still find new ones.
    int rounds = 8;
    // How long, in all, to wait for stopped processes to come to rest, so
    // that their lists of children are complete. A busy machine may take a
    // while to run each one up to its stop.
    std::chrono::milliseconds settleTime{2000};
};

// What stopping one application did. Whenever it is not `stopped`, every
// process it stopped runs again.
struct ApplicationStop {
    enum class Kind {
        stopped,       // every process of the application is stopped
        failed,        // one process could not be stopped: `failure`
        pastBound,     // the application is larger than the walk's bound
        keptStarting,  // new processes still appeared after the last round
        unrecorded,    // a round could not be recorded before its stops
        unsettled,     // a stopped process did not come to rest in time
    };
    Kind kind = Kind::failed;
    std::optional<ProcessSignals::Failure> failure;
    // When stopped: the main process and every helper, as verified for the signal.
    std::optional<ProcessIdentity> main;
    std::vector<ProcessIdentity> helpers;
};

// Called before each round of stops with the main process and every helper
// stopped so far or about to be stopped in the round: what a crash during
// the round could leave stopped. False when that could not be recorded.
using BeforeStopRound = std::function<bool(const ProcessIdentity& main, const std::vector<ProcessIdentity>& helpers)>;

// Stops the application of `s` as it is at this moment, not as the last
// sample saw it: walks it again, stops the helpers and then the main
// process, then looks below every stopped process and stops what was
// started meanwhile, until a look finds nothing new. Every signal goes
// through `signals`, which verifies each process before it. Each round of
// stops begins with `beforeRound`; when it fails, the round stops nothing
// and what earlier rounds stopped runs again. For a snapshot with a `main`
// identity.
ApplicationStop stopApplication(const ApplicationSnapshot& s, const ProcessSignals& signals, const ProcessFacts& facts,
                                const FreezePolicy& policy, const StopLimits& limits = {},
                                const BeforeStopRound& beforeRound = {});

}  // namespace tarnhalt
