/*
 * Lays a second scroll bar over the area's own hidden one and keeps the two in step. Values travel
 * both ways through signals, while range and steps are copied one way, from the hidden bar, when
 * its range changes. An event filter on the area moves the overlay on a resize and rebuilds its
 * style sheet on a palette change.
 */
#include "ui/widgets/OverlayScrollBar.h"

#include "ui/style/Colors.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace tarnhalt {

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea* area) : QScrollBar(Qt::Vertical, area), area_(area)
{
    setObjectName(QStringLiteral("overlayScrollBar"));
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* own = area_->verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, &OverlayScrollBar::follow);
    // The two value links form a ring that ends by itself: setValue emits valueChanged only when
    // the value differs.
    connect(own, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
    connect(this, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    area_->installEventFilter(this);
    restyle();
    follow();
}

void OverlayScrollBar::follow()
{
    const QScrollBar* own = area_->verticalScrollBar();
    // Range goes before value, since setValue clamps to the range in force.
    setRange(own->minimum(), own->maximum());
    setPageStep(own->pageStep());
    setSingleStep(own->singleStep());
    setValue(own->value());
    place();
    setVisible(own->maximum() > own->minimum());
    raise();
}

void OverlayScrollBar::place()
{
    const QRect frame = area_->contentsRect();
    // QRect::right() is the last pixel inside, hence the + 1: a frame 200 wide from 0 gives x =
    // 190, and the bar covers 190 to 199.
    setGeometry(frame.right() + 1 - kWidth, frame.top(), kWidth, frame.height());
}

bool OverlayScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    // The area's palette, not the bar's own, which its style sheet sets.
    if (watched == area_ && event->type() == QEvent::Resize)
        place();
    else if (watched == area_ && event->type() == QEvent::PaletteChange)
        restyle();
    return QScrollBar::eventFilter(watched, event);
}

void OverlayScrollBar::restyle()
{
    const QColor text = systemColor(SystemColor::primaryText);
    // Alpha is truncated to a whole number from 0 to 255: 0.28 gives 71.
    auto rgba = [&](double opacity) {
        return QStringLiteral("rgba(%1, %2, %3, %4)")
            .arg(text.red())
            .arg(text.green())
            .arg(text.blue())
            .arg(static_cast<int>(opacity * 255));
    };
    setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: %3px; margin: 2px 2px 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px;"
                       " margin: 0 1px; }"
                       "QScrollBar::handle:vertical:hover { background: %2; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none;"
                       " background: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(rgba(0.28), rgba(0.45))
            .arg(kWidth));
}

}  // namespace tarnhalt
