/*
 * Turns raw memory figures into used and total amounts with a pressure level, and converts levels
 * to and from their enumerator names.
 */
#include "process/SystemMemory.h"

#include "base/EnumNames.h"

namespace tarnhalt {

QString rawValue(MemoryPressure pressure)
{
    return enumName(pressure);
}

std::optional<MemoryPressure> memoryPressureFromRaw(const QString& raw)
{
    return enumFromName<MemoryPressure>(raw);
}

MemoryPressure classifyPressure(std::optional<std::int32_t> level, double usedFraction)
{
    if (level) {
        switch (*level) {
        case 1: return MemoryPressure::normal;
        case 2: return MemoryPressure::warning;
        case 4: return MemoryPressure::urgent;
        case 8: return MemoryPressure::critical;
        // A level outside these four, such as 3, leaves the decision to the used fraction.
        default: break;
        }
    }
    // Comparisons are false for NaN, which therefore reads as normal.
    if (usedFraction >= 0.95)
        return MemoryPressure::critical;
    // The thresholds run from the highest down, so 0.92 fails 0.95 and ends here as urgent.
    if (usedFraction >= 0.90)
        return MemoryPressure::urgent;
    if (usedFraction >= 0.80)
        return MemoryPressure::warning;
    return MemoryPressure::normal;
}

std::optional<SystemMemorySnapshot> readSystemMemory(const SystemMemorySource& source)
{
    const auto stats = source.read();
    if (!stats || stats->totalBytes == 0)
        return std::nullopt;
    const std::uint64_t total = stats->totalBytes;
    // The unsigned subtraction would wrap if available exceeded total, so that case counts as 0
    // used. With total 16 and available 2, used is 14 and the fraction 0.875.
    const std::uint64_t used = stats->availableBytes >= total ? 0 : total - stats->availableBytes;
    const double fraction = static_cast<double>(used) / static_cast<double>(total);
    return SystemMemorySnapshot{used, total, classifyPressure(stats->pressureLevel, fraction)};
}

}  // namespace tarnhalt
