#pragma once

#include "core/MonitorModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/FakeServices.h"
#include "support/RealApplication.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <memory>

namespace tarnhalt::test {

// A monitor model over the real machine: real process readers, memory and
// signals, a real settings file and ledger in a temporary folder. Only the
// edges a test must not reach are faked: the workspace lists what the test
// says, and the login item, the look and the instance lock stand still.
struct RealModelFixture {
    TempDir dir;
    QString ledger = dir.file("support/frozen.json");
    std::unique_ptr<KeyValueStore> storeFile = makeSettingsStore(dir.file("settings.conf"));
    AppSettings settings{*storeFile};
    StaticWorkspace workspace;
    // What a test may replace before make().
    const SystemMemorySource* memory = &linuxPlatform().memory;
    const Signaller* signaller = &linuxPlatform().signaller;
    int sampleTimeoutMs = 10000;
    std::unique_ptr<MonitorModel> model;

    RealModelFixture() { settings.setAcknowledgedFreezeWarning(true); }

    MonitorServices services()
    {
        MonitorServices s = MonitorServices::from(linuxPlatform());
        s.memory = memory;
        s.signaller = signaller;
        s.workspace = &workspace;
        s.makeLoginService = [] { return std::make_unique<FakeLoginService>(); };
        s.holdsInstanceLock = [] { return true; };
        s.applyAppearance = [](AppearanceChoice) {};
        return s;
    }

    MonitorModel& make()
    {
        model = std::make_unique<MonitorModel>(settings, ledger, services());
        return *model;
    }

    // Lists `app` as "org.example.<name>", named `name`.
    void list(const RealApp& app, const QString& name)
    {
        workspace.apps.push_back(
            {app.main.pid(), "org.example." + name, name, app.bundle, ActivationKind::regular, false});
    }

    // One real sampling pass, waited for.
    void sample()
    {
        QSignalSpy applied(model.get(), &MonitorModel::sampled);
        model->sampleNow();
        EXPECT_TRUE(applied.wait(sampleTimeoutMs));
    }

    const ApplicationSnapshot* find(std::int32_t pid) const
    {
        for (const ApplicationSnapshot& a : model->applications())
            if (a.pid == pid)
                return &a;
        return nullptr;
    }

    QByteArray ledgerBytes() const { return dir.read("support/frozen.json"); }
};

}  // namespace tarnhalt::test
