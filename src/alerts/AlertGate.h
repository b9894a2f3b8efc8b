#pragma once

#include "base/Timestamp.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace tarnhalt {

// What made an application heavy. The enumerators' names are its raw
// values. It sits outside the gate because moc takes no gadget nested in
// another class.
struct AlertKinds {
    Q_GADGET
public:
    enum class Kind {
        cpu,
        memory,
    };
    Q_ENUM(Kind)
};

// Lets a heavy application through after a streak of heavy samples, then
// holds it back for a cool-down. It only decides; it never pauses anything.
struct AlertGate {
    struct Decision {
        using Kind = AlertKinds::Kind;
        QString id;
        QString name;
        Kind kind = Kind::cpu;
        std::optional<double> cpuPercent;
        std::uint64_t memory = 0;

        friend bool operator==(const Decision&, const Decision&) = default;
    };

    struct Key {
        QString id;
        Decision::Kind kind = Decision::Kind::cpu;

        friend bool operator==(const Key&, const Key&) = default;
    };

    struct Observation {
        QString id;
        QString name;
        std::optional<double> cpuPercent;
        std::uint64_t memory = 0;
        bool isFrozen = false;

        friend bool operator==(const Observation&, const Observation&) = default;
    };

    qint64 requiredStreak = 3;
    double cooldown = 900.0;  // seconds
    QHash<Key, qint64> streaks;
    QHash<QString, Timestamp> lastFired;

    AlertGate() = default;
    AlertGate(qint64 streak, double cooldownSeconds) : requiredStreak(streak), cooldown(cooldownSeconds) {}

    // At most one decision per observation, in the observations' order.
    std::vector<Decision> evaluate(const std::vector<Observation>& observations, Timestamp now, double cpuThreshold,
                                   std::uint64_t memoryThreshold);

    friend bool operator==(const AlertGate&, const AlertGate&) = default;
};

QString rawValue(AlertGate::Decision::Kind kind);

inline size_t qHash(const AlertGate::Key& key, size_t seed = 0)
{
    return qHashMulti(seed, key.id, static_cast<int>(key.kind));
}

}  // namespace tarnhalt
