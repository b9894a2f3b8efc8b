#pragma once

#include "process/ApplicationWalk.h"
#include "process/ProcessReaders.h"
#include "process/SampleTypes.h"

#include <QHash>

#include <vector>

namespace tarnhalt {

// pid to the pids whose parent it is, in ascending order.
using ChildrenMap = QHash<std::int32_t, std::vector<std::int32_t>>;

ChildrenMap childrenOf(const ProcessTable& table);

// The tree of one pass: the table read at its start.
ProcessTree treeOf(const ProcessTable& table, const ChildrenMap& children);

// The main process and its helpers, main first: the application's walk
// (see walkApplication()) over the pass's table.
std::vector<BasicProcess> collectProcesses(const AppSeed& seed, const ProcessTable& table, const ChildrenMap& children,
                                           const ProcessFacts& facts, const WalkBound& bound = kSafetyBound);

// One sampling pass. Reads the machine, changes nothing, never fails as a
// whole: whatever cannot be read degrades one value.
SampleBatch captureSample(const std::vector<AppSeed>& seeds, const CPUBaseline& baseline, const FreezePolicy& policy,
                          Timestamp now, const ProcessFacts& facts, const SystemMemorySource& memory,
                          const WalkBound& bound = kSafetyBound);

}  // namespace tarnhalt
