#pragma once

#include "process/ApplicationWalk.h"
#include "process/ProcessCensus.h"
#include "process/ProcessReaders.h"
#include "process/SampleTypes.h"

#include <QHash>

#include <vector>

namespace tarnhalt {

// One sampling pass. Reads the machine, changes nothing, never fails as a
// whole: whatever cannot be read degrades one value.
//
// Only the processes of the seeds are read. The census names the
// candidates: the processes below a member are those it lists under that
// member. Each candidate is read afresh, once: another user's process no
// further than its owner, and one whose parent is no longer that member is
// not below it. Its executable and usage come from the same reading as the
// facts the walk decides on.
SampleBatch captureSample(const std::vector<AppSeed>& seeds, const ProcessCensus& census, const CPUBaseline& baseline,
                          const FreezePolicy& policy, Timestamp now, const ProcessFacts& facts,
                          const SystemMemorySource& memory, const WalkBound& bound = kSafetyBound);

// The same over the census given, else over one of its own.
SampleBatch captureSample(const std::vector<AppSeed>& seeds, const std::optional<ProcessCensus>& census,
                          const CPUBaseline& baseline, const FreezePolicy& policy, Timestamp now,
                          const ProcessFacts& facts, const SystemMemorySource& memory,
                          const WalkBound& bound = kSafetyBound);

// The same over a census of its own: the process list, with every process's
// parent as read now.
SampleBatch captureSample(const std::vector<AppSeed>& seeds, const CPUBaseline& baseline, const FreezePolicy& policy,
                          Timestamp now, const ProcessFacts& facts, const SystemMemorySource& memory,
                          const WalkBound& bound = kSafetyBound);

// A census of every process whose facts could be read, with its parent.
ProcessCensus censusOf(const ProcessFacts& facts);

}  // namespace tarnhalt
