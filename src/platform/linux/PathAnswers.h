#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace tarnhalt {

// What the file system says of one path.
struct PathFacts {
    QString canonical;            // empty: missing, unreadable or no answer
    bool executableFile = false;  // a regular file this user may run
};

// Asks the file system about `paths` from a short-lived child process that
// holds none of this program's files, locks or threads, and waits for it at
// most `limit`. A path on a file system that stops answering (a network
// mount whose server went away) can block whoever resolves it in the kernel
// for good, beyond any signal, and a blocked thread would keep the whole
// program with its files and lock alive; a child is killed and forgotten.
// A path without an answer in time is absent.
QHash<QString, PathFacts> askFileSystem(const QStringList& paths, std::chrono::milliseconds limit);

// Answers kept for the paths asked about, so that one child answers a whole
// batch. facts() notes each path it has no answer for; askPending() asks
// them all at once. A path that got no answer in time is kept as unknown
// and not asked again.
class PathAnswers {
public:
    using Asker = std::function<QHash<QString, PathFacts>(const QStringList&)>;

    // With no asker, askFileSystem() with a limit of half a second.
    explicit PathAnswers(Asker asker = {});

    // The answer for `path`, or nothing while it waits to be asked.
    std::optional<PathFacts> facts(const QString& path) const;
    bool hasPending() const { return !pending_.isEmpty(); }
    // Whether facts() had no answer for some path since the last call.
    bool takeMissed() { return std::exchange(missed_, false); }
    void askPending();
    // Forgets every answer once more than `most` are kept.
    void trim(qsizetype most);

private:
    Asker asker_;
    QHash<QString, PathFacts> known_;
    mutable QSet<QString> pending_;
    mutable bool missed_ = false;
};

}  // namespace tarnhalt
