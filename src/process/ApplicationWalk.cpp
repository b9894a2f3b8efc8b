/*
 * Collects an application's main process and the helpers below it. The walk takes process facts
 * and child pids from the tree, and HelperRule decides which children join; only those that join
 * have their own children examined.
 */
#include "process/ApplicationWalk.h"

#include "policy/FreezePolicy.h"

#include <QSet>

#include <utility>

namespace tarnhalt {

bool HelperRule::excludes(const BasicProcess& p) const
{
    // Without a bundle path every process is excluded, so the walk finds the main process alone.
    // It also lets accepts() dereference bundlePath_ once this returns false.
    return p.pid == mainPID_ || p.uid != mainUID_ || p.pid == ownPID_ || isEssentialProcessName(p.comm) ||
           p.isSystem() || !bundlePath_;
}

bool HelperRule::accepts(const BasicProcess& p, const std::optional<QString>& path) const
{
    return !excludes(p) && path && insideBundle(*path, *bundlePath_);
}

bool insideBundle(const QString& path, const QString& bundlePath)
{
    if (path == bundlePath)
        return true;
    if (bundlePath.endsWith(u'/'))
        return path.startsWith(bundlePath);
    // The slash check keeps siblings out: "/opt/app2/run" starts with "/opt/app" but is not inside
    // it.
    return path.size() > bundlePath.size() && path.startsWith(bundlePath) && path.at(bundlePath.size()) == u'/';
}

WalkedApplication walkApplication(std::int32_t mainPID, const std::optional<QString>& bundlePath,
                                  const ProcessTree& tree, const ProcessFacts& facts, const WalkBound& bound)
{
    WalkedApplication result;
    std::optional<BasicProcess> root = tree.process(mainPID);
    if (!root)
        return result;
    const HelperRule rule(mainPID, root->uid, bundlePath, facts.ownPID());
    result.members.push_back({std::move(*root), std::nullopt, 0});
    QSet<std::int32_t> visited{mainPID};
    // Members are appended as they are accepted; their children are looked
    // at in the same order, which makes the walk breadth-first.
    for (size_t i = 0; i < result.members.size(); ++i) {
        const std::int32_t parent = result.members[i].facts.pid;
        const int depth = result.members[i].depth + 1;
        for (std::int32_t pid : tree.children(parent)) {
            if (visited.contains(pid))
                continue;
            // Marked before any check, so a rejected pid is not read again and a cycle in the tree
            // cannot loop.
            visited.insert(pid);
            std::optional<BasicProcess> p = tree.process(pid);
            if (!p || rule.excludes(*p))
                continue;
            std::optional<QString> path = tree.executablePath ? tree.executablePath(pid) : facts.executablePath(pid);
            if (!rule.accepts(*p, path))
                continue;
            // Tested only after acceptance, so pastBound means a real helper was left out: exactly
            // 4096 members is within the default bound, and a 4097th sets it.
            if (depth > bound.maxDepth || result.members.size() >= static_cast<size_t>(bound.maxProcesses)) {
                result.pastBound = true;
                return result;
            }
            result.members.push_back({std::move(*p), std::move(path), depth});
        }
    }
    return result;
}

}  // namespace tarnhalt
