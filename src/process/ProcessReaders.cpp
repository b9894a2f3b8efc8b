/*
 * Forwards single reads and the pid list to the given ProcessFacts, and builds a table by listing
 * the pids first and then reading the facts of each.
 */
#include "process/ProcessReaders.h"

namespace tarnhalt {

std::optional<BasicProcess> readBasicProcess(std::int32_t pid, const ProcessFacts& facts)
{
    return facts.basicProcess(pid);
}

std::optional<QString> readExecutablePath(std::int32_t pid, const ProcessFacts& facts)
{
    return facts.executablePath(pid);
}

std::vector<std::int32_t> listAllPIDs(const ProcessFacts& facts)
{
    return facts.allPIDs();
}

ProcessTable processTable(const ProcessFacts& facts)
{
    const std::vector<std::int32_t> pids = facts.allPIDs();
    ProcessTable table;
    table.reserve(static_cast<qsizetype>(pids.size()));
    for (std::int32_t pid : pids) {
        // Reads follow the listing one by one, so entries can date from slightly different
        // moments.
        if (auto p = facts.basicProcess(pid))
            table.insert(pid, std::move(*p));
    }
    return table;
}

}  // namespace tarnhalt
