#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace tarnhalt {

// The enumerators' names are the levels as printed and stored.
struct MemoryPressures {
    Q_GADGET
public:
    enum class Pressure {
        normal,
        warning,
        urgent,
        critical,
    };
    Q_ENUM(Pressure)
};
using MemoryPressure = MemoryPressures::Pressure;

QString rawValue(MemoryPressure pressure);
std::optional<MemoryPressure> memoryPressureFromRaw(const QString& raw);

// The machine's memory at one moment.
struct SystemMemorySnapshot {
    std::uint64_t used = 0;   // never above total
    std::uint64_t total = 0;  // never 0
    MemoryPressure pressure = MemoryPressure::normal;

    friend bool operator==(const SystemMemorySnapshot&, const SystemMemorySnapshot&) = default;
};

// What the platform reports about memory.
struct MemoryStats {
    std::uint64_t totalBytes = 0;
    // Memory that can be reclaimed without stalling: free pages and cache.
    std::uint64_t availableBytes = 0;
    // The kernel's pressure level (1, 2, 4 or 8), when it has one.
    std::optional<std::int32_t> pressureLevel;
};

class SystemMemorySource {
public:
    virtual ~SystemMemorySource() = default;
    // Nothing when the figures cannot be read.
    virtual std::optional<MemoryStats> read() const = 0;
};

// The kernel's own level wins; otherwise the used fraction decides.
MemoryPressure classifyPressure(std::optional<std::int32_t> level, double usedFraction);

std::optional<SystemMemorySnapshot> readSystemMemory(const SystemMemorySource& source);

}  // namespace tarnhalt
