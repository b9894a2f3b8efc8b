#include "core/PassInputs.h"

#include "base/Timestamp.h"
#include "process/SamplingPass.h"

namespace tarnhalt {

SampleBatch PassInputs::capture() const
{
    return captureSample(seeds, census, baseline, policy, now(), *facts, *memory);
}

PassInputs passInputs(const MonitorServices& services, const FreezePolicy& policy, const CPUBaseline& baseline)
{
    // The census is the listing's own look at the process list.
    std::vector<AppSeed> seeds = listRunningApplications(policy.ownBundleID, *services.workspace);
    return {std::move(seeds), services.workspace->lastCensus(), baseline, policy, services.facts, services.memory};
}

}  // namespace tarnhalt
