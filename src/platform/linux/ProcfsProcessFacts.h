#pragma once

#include "process/ProcessFacts.h"

#include "platform/linux/ProcDirectory.h"

#include <QByteArray>

#include <climits>
#include <cstddef>
#include <memory>
#include <string_view>

namespace tarnhalt {

// Process facts read from procfs, every file opened below one handle on the
// procfs root (see read() for how one reading stays one process's).
//
// `BasicProcess::status` from the state letter of stat (see ProcStat.h):
//
//   letter  meaning                 status
//   R       running                 kStatusRunning (2)
//   S       sleeping                kStatusSleeping (3)
//   D       uninterruptible wait    kStatusDiskWait (6)
//   T       stopped by a signal     kStatusStopped (4), the one the program relies on
//   t       stopped by a tracer     kStatusTraced (7)
//   Z       zombie                  kStatusZombie (5)
//   X       dead                    kStatusDead (8)
//   I       idle kernel thread      kStatusIdle (9)
//   other                           kStatusUnknown (0)
//
// `BasicProcess::uid`: the owner of the process's folder, which is its
// effective uid even when the process is not dumpable (its files then show
// root's), so no status text needs reading.
//
// `BasicProcess::flags` has bit value 1 set for kernel threads (PF_KTHREAD).
//
// Executable path: the target of exe without the kernel's " (deleted)" mark,
// so a process whose file was replaced or deleted keeps the path it was
// recorded with; identity, freeze records, the policy and bundle paths all
// read it here.
//
// Start time: the boot-relative start of stat's start-time field (clock ticks
// since boot, as seconds and microseconds). Adding /proc/stat's btime would
// give wall-clock time, but btime moves with NTP slewing and clock steps, so
// the same living process could read with two different start times; identity
// must hold across reads and across runs of the program.
//
// Usage: the anonymous resident pages of statm (resident minus shared), and
// user plus system CPU time from the same reading of stat as the facts.
//
// Children: every thread's task/<tid>/children, settled once every thread's
// state is stopped (T) or ended.
class ProcfsProcessFacts final : public ProcessFacts {
public:
    explicit ProcfsProcessFacts(const QString& procRoot = QStringLiteral("/proc"));

    std::optional<ProcessReading> read(std::int32_t pid, ProcessParts parts) const override;
    std::optional<QString> executablePath(std::int32_t pid) const override;
    std::optional<std::uint32_t> ownerOf(std::int32_t pid) const override;
    ProcessChildren children(std::int32_t pid) const override;
    std::vector<std::int32_t> allPIDs() const override;
    CPUTimebase timebase() const override;
    std::int32_t ownPID() const override;
    std::optional<QString> bootID() const override;

private:
    QString procRoot_;
    QByteArray root_;
    std::shared_ptr<const ProcDirectory> rootDir_;
    std::uint64_t clockTicks_;
    std::uint64_t pageSize_;
};

// Room for the target of an exe link: one that fills it is cut off.
inline constexpr std::size_t kExeLinkRoom = PATH_MAX + 1;

// The executable path of an exe link's target, as executablePath() gives it;
// nothing for an empty or cut-off target.
std::optional<QString> executableOfLink(std::string_view target);

}  // namespace tarnhalt
