#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tarnhalt {

// Why a process may not be paused. No denial means it may.
enum class FreezeDenial {
    thisApp,
    essentialSystem,
    userProtected,
    notOwned,
    unverified,
};

QString message(FreezeDenial denial);

// One process as the policy sees it.
struct SignalTarget {
    std::int32_t pid = 0;
    std::uint32_t uid = 0;
    QString comm;
    QString executablePath;
    std::optional<QString> bundleID;
    bool isSystem = false;
    bool isSelf = false;

    friend bool operator==(const SignalTarget&, const SignalTarget&) = default;
};

// Decides whether one process may be paused. Rebuilt for every use.
struct FreezePolicy {
    QString ownBundleID;
    std::uint32_t currentUID = 0;
    QSet<QString> userProtectedBundleIDs;

    std::optional<FreezeDenial> denial(const SignalTarget& target) const;
};

// Applications and processes a desktop cannot do without. Compared exactly.
const QSet<QString>& essentialBundleIDs();
const QSet<QString>& essentialProcessNames();
// Essential families of processes, such as "gsd-": a name that begins with
// one of these is essential.
const QStringList& essentialProcessPrefixes();

// Whether a command name or executable file name is an essential process:
// one of the names, or a name that begins with one of the prefixes. The
// kernel truncates command names to 15 bytes, so a 15-byte name also matches
// a longer essential name or prefix that begins with it.
bool isEssentialProcessName(const QString& name);

}  // namespace tarnhalt
