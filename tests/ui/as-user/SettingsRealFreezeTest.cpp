// The settings window over real frozen processes. Tarnhalt never pauses
// root's processes, so this program runs as an ordinary user.
#include "freeze/Ledger.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/Bundle.h"
#include "support/ChildProcess.h"
#include "support/FakeServices.h"
#include "ui/SettingsView.h"

#include "core/MonitorModel.h"
#include "support/RealApplication.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// The real process readers and signals, one listed application, and the
// settings window around the view.
struct Scene {
    // Members are built in this order and destroyed in reverse. The settings refer to the store,
    // and the model is given the settings and a pointer to the workspace, so each stands before
    // its user. The window comes last and so goes first, taking the view with it while the model
    // still lives.
    TempDir dir;
    QString ledger = dir.file("support/frozen.json");
    std::unique_ptr<KeyValueStore> storeFile = makeSettingsStore(dir.file("settings.conf"));
    KeyValueStore& store = *storeFile;
    AppSettings settings{store};
    StaticWorkspace workspace;
    std::unique_ptr<MonitorModel> model;
    QWidget window;

    explicit Scene(const RealApp& app)
    {
        workspace.apps.push_back(
            {app.main.pid(), "org.example.Editor", "Editor", app.bundle, ActivationKind::regular, false});
        // Only the four services set below are replaced; the rest stay as linuxPlatform() supplies
        // them.
        MonitorServices s = MonitorServices::from(linuxPlatform());
        s.applyAppearance = [](AppearanceChoice) {};
        s.workspace = &workspace;
        s.makeLoginService = [] { return std::make_unique<FakeLoginService>(); };
        s.holdsInstanceLock = [] { return true; };
        model = std::make_unique<MonitorModel>(settings, ledger, s);
        settings.setAcknowledgedFreezeWarning(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SettingsView(*model, &window));
        window.resize(560, 680);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void sample()
    {
        // QSignalSpy::wait() sees only signals that arrive while it waits, so this relies on
        // sampled coming through the event loop and not from within sampleNow().
        QSignalSpy spy(model.get(), &MonitorModel::sampled);
        model->sampleNow();
        EXPECT_TRUE(spy.wait(10000));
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
    // A denial or a notice ends the test here with its text, instead of showing up later as an
    // unexplained timeout of the wait for allStopped().
    ASSERT_FALSE(scene.editor().denial) << message(*scene.editor().denial).toStdString();
    scene.model->requestFreeze(scene.editor());
    ASSERT_FALSE(scene.model->notice()) << scene.model->notice()->toStdString();
    ASSERT_TRUE(waitUntil([&] { return app.allStopped(); }));

    bool resumedFirst = false;
    // aboutToQuit is emitted before exec() returns, so the state caught here proves that resuming
    // came first. The processes, the model's records and the ledger on disk must agree. The kind
    // is checked too, so that a ledger of another kind with no entries does not pass for an empty
    // one.
    const auto connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
        resumedFirst = app.noneStopped() && scene.model->records().empty() &&
                       readLedger(scene.ledger).kind == LedgerContents::Kind::records &&
                       readLedger(scene.ledger).records.empty();
    });
    auto* quit = scene.window.findChild<QPushButton*>(QStringLiteral("quit"));
    ASSERT_TRUE(quit);
    // The click has to come from inside the loop, since a quit asked for before exec() starts
    // would be lost.
    QTimer::singleShot(0, quit, [quit] { QTest::mouseClick(quit, Qt::LeftButton); });
    // Should the button not quit, this ends the loop with a failure code.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // The lambda holds references to locals of this test, while qApp lives on after it.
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
    // No sample is taken after the click, so removing the protection must itself update the
    // model's current list.
    EXPECT_FALSE(scene.editor().denial);
    scene.model->requestFreeze(scene.editor());
    EXPECT_TRUE(waitUntil([&] { return app.allStopped(); }));
    // Shutting down has to resume what the test froze, or its child processes would stay stopped.
    scene.model->shutdown();
    EXPECT_TRUE(waitUntil([&] { return app.noneStopped(); }));
}
