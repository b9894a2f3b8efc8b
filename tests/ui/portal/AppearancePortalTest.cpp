// System follows the desktop's colour scheme through Debian's real XDG
// desktop portal and its GTK backend. The program runs twice: first it
// starts an X server and a private session bus whose services keep their
// settings in a throwaway GSettings key file, then it runs the tests again
// inside that bus, where `gsettings set` changes the scheme the portal
// reports.
#include "support/ChildProcess.h"
#include "ui/Appearance.h"
#include "ui/SettingsFixture.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

const char kSceneVariable[] = "TARNHALT_PORTAL_SCENE";
const char kSkipVariable[] = "TARNHALT_PORTAL_SKIP";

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

    ChildProcess xvfb = ChildProcess::start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                                            {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    xvfb.setEndSignal(SIGTERM);
    bool isNumber = false;
    xvfb.firstLine().toInt(&isNumber);
    if (!isNumber) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", (":" + xvfb.firstLine()).toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(config).constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime).constData(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv(kSceneVariable, "1", 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    const pid_t session = ::fork();
    if (session == 0) {
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (session > 0 && ::waitpid(session, &status, 0) < 0 && errno == EINTR) {
    }
    // The X server removes its socket and lock file when asked to end.
    xvfb.signal(SIGTERM);
    if (xvfb.wait() < 0)
        xvfb.kill();
    // The portal services the bus started, orphaned when it ended.
    killRemainingChildren();
    return session > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

struct AppearancePortal : ::testing::Test {
    void SetUp() override
    {
        const QString skip = qEnvironmentVariable(kSkipVariable);
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        ASSERT_TRUE(gsettings({"reset", "org.gnome.desktop.interface", "color-scheme"}));
        QApplication::setPalette(QPalette());
        desktop = QApplication::palette();
    }
    void TearDown() override
    {
        if (qEnvironmentVariableIsSet(kSkipVariable))
            return;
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
        // Without the tools the tests report themselves skipped, and why.
        ::setenv(kSkipVariable, ("needs " + missing + ", which is not installed").toLocal8Bit().constData(), 1);
        ::testing::InitGoogleTest(&argc, argv);
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    return RUN_ALL_TESTS();
}
