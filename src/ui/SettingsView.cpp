#include "ui/SettingsView.h"

#include "core/MonitorModel.h"

namespace tarnhalt {

SettingsView::SettingsView(MonitorModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

}  // namespace tarnhalt
