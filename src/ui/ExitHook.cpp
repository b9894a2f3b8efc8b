#include "ui/ExitHook.h"

#include "core/MonitorModel.h"

#include <atomic>
#include <cstdlib>

namespace tarnhalt {
namespace {

std::atomic<MonitorModel*> gArmed{nullptr};

void resumeAtExit()
{
    // Qt handles the display on the main thread, where the model lives, so
    // its exit() runs here too.
    if (MonitorModel* model = gArmed.exchange(nullptr))
        model->shutdown();
}

void registerOnce()
{
    static const bool registered = [] {
        std::atexit(resumeAtExit);
        std::at_quick_exit(resumeAtExit);
        return true;
    }();
    Q_UNUSED(registered);
}

}  // namespace

ExitHook::ExitHook(MonitorModel& model, QObject* parent) : QObject(parent), model_(model)
{
    gArmed.store(&model_);
    auto registerWhenPaused = [this] {
        if (!model_.records().empty())
            registerOnce();
    };
    connect(&model_, &MonitorModel::recordsChanged, this, registerWhenPaused);
    registerWhenPaused();
}

ExitHook::~ExitHook()
{
    MonitorModel* expected = &model_;
    gArmed.compare_exchange_strong(expected, nullptr);
}

}  // namespace tarnhalt
