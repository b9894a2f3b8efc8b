#pragma once

#include "process/ProcessRecords.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnhalt {

// What one measurement of a process yields.
struct ProcessUsage {
    std::uint64_t residentBytes = 0;
    // Cumulative user plus system CPU time, in the units of `CPUTimebase`.
    std::uint64_t cpuTime = 0;

    friend bool operator==(const ProcessUsage&, const ProcessUsage&) = default;
};

// Converts CPU time units to nanoseconds: ns = units * numer / denom.
struct CPUTimebase {
    std::uint64_t numer = 1;
    std::uint64_t denom = 1;
};

// The kernel's view of processes, as the readers and the sampling pass need it.
// Implementations never throw and never log: anything unreadable is absent.
class ProcessFacts {
public:
    virtual ~ProcessFacts() = default;

    virtual std::optional<BasicProcess> basicProcess(std::int32_t pid) const = 0;
    // A non-empty path, or nothing.
    virtual std::optional<QString> executablePath(std::int32_t pid) const = 0;
    // Positive pids in the kernel's order; empty when the list is unobtainable.
    virtual std::vector<std::int32_t> allPIDs() const = 0;
    virtual std::optional<ProcessUsage> usage(std::int32_t pid) const = 0;
    virtual CPUTimebase timebase() const = 0;
    virtual std::int32_t ownPID() const = 0;
};

}  // namespace tarnhalt
