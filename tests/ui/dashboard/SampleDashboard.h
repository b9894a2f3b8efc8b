#pragma once

#include "core/MonitorModel.h"
#include "freeze/Ledger.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/FakeNotificationCenter.h"
#include "support/FakeProcessFacts.h"
#include "support/FakeScopeFreezer.h"
#include "support/FakeServices.h"
#include "support/FakeSignaller.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

namespace tarnhalt::test {

inline constexpr std::uint64_t MB = 1000ull * 1000;
inline constexpr std::uint64_t GB = 1000 * MB;

// Hands every signal on to a FakeSignaller, and first tells the test which
// pid is about to be signalled: the moment a freeze is under way.
class WatchedSignaller : public Signaller {
public:
    explicit WatchedSignaller(const Signaller& inner) : inner_(inner) {}
    std::function<void(std::int32_t pid)> onOpen;

    std::unique_ptr<ProcessHandle> open(std::int32_t pid, int& error) const override
    {
        if (onOpen)
            onOpen(pid);
        return inner_.open(pid, error);
    }

private:
    const Signaller& inner_;
};

// A monitor model for the dashboard fed with fixed batches through apply(),
// over fake processes, a real settings file and a real ledger in a temporary
// folder. No test framework needed: the screenshot program uses it too.
struct SampleDashboard {
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> storeFile = makeSettingsStore(dir.filePath(QStringLiteral("settings.conf")));
    KeyValueStore& store = *storeFile;
    AppSettings settings{store};
    FakeProcessFacts facts;
    FakeSignaller signaller{facts};
    WatchedSignaller watched{signaller};
    FakeScopeFreezer scopes;
    StaticWorkspace workspace;  // lists nothing: a pass started by a view finds no application
    NoMemorySource memorySource;
    QString ledger = dir.filePath(QStringLiteral("support/frozen.json"));
    std::unique_ptr<MonitorModel> model;

    static constexpr std::int32_t kOwnPID = 99;

    SampleDashboard()
    {
        facts.self = kOwnPID;
        facts.add(kOwnPID, 1, QStringLiteral("/usr/bin/tarnhalt"), uid());
        settings.setAcknowledgedFreezeWarning(true);
        // No timer tick during a test or a picture.
        settings.setRefreshSeconds(10);
        MonitorServices s;
        s.facts = &facts;
        s.memory = &memorySource;
        s.signaller = &watched;
        s.scopes = &scopes;
        s.workspace = &workspace;
        s.makeLoginService = [] { return std::make_unique<FakeLoginService>(); };
        s.makeNotificationCenter = [] { return std::make_unique<FakeNotificationCenter>(); };
        s.holdsInstanceLock = [] { return true; };
        s.applyAppearance = [](AppearanceChoice) {};
        model = std::make_unique<MonitorModel>(settings, ledger, s);
    }

    static std::uint32_t uid() { return static_cast<std::uint32_t>(::getuid()); }

    // An application with a main process in the fake process table, so that
    // signals and identity checks work on it.
    ApplicationSnapshot app(const QString& name, std::int32_t pid, std::uint64_t memory,
                            std::optional<double> cpu = std::nullopt, const QString& bundleID = {})
    {
        const QString id = bundleID.isEmpty() ? QStringLiteral("org.example.") + QString(name).remove(u' ') : bundleID;
        const QString executable = QStringLiteral("/usr/lib/") + QString(name).remove(u' ').toLower() + "/main";
        BasicProcess& p = facts.add(pid, 1, executable, uid());
        p.comm = QString(name).remove(u' ').toLower().left(15);
        ApplicationSnapshot a;
        a.pid = pid;
        a.bundleID = id;
        a.name = name;
        a.bundlePath = executable.section(u'/', 0, -2);
        a.memory = memory;
        a.memoryKnown = true;
        a.cpuPercent = cpu;
        a.main = ProcessIdentity{pid, p.startSeconds, p.startMicroseconds, executable};
        return a;
    }

    // Applications "App 0" to "App n-1", each with a gigabyte less than the
    // one before, down to one.
    std::vector<ApplicationSnapshot> numberedApps(int n, std::optional<double> cpu = std::nullopt)
    {
        std::vector<ApplicationSnapshot> apps;
        for (int i = 0; i < n; ++i)
            apps.push_back(app(QStringLiteral("App %1").arg(i), 300 + i, static_cast<std::uint64_t>(n - i) * GB, cpu));
        return apps;
    }

    static SystemMemorySnapshot memory(std::uint64_t used, std::uint64_t total,
                                       MemoryPressure pressure = MemoryPressure::normal)
    {
        return {used, total, pressure};
    }

    // Runs `show`, then waits for the sampling passes the view it shows
    // starts on appearing (at once and half a second later) to be applied,
    // so that the batches applied afterwards are the only ones.
    bool afterPass(const std::function<void()>& show)
    {
        QSignalSpy sampled(model.get(), &MonitorModel::sampled);
        show();
        return QTest::qWaitFor(
            [&] { return !sampled.isEmpty() && !model->schedule().followUpPending() && !model->sampling(); }, 5000);
    }

    // One batch as a sampling pass would deliver it; each application's
    // stopped state is read from the fake process table.
    void apply(std::optional<SystemMemorySnapshot> memory, std::vector<ApplicationSnapshot> apps)
    {
        SampleBatch batch;
        batch.memory = memory;
        for (ApplicationSnapshot& a : apps)
            a.isStopped = facts.processes.value(a.pid).isStopped();
        batch.applications = std::move(apps);
        model->apply(batch);
    }

    // Applications a previous run paused and this run could not resume yet:
    // their records stay, so the next batch shows them frozen. This works as
    // root too, where the policy lets nothing be paused.
    void inheritFrozen(const std::vector<ApplicationSnapshot>& apps)
    {
        std::vector<FreezeRecord> records;
        for (const ApplicationSnapshot& a : apps) {
            facts.processes[a.pid].status = kStatusStopped;
            records.push_back({a.bundleID.value_or(QString()), a.name, *a.main, {}, now()});
            signaller.refuse.insert(a.pid, EPERM);
        }
        writeLedger(records, ledger);
        model->start();  // launch recovery, which cannot resume them
        for (const ApplicationSnapshot& a : apps)
            signaller.refuse.remove(a.pid);
    }
};

}  // namespace tarnhalt::test
