// System follows the desktop's colour scheme through Debian's real XDG
// desktop portal and its GTK backend. The program runs twice: first it
// starts an X server and a private session bus whose services keep their
// settings in a throwaway GSettings key file, then it runs the tests again
// inside that bus, where `gsettings set` changes the scheme the portal
// reports.
#include "platform/linux/LinuxPlatform.h"
#include "support/ChildProcess.h"
#include "support/XServer.h"
#include "ui/settings/SettingsFixture.h"
#include "ui/style/Appearance.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>

#include <sys/prctl.h>
#include <sys/wait.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

const char kSceneVariable[] = "TARNHALT_PORTAL_SCENE";
// What ctest counts as skipped.
constexpr int kSkipped = 77;
// Below ctest's limit for the whole test, so that a stall is reported here.
constexpr std::chrono::seconds kSessionLimit{100};

// The first tool the scene needs that this system lacks; empty when none.
QString missingTool()
{
    for (const char* program : {"Xvfb", "dbus-run-session", "gsettings"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return QString::fromLatin1(program);
    for (const char* service : {"/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gtk"})
        if (!QFileInfo(QString::fromLatin1(service)).isExecutable())
            return QString::fromLatin1(service);
    return {};
}

bool gsettings(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("gsettings"), args) == 0;
}

bool setScheme(const char* value)
{
    return gsettings({"set", "org.gnome.desktop.interface", "color-scheme", value});
}

QColor windowColor(const QWidget& w)
{
    return w.palette().color(QPalette::Window);
}

// Waits while the event loop runs; the portal answers in well under a second.
bool eventually(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 20000);
}

// The outer run: an X server for the GTK backend, then a private bus with
// this program inside it. Services the bus starts inherit this environment.
int runScene(int argc, char** argv)
{
    becomeSubreaper();
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    const QString config = scratch.filePath(QStringLiteral("config"));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QDir().mkpath(config);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    std::optional<XServer> xvfb = startXServer(QStringLiteral("1280x800x24"));
    if (!xvfb) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", xvfb->display.toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(config).constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv(kSceneVariable, "1", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    QStringList args{QStringLiteral("--")};
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    int status = -1;
    {
        // Shares this program's output, so that the inner run's report
        // reaches ctest as it is written.
        ChildProcess session =
            ChildProcess::spawn(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")), args);
        status = session.wait(kSessionLimit);
        if (session.pid() <= 0)
            std::fprintf(stderr, "dbus-run-session could not be started\n");
        else if (status == -1)
            std::fprintf(stderr, "the tests did not end within %lld seconds\n",
                         static_cast<long long>(kSessionLimit.count()));
    }
    // Asked to end first (its end signal), the X server removes its socket
    // and lock file.
    xvfb->process.kill();
    // What the bus started (the portal services, or the bus itself and the
    // inner run when the session was killed), orphaned when it ended.
    killRemainingChildren();
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

struct AppearancePortal : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(gsettings({"reset", "org.gnome.desktop.interface", "color-scheme"}));
        QApplication::setPalette(QPalette());
        desktop = QApplication::palette();
    }
    void TearDown() override
    {
        applyAppearance(AppearanceChoice::system);
        gsettings({"reset", "org.gnome.desktop.interface", "color-scheme"});
    }
    QPalette desktop;
};

}  // namespace

TEST_F(AppearancePortal, SystemFollowsTheDesktopsColorSchemeWhileTheWindowIsOpen)
{
    SettingsFixture f;
    QWidget& window = f.open();
    applyAppearance(AppearanceChoice::system);
    ASSERT_TRUE(eventually([] { return desktopColorScheme().has_value(); }))
        << "the portal did not answer on the session bus";
    EXPECT_EQ(desktopColorScheme(), ColorSchemePreference::noPreference);
    EXPECT_EQ(QApplication::palette(), desktop);

    ASSERT_TRUE(setScheme("prefer-dark"));
    EXPECT_TRUE(eventually([&] { return windowColor(window) == darkPalette().color(QPalette::Window); }));
    EXPECT_EQ(desktopColorScheme(), ColorSchemePreference::preferDark);
    EXPECT_EQ(QApplication::palette(), darkPalette());

    ASSERT_TRUE(setScheme("prefer-light"));
    EXPECT_TRUE(eventually([&] { return windowColor(window) == lightPalette().color(QPalette::Window); }));
    EXPECT_EQ(QApplication::palette(), lightPalette());

    ASSERT_TRUE(setScheme("default"));
    EXPECT_TRUE(eventually([] { return desktopColorScheme() == ColorSchemePreference::noPreference; }));
    EXPECT_TRUE(eventually([&] { return windowColor(window) == desktop.color(QPalette::Window); }));
    EXPECT_EQ(QApplication::palette(), desktop);
}

TEST_F(AppearancePortal, ALightOrDarkChoiceOutranksTheDesktop)
{
    SettingsFixture f;
    QWidget& window = f.open();
    applyAppearance(AppearanceChoice::system);
    ASSERT_TRUE(eventually([] { return desktopColorScheme() == ColorSchemePreference::noPreference; }));

    applyAppearance(AppearanceChoice::light);
    ASSERT_TRUE(setScheme("prefer-dark"));
    ASSERT_TRUE(eventually([] { return desktopColorScheme() == ColorSchemePreference::preferDark; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(windowColor(window), lightPalette().color(QPalette::Window));

    // Back to System: dark at once, from what the portal already said.
    applyAppearance(AppearanceChoice::system);
    EXPECT_EQ(QApplication::palette(), darkPalette());
    EXPECT_TRUE(eventually([&] { return windowColor(window) == darkPalette().color(QPalette::Window); }));

    applyAppearance(AppearanceChoice::dark);
    ASSERT_TRUE(setScheme("prefer-light"));
    ASSERT_TRUE(eventually([] { return desktopColorScheme() == ColorSchemePreference::preferLight; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(windowColor(window), darkPalette().color(QPalette::Window));
}

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet(kSceneVariable)) {
        const QString missing = missingTool();
        if (missing.isEmpty())
            return runScene(argc, argv);
        std::printf("skipped: needs %s, which is not installed\n", missing.toLocal8Bit().constData());
        return kSkipped;
    }
    // The inner run ends with the session that runs it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    setColorSchemeSource(linuxPlatform().makeColorSchemeSource());
    return RUN_ALL_TESTS();
}
