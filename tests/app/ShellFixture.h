#pragma once

#include "app/AppShell.h"
#include "core/MonitorModel.h"
#include "freeze/Ledger.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/FakeNotificationCenter.h"
#include "support/FakeProcessFacts.h"
#include "support/FakeScopeFreezer.h"
#include "support/FakeServices.h"
#include "support/FakeSignaller.h"
#include "support/TempDir.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

namespace tarnhalt::test {

// The real shell over fake processes, a real settings file and a real
// ledger in a temporary folder, with the lock outcome and the environment
// the test chooses, and no session bus.
struct ShellFixture {
    TempDir dir;
    FakeProcessFacts facts;
    FakeSignaller signaller{facts};
    FakeScopeFreezer scopes;
    StaticWorkspace workspace;
    NoMemorySource memory;
    InstanceLockOutcome lock = InstanceLockOutcome::acquired;
    QHash<QByteArray, QByteArray> environment;
    bool background = false;
    int appearanceCalls = 0;
    std::function<QDBusConnection()> sessionBus;  // none unless a test gives one
    QString ledger = dir.file("support/frozen.json");
    std::unique_ptr<AppShell> shell;

    ShellFixture()
    {
        facts.self = 99;
        facts.add(99, 1, "/opt/Tarnhalt/tarnhalt");
    }
    ~ShellFixture() { shell.reset(); }

    AppShell& make()
    {
        ShellOptions o;
        o.background = background;
        o.makeSettingsStore = [this] { return makeSettingsStore(dir.file("settings.conf")); };
        o.ledgerPath = ledger;
        o.services.facts = &facts;
        o.services.memory = &memory;
        o.services.signaller = &signaller;
        o.services.scopes = &scopes;
        o.services.workspace = &workspace;
        o.services.makeLoginService = [] { return std::make_unique<FakeLoginService>(); };
        o.services.makeNotificationCenter = [] { return std::make_unique<FakeNotificationCenter>(); };
        // Only a copy that took the lock holds it.
        o.services.holdsInstanceLock = [this] { return lock == InstanceLockOutcome::acquired; };
        o.services.applyAppearance = [this](AppearanceChoice) { ++appearanceCalls; };
        o.acquireLock = [this] { return lock; };
        o.environment = [this](const char* name) { return environment.value(name); };
        o.sessionBus = sessionBus;
        o.trayWait = std::chrono::milliseconds(0);
        shell = std::make_unique<AppShell>(std::move(o));
        return *shell;
    }

    MonitorModel& model() const { return shell->model(); }

    // An application in /opt/<name> run by the test's own user.
    void addApp(const QString& name, std::int32_t pid)
    {
        const auto uid = static_cast<std::uint32_t>(::getuid());
        facts.add(pid, 1, "/opt/" + name + "/" + name.toLower(), uid).comm = name.toLower();
        workspace.apps.push_back({pid, "org.example." + name, name, "/opt/" + name, ActivationKind::regular, false});
    }

    void sample()
    {
        QSignalSpy spy(&model(), &MonitorModel::sampled);
        model().sampleNow();
        EXPECT_TRUE(spy.wait(10000));
    }

    // Samples, then freezes every listed application but this program.
    void freezeAll()
    {
        model().settings().setAcknowledgedFreezeWarning(true);
        sample();
        for (const ApplicationSnapshot& s : model().applications())
            model().requestFreeze(s);
    }

    bool stopped(std::int32_t pid) const { return facts.processes.value(pid).status == kStatusStopped; }

    // A ledger left by an earlier run naming a stopped application.
    void leaveRecordOf(std::int32_t pid)
    {
        facts.processes[pid].status = kStatusStopped;
        const BasicProcess& p = facts.processes[pid];
        FreezeRecord r;
        r.name = "Left";
        r.main = {p.pid, p.startSeconds, p.startMicroseconds, facts.paths.value(pid)};
        ASSERT_FALSE(writeLedger({r}, ledger));
    }

    QByteArray ledgerText() const
    {
        QFile f(ledger);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace tarnhalt::test
