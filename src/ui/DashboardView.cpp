/*
 * Tells the model when the dashboard is shown and hidden. The observing_ flag keeps repeated show
 * or hide events from being reported twice, so the model's two calls alternate.
 */
#include "ui/DashboardView.h"

#include "core/MonitorModel.h"

namespace tarnhalt {

DashboardView::DashboardView(MonitorModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!observing_) {
        observing_ = true;
        model_.dashboardAppeared();
    }
}

void DashboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (observing_) {
        observing_ = false;
        model_.dashboardDisappeared();
    }
}

}  // namespace tarnhalt
