#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>

namespace tarnhalt::test {

// A folder of a temporary folder on which a file system that never answers
// is mounted: looking up any path below it blocks in the kernel until the
// mount goes, with the object. Nothing when it cannot be mounted here (no
// /dev/fuse, no fusermount3, mounting refused).
class HungMount {
public:
    static std::unique_ptr<HungMount> mount(const TempDir& dir)
    {
        if (!QFile::exists(QStringLiteral("/dev/fuse")))
            return nullptr;
        const QString path = dir.file(QStringLiteral("hung"));
        QDir().mkpath(path);
        auto server = ChildProcess::start(QStringLiteral(TARNHALT_HUNG_FS), {path});
        if (server.firstLine() != QLatin1String("mounted"))
            return nullptr;
        return std::unique_ptr<HungMount>(new HungMount(std::move(server), path));
    }
    HungMount(const HungMount&) = delete;
    HungMount& operator=(const HungMount&) = delete;
    // The server goes first, which fails every waiting lookup; then the
    // mount, lazily, in case something still holds it.
    ~HungMount()
    {
        server_.kill();
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), path_});
    }

    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + u'/' + name; }

private:
    HungMount(ChildProcess server, QString path) : server_(std::move(server)), path_(std::move(path)) {}

    ChildProcess server_;
    QString path_;
};

}  // namespace tarnhalt::test
