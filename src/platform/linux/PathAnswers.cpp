#include "platform/linux/PathAnswers.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnhalt {
namespace {

constexpr std::chrono::milliseconds kDefaultLimit{500};

// Answer marks, one before each canonical path.
constexpr char kMissing = '0';
constexpr char kFound = '1';
constexpr char kExecutable = '2';

// Children killed while blocked in the kernel end when the file system
// answers or goes away; they are reaped whenever another child is asked.
std::mutex unreapedLock;
std::vector<pid_t> unreaped;

void reapLater(pid_t pid)
{
    const std::lock_guard guard(unreapedLock);
    std::erase_if(unreaped, [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; });
    if (::waitpid(pid, nullptr, WNOHANG) == 0)
        unreaped.push_back(pid);
}

// In the child: answers each NUL-ended path of `questions` on fd 3, each
// as soon as it is known, then ends. Nothing here returns.
[[noreturn]] void answer(const QByteArray& questions)
{
    char out[PATH_MAX + 2];
    char canonical[PATH_MAX];
    for (const char* p = questions.constData(); p < questions.constData() + questions.size(); p += std::strlen(p) + 1) {
        size_t len = 0;
        out[0] = kMissing;
        if (::realpath(p, canonical)) {
            struct stat st {};
            const bool runnable = ::stat(canonical, &st) == 0 && S_ISREG(st.st_mode) && ::access(canonical, X_OK) == 0;
            out[0] = runnable ? kExecutable : kFound;
            len = std::strlen(canonical);
            std::memcpy(out + 1, canonical, len);
        }
        out[len + 1] = '\0';
        for (size_t done = 0; done < len + 2;) {
            const ssize_t n = ::write(3, out + done, len + 2 - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(1);
            done += static_cast<size_t>(n);
        }
    }
    ::_exit(0);
}

// Asks one child about `asked`, in order; the answers it gave in time.
QList<PathFacts> askChild(const QStringList& asked, std::chrono::milliseconds limit)
{
    QList<PathFacts> answers;
    QByteArray questions;
    for (const QString& path : asked) {
        questions += QFile::encodeName(path);
        questions += '\0';
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return answers;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the answer pipe stays open: a child blocked for good must
        // hold no lock, socket or file of this program.
        if (::dup2(fds[1], 3) < 0)
            ::_exit(1);
        ::close_range(4, ~0U, 0);
        answer(questions);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return answers;
    }

    QByteArray reply;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{fds[0], POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buf[1 << 16];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ended = n == 0;
            break;
        }
        reply.append(buf, n);
    }
    ::close(fds[0]);
    if (ended) {
        ::waitpid(child, nullptr, 0);
    } else {
        ::kill(child, SIGKILL);
        reapLater(child);
    }

    // Complete answers, in the order asked; a cut-off one is dropped.
    for (qsizetype at = 0; answers.size() < asked.size();) {
        const qsizetype end = reply.indexOf('\0', at);
        if (end < 0)
            break;
        PathFacts f;
        if (reply.at(at) != kMissing) {
            f.canonical = QFile::decodeName(reply.mid(at + 1, end - at - 1));
            f.executableFile = reply.at(at) == kExecutable;
        }
        answers.append(f);
        at = end + 1;
    }
    return answers;
}

}  // namespace

QHash<QString, PathFacts> askFileSystem(const QStringList& paths, std::chrono::milliseconds limit)
{
    // A path the child stalls on is given up with every other path in its
    // folder, and the rest are asked of a new child; a few stalls end the
    // asking.
    constexpr int kMostStalls = 8;
    QHash<QString, PathFacts> answers;
    QStringList asked;
    QSet<QString> seen;
    for (const QString& path : paths) {
        const QByteArray encoded = QFile::encodeName(path);
        if (encoded.isEmpty() || encoded.contains('\0') || seen.contains(path))
            continue;
        seen.insert(path);
        asked.append(path);
    }
    for (int stalls = 0; !asked.isEmpty() && stalls < kMostStalls; ++stalls) {
        const QList<PathFacts> got = askChild(asked, limit);
        for (qsizetype i = 0; i < got.size(); ++i)
            answers.insert(asked.at(i), got.at(i));
        if (got.size() == asked.size())
            break;
        const QString stalled = asked.at(got.size());
        const QString folder = stalled.left(stalled.lastIndexOf(u'/') + 1);
        asked = asked.mid(got.size() + 1);
        asked.removeIf([&folder](const QString& path) {
            return path.startsWith(folder) && path.indexOf(u'/', folder.size()) < 0;
        });
    }
    return answers;
}

PathAnswers::PathAnswers(Asker asker)
    : asker_(asker ? std::move(asker)
                   : Asker([](const QStringList& paths) { return askFileSystem(paths, kDefaultLimit); }))
{
}

std::optional<PathFacts> PathAnswers::facts(const QString& path) const
{
    if (const auto it = known_.constFind(path); it != known_.constEnd())
        return *it;
    pending_.insert(path);
    missed_ = true;
    return std::nullopt;
}

void PathAnswers::askPending()
{
    if (pending_.isEmpty())
        return;
    const QHash<QString, PathFacts> answers = asker_(pending_.values());
    for (const QString& path : std::as_const(pending_))
        known_.insert(path, answers.value(path));
    pending_.clear();
}

void PathAnswers::trim(qsizetype most)
{
    if (known_.size() > most)
        known_.clear();
}

}  // namespace tarnhalt
