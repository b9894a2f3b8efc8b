/*
 * Paints a push button entirely by hand in one of two looks, prominent or plain, and leaves
 * clicks, keys and focus to QPushButton. The pressed, hovered, disabled and focused states are
 * read afresh at each paint, as is the colour scheme, so nothing has to be kept in step.
 */
#include "ui/widgets/ActionButton.h"

#include "ui/style/Colors.h"
#include "ui/style/TextStyle.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace tarnhalt {

ActionButton::ActionButton(const QString& text, Kind kind, QWidget* parent) : QPushButton(text, parent), kind_(kind)
{
    setFont(textFont(TextStyle::subheadline, QFont::Medium));
    // Makes Qt send the HoverEnter and HoverLeave events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // In a dialog, a focused auto-default button would be pressed by Enter.
    setAutoDefault(false);
}

QSize ActionButton::sizeHint() const
{
    const int text = fontMetrics().horizontalAdvance(this->text());
    // Leaves 12 pixels on both sides of the text.
    return {text + 24, kHeight};
}

bool ActionButton::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QPushButton::event(event);
}

void ActionButton::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    // Fills in the state flags that the focus ring tests below.
    initStyleOption(&option);
    const ColorScheme scheme = currentColorScheme();
    const bool enabled = isEnabled();
    const bool down = isDown();
    const bool hover = enabled && underMouse();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        p.setOpacity(0.45);
    // Half a pixel in, so that the one-pixel outline falls on whole pixels instead of blurring
    // over two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = 6.0;
    const QColor primary = systemColor(SystemColor::primaryText, scheme);
    QColor text;
    if (kind_ == Kind::prominent) {
        QColor fill = accentSoft(scheme);
        // 115 means 15 % lighter or darker. Pressed is tested before hover because a pressed
        // button is usually under the pointer too.
        if (down)
            fill = scheme == ColorScheme::dark ? fill.lighter(115) : fill.darker(115);
        else if (hover)
            fill = scheme == ColorScheme::dark ? fill.lighter(106) : fill.darker(106);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, radius, radius);
        // Dark text on the light blue of the dark scheme, white on the deeper
        // blue of the light one.
        text = scheme == ColorScheme::dark ? QColor(0x0B1A2B) : QColor(Qt::white);
    } else {
        const double fill = down ? 0.16 : hover ? 0.10 : 0.06;
        p.setPen(QPen(withOpacity(primary, scheme == ColorScheme::dark ? 0.22 : 0.18), 1.0));
        p.setBrush(withOpacity(primary, fill));
        p.drawRoundedRect(box, radius, radius);
        text = primary;
    }
    // The ring appears only when focus came by keyboard, not after a click.
    if (option.state & QStyle::State_HasFocus && option.state & QStyle::State_KeyboardFocusChange) {
        p.setPen(QPen(accentStrong(scheme), 2.0));
        p.setBrush(Qt::NoBrush);
        // Inset by half the two-pixel pen, which keeps the stroke inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
    p.setPen(text);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, this->text());
}

}  // namespace tarnhalt
