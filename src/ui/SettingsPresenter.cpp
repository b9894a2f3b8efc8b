/*
 * Keeps the program-wide pointer to the shared presenter. The pointer does not own the object, and
 * the destructor clears it only if it still refers to the one being destroyed.
 */
#include "ui/SettingsPresenter.h"

namespace tarnhalt {
namespace {
SettingsPresenter* gShared = nullptr;
}

SettingsPresenter::SettingsPresenter(MonitorModel& model, QObject* parent) : QObject(parent), model_(model) {}

SettingsPresenter::~SettingsPresenter()
{
    if (gShared == this)
        gShared = nullptr;
}

SettingsPresenter* SettingsPresenter::shared()
{
    return gShared;
}

void SettingsPresenter::setShared(SettingsPresenter* presenter)
{
    gShared = presenter;
}

void SettingsPresenter::showSettings() {}

void SettingsPresenter::showDashboard() {}

}  // namespace tarnhalt
