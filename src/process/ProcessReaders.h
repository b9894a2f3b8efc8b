#pragma once

#include "process/ProcessFacts.h"

#include <QHash>

namespace tarnhalt {

using ProcessTable = QHash<std::int32_t, BasicProcess>;

std::optional<BasicProcess> readBasicProcess(std::int32_t pid, const ProcessFacts& facts);
std::optional<QString> readExecutablePath(std::int32_t pid, const ProcessFacts& facts);
std::vector<std::int32_t> listAllPIDs(const ProcessFacts& facts);

// Every listed process whose facts could be read, by pid. A process that ended
// between the listing and the read is simply missing.
ProcessTable processTable(const ProcessFacts& facts);

}  // namespace tarnhalt
