#pragma once

#include <QWidget>

namespace tarnhalt {

class MonitorModel;

// The dashboard: memory card, search and sort, the application list. The
// same content fills the tray panel and the stand-alone window; it counts
// itself as a dashboard observer while it is shown.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(MonitorModel& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    MonitorModel& model_;
    bool observing_ = false;
};

}  // namespace tarnhalt
