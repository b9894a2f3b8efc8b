#pragma once

#include "core/MonitorModel.h"
#include "support/FakeServices.h"

#include <QEventLoop>
#include <QStringList>

#include <cstdio>
#include <string>

namespace tarnhalt::test {

// The applications named on a helper program's command line as PID:FOLDER,
// the Nth as "org.example.AppN", "App N", counting from 0.
inline StaticWorkspace listedWorkspace(const QStringList& pidAndBundle)
{
    StaticWorkspace workspace;
    for (qsizetype i = 0; i < pidAndBundle.size(); ++i)
        workspace.apps.push_back({pidAndBundle[i].section(u':', 0, 0).toInt(),
                                  QStringLiteral("org.example.App%1").arg(i), QStringLiteral("App %1").arg(i),
                                  pidAndBundle[i].section(u':', 1), ActivationKind::regular, false});
    return workspace;
}

// Takes one sample, asks to freeze every application it lists and prints
// "frozen N", with the notice if there is one: how a helper program that
// stands for a running Tarnhalt tells its test what it froze.
inline void freezeAllListed(MonitorModel& model)
{
    QEventLoop loop;
    QObject::connect(&model, &MonitorModel::sampled, &loop, &QEventLoop::quit);
    model.sampleNow();
    loop.exec();
    for (const ApplicationSnapshot& s : model.applications())
        model.requestFreeze(s);
    std::printf("frozen %zu%s\n", model.records().size(),
                model.notice() ? (" " + model.notice()->toStdString()).c_str() : "");
    std::fflush(stdout);
}

}  // namespace tarnhalt::test
