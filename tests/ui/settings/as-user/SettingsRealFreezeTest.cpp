// The settings window over real frozen processes. Tarnhalt never pauses
// root's processes, so this program runs as an ordinary user.
#include "core/MonitorModel.h"
#include "freeze/Ledger.h"
#include "support/ChildProcess.h"
#include "support/ModelFixture.h"
#include "support/RealModel.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// The real process readers and signals, one listed application, and the
// settings window around the view.
struct Scene : RealModelFixture {
    QWidget window;

    explicit Scene(const RealApp& app)
    {
        list(app, "Editor");
        make();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SettingsView(*model, &window));
        window.resize(560, 680);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    const ApplicationSnapshot& editor() const { return model->applications().at(0); }
};

}  // namespace

TEST(SettingsRealFreeze, QuitResumesEveryFrozenProcessBeforeTheLoopEnds)
{
    TempDir apps;
    RealApp app = RealApp::start(apps, "Editor");
    ASSERT_EQ(app.all().size(), 3u);
    Scene scene(app);
    scene.sample();
    ASSERT_FALSE(scene.editor().denial) << message(*scene.editor().denial).toStdString();
    scene.model->requestFreeze(scene.editor());
    ASSERT_FALSE(scene.model->notice()) << scene.model->notice()->toStdString();
    ASSERT_TRUE(waitUntil([&] { return app.allStopped(); }));

    bool resumedFirst = false;
    const auto connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
        resumedFirst = app.noneStopped() && scene.model->records().empty() &&
                       readLedger(scene.ledger).kind == LedgerContents::Kind::records &&
                       readLedger(scene.ledger).records.empty();
    });
    auto* quit = scene.window.findChild<QPushButton*>(QStringLiteral("quit"));
    ASSERT_TRUE(quit);
    QTimer::singleShot(0, quit, [quit] { QTest::mouseClick(quit, Qt::LeftButton); });
    // Should the button not quit, this ends the loop with a failure code.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    QObject::disconnect(connection);
    EXPECT_TRUE(resumedFirst);
    EXPECT_TRUE(app.noneStopped());
}

TEST(SettingsRealFreeze, RemoveLiftsTheProtectionFromTheDashboardRowAtOnce)
{
    TempDir apps;
    RealApp app = RealApp::start(apps, "Editor");
    Scene scene(app);
    scene.settings.addProtectedApp(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    scene.sample();
    ASSERT_EQ(scene.editor().denial, FreezeDenial::userProtected);

    QPushButton* remove = nullptr;
    for (QPushButton* b : scene.window.findChildren<QPushButton*>())
        if (b->text() == "Remove" && b->isVisible())
            remove = b;
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(scene.settings.protectedApps().isEmpty());
    EXPECT_FALSE(scene.editor().denial);
    scene.model->requestFreeze(scene.editor());
    EXPECT_TRUE(waitUntil([&] { return app.allStopped(); }));
    scene.model->shutdown();
    EXPECT_TRUE(waitUntil([&] { return app.noneStopped(); }));
}

// A read-only settings file (as an ordinary user: root writes it anyway).
TEST(SettingsRealFreeze, ASettingsFileThatCannotBeWrittenSaysChangesLastUntilQuit)
{
    TempDir apps;
    RealApp app = RealApp::start(apps, "Editor");
    Scene scene(app);
    scene.model->start();
    scene.sample();
    const QString file = scene.dir.file("settings.conf");
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser));
    LogCapture log;
    const qsizetype logged = LogCapture::lines().size();

    scene.model->protect(scene.editor());
    EXPECT_EQ(scene.model->notice(), "Tarnhalt could not save its settings. Changes last only until it quits.");
    ASSERT_GT(LogCapture::lines().size(), logged);
    EXPECT_TRUE(LogCapture::lines().last().startsWith("Settings not saved: Could not write " + file))
        << LogCapture::lines().last().toStdString();
    // It holds for this run, and only for this run.
    EXPECT_EQ(scene.editor().denial, FreezeDenial::userProtected);
    // The file itself: a settings object of this process would share the
    // unsaved value.
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains("protectedApps"));
}
