#pragma once

#include "process/ProcessRecords.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnhalt {

// What one measurement of a process yields.
struct ProcessUsage {
    // Resident memory of the process's own: its anonymous pages in physical
    // memory. File-backed and shared pages are left out, since every process
    // that maps a library or a file would count them again.
    std::uint64_t anonymousBytes = 0;
    // Cumulative user plus system CPU time, in the units of `CPUTimebase`.
    std::uint64_t cpuTime = 0;

    friend bool operator==(const ProcessUsage&, const ProcessUsage&) = default;
};

// Converts CPU time units to nanoseconds: ns = units * numer / denom.
struct CPUTimebase {
    std::uint64_t numer = 1;
    std::uint64_t denom = 1;
};

// What `ProcessFacts::read()` reads besides the facts.
struct ProcessParts {
    bool executablePath = false;
    bool usage = false;
};

// The facts of one process and the parts asked for, all of the same process.
struct ProcessReading {
    BasicProcess facts;
    std::optional<QString> executablePath;  // asked for, readable and not empty
    std::optional<ProcessUsage> usage;      // asked for and measurable

    friend bool operator==(const ProcessReading&, const ProcessReading&) = default;
};

// The children of one process, and whether that list is final: every
// thread of the process is stopped (or ended), so it cannot start another.
struct ProcessChildren {
    std::vector<std::int32_t> pids;
    bool settled = false;

    friend bool operator==(const ProcessChildren&, const ProcessChildren&) = default;
};

// The kernel's view of processes, as the readers and the sampling pass need it.
// Implementations never throw and never log: anything unreadable is absent.
class ProcessFacts {
public:
    virtual ~ProcessFacts() = default;

    // The facts of `pid` with the parts asked for, read through one handle on
    // the process: they all describe one process even when the pid is reused
    // meanwhile, and the usage's CPU time comes from the same reading as the
    // start time that keys it. Nothing when the facts cannot be read.
    virtual std::optional<ProcessReading> read(std::int32_t pid, ProcessParts parts = {}) const = 0;
    // The executable path alone: a non-empty path, or nothing. To pair it with
    // the facts of the same process, use read().
    virtual std::optional<QString> executablePath(std::int32_t pid) const = 0;
    // The pids whose parent is `pid` (any of its threads), from the kernel's
    // own list. Exact only once `settled`; empty when unreadable.
    virtual ProcessChildren children(std::int32_t pid) const = 0;
    // Positive pids in the kernel's order; empty when the list is unobtainable.
    virtual std::vector<std::int32_t> allPIDs() const = 0;
    virtual CPUTimebase timebase() const = 0;
    virtual std::int32_t ownPID() const = 0;
    // The kernel's name for this boot. Start times count from the boot, so
    // an identity means nothing in another one. Nothing when unreadable.
    virtual std::optional<QString> bootID() const = 0;

    // The facts alone, as read() gives them.
    std::optional<BasicProcess> basicProcess(std::int32_t pid) const
    {
        auto r = read(pid);
        return r ? std::optional(std::move(r->facts)) : std::nullopt;
    }
    // The usage alone. Where it is matched with facts read earlier (a CPU
    // baseline keyed by start time), read() both at once instead.
    std::optional<ProcessUsage> usage(std::int32_t pid) const
    {
        auto r = read(pid, {.usage = true});
        return r ? r->usage : std::nullopt;
    }
};

}  // namespace tarnhalt
