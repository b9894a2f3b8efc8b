// The ways a session ends, each with a real frozen application and the real
// shell in a program of its own: a quit signal or the loss of the display
// resume everything before the program exits; SIGKILL leaves the record.
#include "app/ExitHook.h"
#include "freeze/Ledger.h"
#include "support/Bundle.h"
#include "support/ChildProcess.h"
#include "support/RealApplication.h"
#include "support/XServer.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <sys/wait.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// The shell program with the application frozen, its data in the folder,
// and no session bus to find.
struct Scene {
    TempDir dir;
    RealApp app = RealApp::start(dir, "Editor");
    QString ledger = dir.file("data/Tarnhalt/frozen.json");
    std::optional<ChildProcess> shell;

    bool start(const QStringList& extraEnv = {})
    {
        const QString probe = dir.file("bin/tarnhalt");
        QDir().mkpath(dir.file("bin"));
        if (!QFile::exists(probe) && !QFile::copy(QStringLiteral(TARNHALT_SHELL_PROBE), probe))
            return false;
        QStringList env{"XDG_DATA_HOME=" + dir.file("data"), "XDG_CONFIG_HOME=" + dir.file("config"),
                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
        shell.emplace(
            ChildProcess::start(probe, {QStringLiteral("%1:%2").arg(app.main.pid()).arg(app.bundle)}, env + extraEnv));
        return shell->firstLine() == QStringLiteral("frozen 1");
    }
    size_t recordsLeft() const { return readLedger(ledger).records.size(); }
};

struct EndCase {
    const char* name;
    int signal;
    bool resumes;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuitSignal : public ::testing::TestWithParam<EndCase> {};

}  // namespace

TEST_P(QuitSignal, ResumesEverythingBeforeTheProgramExits)
{
    const EndCase c = GetParam();
    Scene s;
    ASSERT_EQ(s.app.all().size(), 3u);
    ASSERT_TRUE(s.start()) << s.shell->firstLine().toStdString();
    ASSERT_TRUE(waitUntil([&] { return s.app.allStopped(); }));
    ASSERT_EQ(s.recordsLeft(), 1u);

    s.shell->signal(c.signal);
    const int status = s.shell->wait(std::chrono::seconds(20));
    ASSERT_NE(status, -1);
    if (c.resumes) {
        // A normal quit: the program ends by returning from its loop.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(s.app.noneStopped());
        EXPECT_EQ(s.recordsLeft(), 0u);
    } else {
        // The crash path: the records stay for the next launch.
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_TRUE(s.app.allStopped());
        EXPECT_EQ(s.recordsLeft(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal,
                         ::testing::Values(EndCase{"SIGTERM", SIGTERM, true}, EndCase{"SIGINT", SIGINT, true},
                                           EndCase{"SIGHUP", SIGHUP, true}, EndCase{"SIGKILL", SIGKILL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Qt's xcb backend calls exit() when the X server goes away; the exit hook
// still resumes the frozen application.
TEST(DisplayLoss, ResumesEverythingWhenTheXServerGoes)
{
    std::optional<XServer> xvfb = startXServer();
    if (!xvfb)
        GTEST_SKIP() << "Xvfb is not available";
    Scene s;
    ASSERT_TRUE(s.start({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + xvfb->display})) << s.shell->firstLine().toStdString();
    ASSERT_TRUE(waitUntil([&] { return s.app.allStopped(); }));

    xvfb->process.kill();
    const int status = s.shell->wait(std::chrono::seconds(20));
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_TRUE(s.app.noneStopped());
    EXPECT_EQ(s.recordsLeft(), 0u);
}

// Qt's Wayland backend warns in one of two ways, then calls _exit(): the
// exit hook knows both, and no other message. The broken connection itself
// is in the Wayland desktop scene, with a compositor that dies.
TEST(DisplayLoss, KnowsTheWaylandBackendsLastWords)
{
    const struct {
        QtMsgType type;
        const char* message;
        bool loss;
    } cases[] = {
        {QtWarningMsg, "The Wayland connection broke. Did the Wayland compositor die?", true},
        {QtWarningMsg, "The Wayland connection experienced a fatal error: Protocol error", true},
        {QtWarningMsg, "The Wayland connection experienced a fatal error: Bad file descriptor", true},
        {QtDebugMsg, "The Wayland connection broke. Did the Wayland compositor die?", false},
        {QtWarningMsg, "The Wayland connection broke.", false},
        {QtWarningMsg, "The Wayland connection experienced a fatal error", false},
        {QtWarningMsg, "qt.qpa.wayland: Wayland does not support QWindow::requestActivate()", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWaylandConnectionLoss(c.type, QString::fromLatin1(c.message)), c.loss) << c.message;
}
