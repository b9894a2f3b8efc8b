#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <functional>

namespace tarnhalt {

// Run states of `BasicProcess::status`, numbered as BSD kernels number theirs
// where they have one.
inline constexpr std::int32_t kStatusUnknown = 0;   // a state the program does not know
inline constexpr std::int32_t kStatusRunning = 2;   // running or ready to run
inline constexpr std::int32_t kStatusSleeping = 3;  // waiting, wakes for a signal
inline constexpr std::int32_t kStatusStopped = 4;   // stopped by a signal: the one state the program relies on
inline constexpr std::int32_t kStatusZombie = 5;    // ended, not yet reaped
inline constexpr std::int32_t kStatusDiskWait = 6;  // waiting in the kernel, deaf to signals
inline constexpr std::int32_t kStatusTraced = 7;    // stopped by a tracer
inline constexpr std::int32_t kStatusDead = 8;      // ended, being torn down
inline constexpr std::int32_t kStatusIdle = 9;      // an idle kernel thread

// Process flag the program relies on: a kernel (system) process.
inline constexpr std::uint32_t kFlagSystem = 1;

// The facts of one process as read from the kernel.
struct BasicProcess {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::uint32_t uid = 0;
    std::int32_t status = kStatusUnknown;
    std::uint32_t flags = 0;
    std::uint64_t startSeconds = 0;
    std::uint64_t startMicroseconds = 0;
    QString comm;

    bool isStopped() const { return status == kStatusStopped; }
    bool isSystem() const { return (flags & kFlagSystem) != 0; }
    // Ended: it can no longer run, be stopped or be continued.
    bool hasEnded() const { return status == kStatusZombie || status == kStatusDead; }

    friend bool operator==(const BasicProcess&, const BasicProcess&) = default;
};

// Names one process for its whole life: a pid alone may be reused.
struct ProcessKey {
    std::int32_t pid = 0;
    std::uint64_t startSeconds = 0;
    std::uint64_t startMicroseconds = 0;

    friend bool operator==(const ProcessKey&, const ProcessKey&) = default;
};

// A process as recorded where a mistake could do harm (signals, freeze records).
struct ProcessIdentity {
    std::int32_t pid = 0;
    std::uint64_t startSeconds = 0;
    std::uint64_t startMicroseconds = 0;
    QString executablePath;

    // True when facts read just now for this identity's pid describe the same
    // process. The pid is not compared: the caller read the facts for it.
    bool matches(std::uint64_t otherStartSeconds, std::uint64_t otherStartMicroseconds,
                 const QString& otherExecutablePath) const
    {
        return pid >= 2 && !executablePath.isEmpty() && !otherExecutablePath.isEmpty() &&
               startSeconds == otherStartSeconds && startMicroseconds == otherStartMicroseconds &&
               executablePath == otherExecutablePath;
    }

    ProcessKey key() const { return {pid, startSeconds, startMicroseconds}; }

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

inline size_t qHash(const ProcessKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.pid, k.startSeconds, k.startMicroseconds);
}

inline size_t qHash(const ProcessIdentity& i, size_t seed = 0)
{
    return qHashMulti(seed, i.pid, i.startSeconds, i.startMicroseconds, i.executablePath);
}

}  // namespace tarnhalt

template <>
struct std::hash<tarnhalt::ProcessKey> {
    size_t operator()(const tarnhalt::ProcessKey& k) const noexcept { return tarnhalt::qHash(k); }
};

template <>
struct std::hash<tarnhalt::ProcessIdentity> {
    size_t operator()(const tarnhalt::ProcessIdentity& i) const noexcept { return tarnhalt::qHash(i); }
};
