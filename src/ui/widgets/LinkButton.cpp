/*
 * Paints a button as a line of link-coloured text and leaves clicks and keys to QAbstractButton.
 * The enter and leave handlers only keep the hover flag and ask for a repaint; paintEvent turns
 * the flag into an underline.
 */
#include "ui/widgets/LinkButton.h"

#include <QPainter>

namespace tarnhalt {

LinkButton::LinkButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // The extra 6 and 4 pixels leave 3 at each side and 2 above and below, where the focus ring
    // runs.
    return {fm.horizontalAdvance(text()) + 6, fm.height() + 4};
}

void LinkButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    QFont f = font();
    f.setUnderline(hovered_ || isDown());
    p.setFont(f);
    p.setPen(pal.color(QPalette::Link));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing);
        QColor ring = pal.color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.55f);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pen, so the whole stroke stays inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

}  // namespace tarnhalt
