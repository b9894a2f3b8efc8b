/*
 * Counts, for each application id, how many samples in a row reached the CPU and the memory
 * threshold. The counts and last firing times stay in the gate between calls, so each evaluate
 * call counts as one sample. A decision needs a full streak and a cool-down that has run out, and
 * it resets both counts.
 */
#include "alerts/AlertGate.h"

#include "base/EnumNames.h"

#include <QSet>

namespace tarnhalt {

QString rawValue(AlertGate::Decision::Kind kind)
{
    return enumName(kind);
}

std::vector<AlertGate::Decision> AlertGate::evaluate(const std::vector<Observation>& observations, Timestamp now,
                                                     double cpuThreshold, std::uint64_t memoryThreshold)
{
    using Kind = Decision::Kind;
    QSet<QString> seen;
    std::vector<Decision> result;
    for (const Observation& o : observations) {
        seen.insert(o.id);
        const Key cpuKey{o.id, Kind::cpu};
        const Key memoryKey{o.id, Kind::memory};
        if (o.isFrozen) {
            streaks.insert(cpuKey, 0);
            streaks.insert(memoryKey, 0);
            continue;
        }
        // A missing CPU figure neither advances nor breaks the streak; NaN
        // compares false, so it counts as below.
        if (o.cpuPercent)
            streaks.insert(cpuKey, *o.cpuPercent >= cpuThreshold ? streaks.value(cpuKey, 0) + 1 : 0);
        const qint64 memoryStreak = o.memory >= memoryThreshold ? streaks.value(memoryKey, 0) + 1 : 0;
        streaks.insert(memoryKey, memoryStreak);

        // Memory is tested first, so it names the alert when both streaks are full.
        std::optional<Kind> kind;
        if (memoryStreak >= requiredStreak)
            kind = Kind::memory;
        else if (streaks.value(cpuKey, 0) >= requiredStreak)
            kind = Kind::cpu;
        if (!kind)
            continue;
        // A clock that went back gives a negative elapsed time: held back.
        if (const auto last = lastFired.constFind(o.id); last != lastFired.constEnd()) {
            // Streaks survive being held back: with a cooldown of 900, a still heavy application
            // waits at 899 seconds and fires at 900.
            if (cooldown > secondsBetween(*last, now))
                continue;
        }
        result.push_back(Decision{o.id, o.name, *kind, o.cpuPercent, o.memory});
        lastFired.insert(o.id, now);
        streaks.insert(cpuKey, 0);
        streaks.insert(memoryKey, 0);
    }
    // Ids absent from this call lose their streaks but keep their lastFired time.
    streaks.removeIf([&](const auto& entry) { return !seen.contains(entry.key().id); });
    return result;
}

}  // namespace tarnhalt
