/*
 * Lays out a text label and a dismiss button inside a rounded, tinted bubble and fills the label
 * from the model's optional notice. Data runs one way: a click calls the model's dismissNotice(),
 * and the banner does not change until noticeChanged brings it back to refresh(). The model is
 * held by reference, so it has to outlive the banner.
 */
#include "ui/dashboard/NoticeBanner.h"

#include "core/MonitorModel.h"
#include "ui/widgets/SymbolButton.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tarnhalt {
namespace {

class Bubble : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accentStrong(), 0.12));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

NoticeBanner::NoticeBanner(MonitorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("notice"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(14, 0, 14, 8);
    auto* bubble = new Bubble(this);
    outer->addWidget(bubble);

    auto* row = new QHBoxLayout(bubble);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    text_ = new ToneLabel(textFont(TextStyle::caption), SystemColor::primaryText, bubble);
    text_->setObjectName(QStringLiteral("noticeText"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text_, 1);

    // QFontInfo reports the pixel size of the font in use, even where the font was set in points
    // and QFont::pixelSize() would return -1.
    const int glyph = QFontInfo(textFont(TextStyle::caption)).pixelSize();
    dismiss_ = new SymbolButton(Symbol::xmark, glyph + 6, glyph, 1.3, SystemColor::secondaryText, bubble);
    dismiss_->setObjectName(QStringLiteral("dismissNotice"));
    dismiss_->setToolTip(QStringLiteral("Dismiss"));
    dismiss_->setAccessibleName(QStringLiteral("Dismiss"));
    row->addWidget(dismiss_, 0, Qt::AlignTop);
    connect(dismiss_, &QToolButton::clicked, &model_, &MonitorModel::dismissNotice);

    connect(&model_, &MonitorModel::noticeChanged, this, &NoticeBanner::refresh);
    // Picks up a notice that was set before the banner existed, for which no signal will arrive.
    refresh();
}

void NoticeBanner::refresh()
{
    const auto& notice = model_.notice();
    setVisible(notice.has_value());
    text_->setText(notice.value_or(QString()));
    text_->setAccessibleName(notice.value_or(QString()));
}

}  // namespace tarnhalt
