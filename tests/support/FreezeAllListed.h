#pragma once

#include "core/MonitorModel.h"

#include <QEventLoop>

#include <cstdio>
#include <string>

namespace tarnhalt::test {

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
