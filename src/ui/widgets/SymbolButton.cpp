/*
 * Paints a square tool button by hand: a hover or press fill, a focus ring, then the symbol.
 * Colours are looked up at each paint for the current scheme, so no resolved colour is stored. The
 * style option is filled only to read its state flags.
 */
#include "ui/widgets/SymbolButton.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

namespace tarnhalt {

SymbolButton::SymbolButton(Symbol symbol, int side, int symbolSize, double weight, SystemColor color, QWidget* parent)
    : QToolButton(parent), symbol_(symbol), side_(side), symbolSize_(symbolSize), weight_(weight), color_(color)
{
    setFixedSize(side, side);
    setAutoRaise(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

bool SymbolButton::event(QEvent* event)
{
    // WA_Hover makes Qt send these events; the fill depends on underMouse(), so both need a
    // repaint.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QToolButton::event(event);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const ColorScheme scheme = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = systemColor(SystemColor::primaryText, scheme);
    const bool pressed = isDown() || (option.state & QStyle::State_Sunken);
    if (isEnabled() && (pressed || underMouse())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, pressed ? 0.14 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // The ring needs both flags, so focus alone does not show it until the keyboard has been used
    // to move focus.
    if (option.state & QStyle::State_HasFocus && option.state & QStyle::State_KeyboardFocusChange) {
        p.setPen(QPen(accentStrong(scheme), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    // Centres the symbol: a 16 symbol in a 28 square starts at 6.
    const QRectF box((width() - symbolSize_) / 2.0, (height() - symbolSize_) / 2.0, symbolSize_, symbolSize_);
    QColor color = systemColor(color_, scheme);
    if (!isEnabled())
        color = withOpacity(color, 0.45);
    paintSymbol(p, symbol_, box, color, weight_);
}

}  // namespace tarnhalt
