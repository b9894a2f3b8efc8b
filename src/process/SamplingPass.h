#pragma once

#include "process/ProcessReaders.h"
#include "process/SampleTypes.h"

#include <QHash>

#include <vector>

namespace tarnhalt {

// pid to the pids whose parent it is, in ascending order.
using ChildrenMap = QHash<std::int32_t, std::vector<std::int32_t>>;

inline constexpr int kMaxProcessesPerApplication = 48;
inline constexpr int kMaxHelperDepth = 8;

ChildrenMap childrenOf(const ProcessTable& table);

// The main process and its helpers, main first: a breadth-first walk below
// the main process over processes of the same user, not essential, whose
// executable lies inside the application's bundle. At most 48 processes,
// at most 8 levels below the main process.
std::vector<BasicProcess> collectProcesses(const AppSeed& seed, const ProcessTable& table, const ChildrenMap& children,
                                           const ProcessFacts& facts);

// One sampling pass. Reads the machine, changes nothing, never fails as a
// whole: whatever cannot be read degrades one value.
SampleBatch captureSample(const std::vector<AppSeed>& seeds, const CPUBaseline& baseline, const FreezePolicy& policy,
                          Timestamp now, const ProcessFacts& facts, const SystemMemorySource& memory);

}  // namespace tarnhalt
