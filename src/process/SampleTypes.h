#pragma once

#include "base/Timestamp.h"
#include "policy/FreezePolicy.h"
#include "process/FreezeRecord.h"
#include "process/ProcessRecords.h"
#include "process/SystemMemory.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace tarnhalt {

enum class ActivationKind {
    regular,    // an ordinary application with windows
    accessory,  // tray and other background user interface
    other,
};

// One running application as the workspace reports it.
struct ListedApp {
    std::int32_t pid = 0;
    std::optional<QString> bundleID;
    std::optional<QString> name;
    std::optional<QString> bundlePath;
    ActivationKind activation = ActivationKind::other;
    bool isTerminated = false;
    QString iconName;  // a theme icon name or an absolute file; empty when unknown

    friend bool operator==(const ListedApp&, const ListedApp&) = default;
};

// An application chosen for sampling.
struct AppSeed {
    std::int32_t pid = 0;
    std::optional<QString> bundleID;
    QString name;
    std::optional<QString> bundlePath;
    QString iconName;

    friend bool operator==(const AppSeed&, const AppSeed&) = default;
};

// One dashboard row.
struct ApplicationSnapshot {
    std::int32_t pid = 0;
    std::optional<QString> bundleID;
    QString name;
    std::optional<QString> bundlePath;
    std::uint64_t memory = 0;
    bool memoryKnown = false;
    std::optional<double> cpuPercent;
    bool isStopped = false;
    bool isFrozen = false;
    std::optional<FreezeDenial> denial;
    std::optional<ProcessIdentity> main;
    std::vector<ProcessIdentity> helpers;
    std::optional<FreezeRecord> record;
    QString iconName;

    // Recognises the same running application again: bundle ID, else bundle
    // path, else name, then "#" and the pid.
    QString id() const
    {
        const QString base = bundleID ? *bundleID : bundlePath ? *bundlePath : name;
        return base + u'#' + QString::number(pid);
    }

    friend bool operator==(const ApplicationSnapshot&, const ApplicationSnapshot&) = default;
};

// An application known only by its freeze record, as one no longer listed
// is resumed: its main pid, its name and the record.
inline ApplicationSnapshot recordedApplication(const FreezeRecord& record)
{
    ApplicationSnapshot s;
    s.pid = record.main.pid;
    s.name = record.name;
    s.record = record;
    return s;
}

// CPU time of every process measured by a pass, stamped with the pass's time.
struct CPUBaseline {
    std::optional<Timestamp> takenAt;
    QHash<ProcessKey, std::uint64_t> ticks;

    friend bool operator==(const CPUBaseline&, const CPUBaseline&) = default;
};

// The result of one sampling pass.
struct SampleBatch {
    std::optional<SystemMemorySnapshot> memory;
    std::vector<ApplicationSnapshot> applications;
    CPUBaseline baseline;
    Timestamp sampledAt;

    friend bool operator==(const SampleBatch&, const SampleBatch&) = default;
};

}  // namespace tarnhalt
