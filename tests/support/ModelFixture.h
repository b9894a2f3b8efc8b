#pragma once

#include "core/MonitorModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/FakeNotificationCenter.h"
#include "support/FakeProcessFacts.h"
#include "support/FakeScopeFreezer.h"
#include "support/FakeServices.h"
#include "support/FakeSignaller.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace tarnhalt::test {

// Lines logged at error level while it lives.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtCriticalMsg)
            lines().append(text);
    }
    QtMessageHandler previous_;
};

// A monitor model over fake processes, a real settings file and a real
// ledger in a temporary folder.
struct ModelFixture {
    TempDir dir;
    std::unique_ptr<KeyValueStore> storeFile = makeSettingsStore(dir.file("settings.conf"));
    KeyValueStore& store = *storeFile;
    AppSettings settings{store};
    FakeProcessFacts facts;
    FakeSignaller signaller{facts};
    FakeScopeFreezer scopes;
    StaticWorkspace workspace;
    NoMemorySource memory;
    FakeNotificationCenter notifications;
    bool holdsLock = true;
    // The services a fixture may replace before make().
    std::function<std::unique_ptr<LoginItemService>()> makeLoginService = [] {
        return std::make_unique<FakeLoginService>();
    };
    std::function<void(AppearanceChoice)> appearanceHook = [](AppearanceChoice) {};
    QString ledger = dir.file("support/frozen.json");
    std::unique_ptr<MonitorModel> model;

    ModelFixture()
    {
        facts.self = 99;
        facts.add(99, 1, "/opt/Tarnhalt/tarnhalt");
        settings.setAcknowledgedFreezeWarning(true);
    }

    // Every service the model needs, over this fixture's fakes.
    MonitorServices services()
    {
        MonitorServices s;
        s.facts = &facts;
        s.memory = &memory;
        s.signaller = &signaller;
        s.scopes = &scopes;
        s.workspace = &workspace;
        s.makeLoginService = makeLoginService;
        s.makeNotificationCenter = [this] { return std::make_unique<ForwardingCenter>(notifications); };
        s.holdsInstanceLock = [this] { return holdsLock; };
        s.applyAppearance = [this](AppearanceChoice c) { appearanceHook(c); };
        return s;
    }

    MonitorModel& make()
    {
        model = std::make_unique<MonitorModel>(settings, ledger, services());
        return *model;
    }

    // An application in /opt/<name> with a main process and helpers, listed
    // by the workspace. Processes run as the test's own user.
    void addApp(const QString& name, std::int32_t pid, const std::vector<std::int32_t>& helpers = {})
    {
        const QString bundle = "/opt/" + name;
        const auto uid = static_cast<std::uint32_t>(::getuid());
        facts.add(pid, 1, bundle + "/" + name.toLower(), uid).comm = name.toLower();
        for (std::int32_t h : helpers)
            facts.add(h, pid, bundle + "/helper", uid).comm = "helper";
        workspace.apps.push_back({pid, "org.example." + name, name, bundle, ActivationKind::regular, false});
    }

    // One real sampling pass, waited for.
    void sample()
    {
        QSignalSpy applied(model.get(), &MonitorModel::sampled);
        model->sampleNow();
        EXPECT_TRUE(applied.wait(10000));
    }

    // Whether no timer samples: once a pass already asked for has had its
    // batch applied, no sample comes for twice the shortest interval.
    bool staysQuiet()
    {
        // A tick is a queued call: one the timer fired before it stopped
        // starts its pass here, where sampling() sees it.
        QCoreApplication::processEvents();
        QSignalSpy applied(model.get(), &MonitorModel::sampled);
        EXPECT_TRUE(!model->sampling() || applied.wait(10000));
        applied.clear();
        QTest::qWait(2 * 1000 * static_cast<int>(kRefreshChoices.front()));
        return applied.isEmpty();
    }

    const ApplicationSnapshot& app(std::int32_t pid) const
    {
        for (const ApplicationSnapshot& a : model->applications())
            if (a.pid == pid)
                return a;
        static const ApplicationSnapshot none;
        ADD_FAILURE() << "no application with pid " << pid;
        return none;
    }

    bool stopped(std::int32_t pid) const { return facts.processes.value(pid).status == kStatusStopped; }

    QByteArray ledgerText() const { return dir.read("support/frozen.json"); }
};

}  // namespace tarnhalt::test
