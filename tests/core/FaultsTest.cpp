// Faults made for real under the real model: real applications that really
// stop, a real ledger on disk, and a disk that fills while it is written.
#include "core/MonitorModel.h"
#include "support/ChildProcess.h"
#include "support/RealModel.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// A full disk, as far as this process can tell: files cannot grow past
// `bytes`. SIGXFSZ is ignored, so a write past the limit fails with EFBIG
// instead of ending the test; both are restored when the object goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &savedAction_);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
    }

private:
    rlimit saved_ = {};
    struct sigaction savedAction_ = {};
};

ApplicationSnapshot snapshot(const RealModelFixture& m, const QString& name)
{
    for (const ApplicationSnapshot& s : m.model->applications())
        if (s.name == name)
            return s;
    ADD_FAILURE() << "no snapshot of " << name.toStdString();
    return {};
}

}  // namespace

// The disk fills while the ledger that would record a second application is
// written: before anything fits, or part way. Either way the freeze is
// undone, the first application stays frozen, and the ledger on disk is
// the one from before, byte for byte, with nothing half-written beside it.
TEST(Faults, FullDiskDuringALedgerWriteKeepsTheOldLedgerAndUndoesTheFreeze)
{
    struct Case {
        const char* what;
        std::function<rlim_t(qsizetype oldSize)> limit;
    };
    const Case cases[] = {
        {"nothing fits", [](qsizetype) { return rlim_t{0}; }},
        // A new record is several hundred bytes: the write stops inside it.
        {"the write is cut short", [](qsizetype oldSize) { return static_cast<rlim_t>(oldSize) + 64; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RealModelFixture m;
        RealApp editor = RealApp::startOneExecutable(m.dir, "Editor");
        RealApp viewer = RealApp::startOneExecutable(m.dir, "Viewer");
        m.list(editor, "Editor");
        m.list(viewer, "Viewer");
        m.make();
        m.sample();

        m.model->requestFreeze(snapshot(m, "Editor"));
        ASSERT_TRUE(waitUntil([&] { return editor.allStopped(); }));
        const QByteArray before = m.ledgerBytes();
        ASSERT_FALSE(before.isEmpty());

        {
            FileSizeLimit full(c.limit(before.size()));
            m.model->requestFreeze(snapshot(m, "Viewer"));
        }
        EXPECT_EQ(m.model->notice(),
                  QStringLiteral("Viewer was not left paused because the recovery record could not be saved."));
        EXPECT_TRUE(waitUntil([&] { return viewer.noneStopped(); }));
        EXPECT_TRUE(editor.allStopped());
        EXPECT_EQ(m.model->records().size(), 1u);
        const QByteArray after = m.ledgerBytes();
        EXPECT_TRUE(after == before) << "the ledger is now " << after.size() << " bytes, not " << before.size() << ":\n"
                                     << after.toStdString();
        EXPECT_EQ(QDir(m.dir.file("support")).entryList(QDir::Files | QDir::Hidden), QStringList{"frozen.json"});
        // A failed freeze leaves pausing on.
        EXPECT_FALSE(m.model->persistenceBroken());

        m.model->shutdown();
        EXPECT_TRUE(waitUntil([&] { return editor.noneStopped(); }));
    }
}
