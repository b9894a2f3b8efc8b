#pragma once

#include "core/MonitorServices.h"
#include "policy/FreezePolicy.h"
#include "process/ProcessCensus.h"
#include "process/SampleTypes.h"

#include <optional>
#include <vector>

namespace tarnhalt {

// What one sampling pass of the model reads, copied on the thread that owns
// the workspace, so that the pass shares nothing with it while it runs.
struct PassInputs {
    std::vector<AppSeed> seeds;
    std::optional<ProcessCensus> census;
    CPUBaseline baseline;
    FreezePolicy policy;
    const ProcessFacts* facts = nullptr;
    const SystemMemorySource* memory = nullptr;

    // The pass itself, on any thread: reads the machine, changes nothing.
    SampleBatch capture() const;
};

// The applications the workspace lists now, with the census of that
// listing, to be read against the baseline of the pass before.
PassInputs passInputs(const MonitorServices& services, const FreezePolicy& policy, const CPUBaseline& baseline);

}  // namespace tarnhalt
