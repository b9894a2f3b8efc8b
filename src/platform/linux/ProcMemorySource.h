#pragma once

#include "process/SystemMemory.h"

#include <QByteArray>

namespace tarnhalt {

// Memory figures from /proc/meminfo, and a pressure level derived from the
// kernel's pressure-stall information in /proc/pressure/memory.
class ProcMemorySource final : public SystemMemorySource {
public:
    explicit ProcMemorySource(const QString& procRoot = QStringLiteral("/proc"));
    std::optional<MemoryStats> read() const override;

private:
    QByteArray root_;
};

// MemTotal and MemAvailable of a meminfo text, in bytes.
std::optional<MemoryStats> parseMeminfo(const QByteArray& text);

// The level from the 10-second stall averages, with the thresholds of GNOME's
// low-memory-monitor: full >= 10 % is critical (8), some >= 10 % urgent (4),
// some >= 7 % warning (2), otherwise normal (1). Nothing for unreadable text.
std::optional<std::int32_t> pressureLevelFromPSI(const QByteArray& text);

}  // namespace tarnhalt
