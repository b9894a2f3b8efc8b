/*
 * Stacks the dashboard's parts in one fixed-width column and tells the model when a dashboard
 * comes on screen or leaves it. The parts that show data are all built on the same model, and the
 * header's settings signal is passed on unchanged. The show and hide handlers keep the model's
 * appeared and disappeared calls paired, then let the freeze confirmation adapt to the new
 * visibility.
 */
#include "ui/dashboard/DashboardView.h"

#include "core/MonitorModel.h"
#include "ui/dashboard/ApplicationList.h"
#include "ui/dashboard/DashboardHeader.h"
#include "ui/dashboard/FreezeConfirmation.h"
#include "ui/dashboard/MemoryCard.h"
#include "ui/dashboard/NoticeBanner.h"
#include "ui/dashboard/SearchSortBar.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tarnhalt {
namespace {

// The hairline between the controls and the list.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(systemColor(SystemColor::separator), 0.7));
    }
};

}  // namespace

DashboardView::DashboardView(MonitorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("dashboard"));
    // Exactly as wide as the column; as high as its content, which the host
    // reads from sizeHint().
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new DashboardHeader(model_, this);
    connect(header_, &DashboardHeader::settingsRequested, this, &DashboardView::settingsRequested);
    column->addWidget(header_);
    notice_ = new NoticeBanner(model_, this);
    column->addWidget(notice_);

    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(14, 0, 14, 0);
    card_ = new MemoryCard(model_, this);
    cardRow->addWidget(card_);
    column->addLayout(cardRow);

    controls_ = new SearchSortBar(model_, this);
    column->addWidget(controls_);
    column->addWidget(new Separator(this));
    list_ = new ApplicationList(model_, this);
    column->addWidget(list_);

    footer_ = new ToneLabel(textFont(TextStyle::caption), SystemColor::secondaryText, this);
    footer_->setObjectName(QStringLiteral("footer"));
    footer_->setWordWrap(true);
    footer_->setText(QStringLiteral("Freezing pauses an app. It does not release its memory. Downloads, messages and "
                                    "background tasks stop until you resume."));
    footer_->setContentsMargins(14, 14, 14, 14);
    column->addWidget(footer_);

    // Not part of the column: it takes this view as its host, opens its dialog over the view's
    // window and checks the view's visibility.
    confirmation_ = new FreezeConfirmation(model_, this);
}

void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt may also send show and hide events when a window is minimised or restored, so the flag
    // makes sure that one appearance is counted once.
    if (!observing_) {
        observing_ = true;
        model_.dashboardAppeared();
    }
    // A freeze that became pending while the view was hidden was not asked about here; this is the
    // chance to ask.
    confirmation_->sync();
}

// On a real hide Qt clears the visible state before it sends the event, so sync() finds the host
// hidden, closes the dialog and cancels the pending freeze.
void DashboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (observing_) {
        observing_ = false;
        model_.dashboardDisappeared();
    }
    // Closing the dashboard dismisses an open question.
    confirmation_->sync();
}

}  // namespace tarnhalt
