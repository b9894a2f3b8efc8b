#pragma once

#include "process/ProcessFacts.h"

#include <QByteArray>

namespace tarnhalt {

// Process facts read from procfs.
//
// `BasicProcess::status` from the state letter of /proc/<pid>/stat:
//
//   letter  meaning                 status
//   R       running                 2
//   S       sleeping                3
//   D       uninterruptible wait    6
//   T       stopped by a signal     4   (the one value the program relies on)
//   t       stopped by a tracer     7
//   Z       zombie                  5
//   X       dead                    8
//   I       idle kernel thread      9
//   other                           0
//
// `BasicProcess::flags` has bit value 1 set for kernel threads (PF_KTHREAD).
//
// Executable path: the target of /proc/<pid>/exe without the kernel's
// " (deleted)" mark, so a process whose file was replaced or deleted keeps
// the path it was recorded with; identity, freeze records, the policy and
// bundle paths all read it here.
//
// Start time: the boot-relative start of stat field 22 (clock ticks since
// boot, as seconds and microseconds). Adding /proc/stat's btime would give
// wall-clock time, but btime moves with NTP slewing and clock steps, so the
// same living process could read with two different start times; identity
// must hold across reads and across runs of the program.
class ProcfsProcessFacts final : public ProcessFacts {
public:
    explicit ProcfsProcessFacts(const QString& procRoot = QStringLiteral("/proc"));

    std::optional<BasicProcess> basicProcess(std::int32_t pid) const override;
    std::optional<QString> executablePath(std::int32_t pid) const override;
    std::vector<std::int32_t> allPIDs() const override;
    std::optional<ProcessUsage> usage(std::int32_t pid) const override;
    CPUTimebase timebase() const override;
    std::int32_t ownPID() const override;

private:
    QByteArray root_;
    std::uint64_t clockTicks_;
    std::uint64_t pageSize_;
};

}  // namespace tarnhalt
