/*
 * Draws a checkable button as a label at the left and a knob in a track at the right.
 * QAbstractButton holds the checked state and handles clicks and keys; the code here supplies
 * sizes and painting. The track is positioned in trackRect alone, and paintEvent derives the
 * label's room, the knob and the focus ring from it.
 */
#include "ui/widgets/SwitchButton.h"

#include "ui/style/FormColors.h"

#include <QPainter>
#include <QPainterPath>

namespace tarnhalt {
namespace {

constexpr int kTrackWidth = 38;
constexpr int kTrackHeight = 22;
constexpr int kKnobInset = 2;
constexpr int kLabelGap = 16;

}  // namespace

SwitchButton::SwitchButton(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize SwitchButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int width = fm.horizontalAdvance(text()) + kLabelGap + kTrackWidth + 2 * SwitchButton::kFocusRoom;
    return {width, std::max(fm.height(), kTrackHeight) + 2 * SwitchButton::kFocusRoom};
}

QSize SwitchButton::minimumSizeHint() const
{
    // Room for about eight average characters; paintEvent shortens a longer label with an
    // ellipsis.
    return {kTrackWidth + 2 * SwitchButton::kFocusRoom + kLabelGap + fontMetrics().averageCharWidth() * 8,
            sizeHint().height()};
}

QRect SwitchButton::trackRect() const
{
    // At 200 by 28 the track starts at x = 200 - 3 - 38 = 159 and y = (28 - 22) / 2 = 3.
    return {width() - SwitchButton::kFocusRoom - kTrackWidth, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight};
}

bool SwitchButton::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void SwitchButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SwitchButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRect track = trackRect();

    const QRect labelRect(0, 0, track.left() - kLabelGap, height());
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, labelRect.width()));

    // Set after the label is drawn, so only the track and knob fade.
    if (!isEnabled())
        p.setOpacity(0.45);
    const double radius = kTrackHeight / 2.0;
    QColor trackColor = isChecked() ? pal.color(QPalette::Active, QPalette::Highlight) : controlTrack(pal);
    if (isDown() || (hovered_ && isEnabled()))
        trackColor = isChecked() ? trackColor.darker(108) : blend(trackColor, pal.color(QPalette::WindowText), 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(QRectF(track), radius, radius);

    const int knob = kTrackHeight - 2 * kKnobInset;
    // The knob is 22 - 4 = 18 wide. With the track at 159 its x is 161 when off and 197 - 2 - 18 =
    // 177 when on.
    const int knobX = isChecked() ? track.right() + 1 - kKnobInset - knob : track.left() + kKnobInset;
    const QRectF knobRect(knobX, track.top() + kKnobInset, knob, knob);
    // A faint dark copy, 0.6 lower, shows as a shadow below the knob, so it must be drawn first.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knobRect.translated(0, 0.6));
    p.setBrush(QColor(0xff, 0xff, 0xff));
    p.drawEllipse(knobRect);

    if (hasFocus()) {
        QColor ring = pal.color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.55f);
        p.setOpacity(1.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 2.0));
        // Two pixels out plus half of the 2-pixel pen makes 3, exactly the room that kFocusRoom
        // reserves.
        const QRectF around = QRectF(track).adjusted(-2, -2, 2, 2);
        p.drawRoundedRect(around, radius + 2, radius + 2);
    }
}

}  // namespace tarnhalt
