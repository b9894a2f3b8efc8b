#pragma once

#include <QWidget>

namespace tarnhalt {

class ApplicationList;
class DashboardHeader;
class FreezeConfirmation;
class MemoryCard;
class MonitorModel;
class NoticeBanner;
class SearchSortBar;
class ToneLabel;

// The dashboard: header, notice, memory card, search and sort, the
// application list and a note on what freezing does, in one column 420
// wide. The same content fills the tray panel and the stand-alone window; it
// counts itself as a dashboard observer while it is shown. It keeps no state
// of its own: every part redraws from the model's change signals.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    explicit DashboardView(MonitorModel& model, QWidget* parent = nullptr);

    DashboardHeader* header() const { return header_; }
    NoticeBanner* notice() const { return notice_; }
    MemoryCard* memoryCard() const { return card_; }
    SearchSortBar* controls() const { return controls_; }
    ApplicationList* list() const { return list_; }
    ToneLabel* footer() const { return footer_; }
    FreezeConfirmation* confirmation() const { return confirmation_; }

    static constexpr int kWidth = 420;

Q_SIGNALS:
    // The header's "Settings…".
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    MonitorModel& model_;
    bool observing_ = false;
    DashboardHeader* header_;
    NoticeBanner* notice_;
    MemoryCard* card_;
    SearchSortBar* controls_;
    ApplicationList* list_;
    ToneLabel* footer_;
    FreezeConfirmation* confirmation_;
};

}  // namespace tarnhalt
