#pragma once

#include "process/ProcessFacts.h"
#include "process/SampleTypes.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tarnhalt {

// How far a walk goes before it gives up on an application. A guard
// against a runaway tree rather than a budget: an application past it is
// measured over what was found and never paused in part.
struct WalkBound {
    int maxProcesses = 4096;  // the main process included
    int maxDepth = 64;        // levels below the main process

    friend bool operator==(const WalkBound&, const WalkBound&) = default;
};

inline constexpr WalkBound kSafetyBound{};

// Which processes below an application's main process are its helpers:
// the same user's, not essential, not this program, not a kernel thread,
// running an executable inside the application's bundle.
class HelperRule {
public:
    HelperRule(std::int32_t mainPID, std::uint32_t mainUID, std::optional<QString> bundlePath, std::int32_t ownPID)
        : mainPID_(mainPID), mainUID_(mainUID), bundlePath_(std::move(bundlePath)), ownPID_(ownPID)
    {
    }

    // Whether the facts alone already rule the process out, before its
    // executable is read.
    bool excludes(const BasicProcess& p) const;
    // Whether the process with these facts and this executable is a helper.
    bool accepts(const BasicProcess& p, const std::optional<QString>& path) const;

private:
    std::int32_t mainPID_;
    std::uint32_t mainUID_;
    std::optional<QString> bundlePath_;
    std::int32_t ownPID_;
};

// Whether `path` is `bundlePath` or lies below it.
bool insideBundle(const QString& path, const QString& bundlePath);

// One process the walk accepted.
struct WalkedProcess {
    BasicProcess facts;
    std::optional<QString> path;  // read for helpers; empty for the main process
    int depth = 0;                // levels below the main process
};

// What a walk found, main process first, in breadth-first order.
struct WalkedApplication {
    std::vector<WalkedProcess> members;
    bool pastBound = false;  // more helpers were there than the bound allows
};

// Where a walk reads the tree: the facts of a pid and the pids below it,
// and the executable of a pid when the tree read it along with the facts
// (else the walk asks the process facts).
struct ProcessTree {
    std::function<std::optional<BasicProcess>(std::int32_t)> process;
    std::function<std::vector<std::int32_t>(std::int32_t)> children;
    std::function<std::optional<QString>(std::int32_t)> executablePath = {};
};

// A breadth-first walk below the main process `mainPID`, continuing only
// below accepted processes, so that a helper's own tools and what they start
// are never counted. Empty when the main process cannot be read.
WalkedApplication walkApplication(std::int32_t mainPID, const std::optional<QString>& bundlePath,
                                  const ProcessTree& tree, const ProcessFacts& facts, const WalkBound& bound);

}  // namespace tarnhalt
