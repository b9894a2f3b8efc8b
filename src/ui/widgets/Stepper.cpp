/*
 * Keeps a whole number within fixed bounds and lets mouse, keys and assistive technology change
 * it. Key and mouse steps and Home or End pass through edit, which calls setValue and emits
 * valueEdited only if the value really moved; setValue alone emits no signal. A mouse press sets
 * pressed_, steps once and starts the repeat timer; release clears the one and stops the other. An
 * accessibility factory, registered by the first Stepper built, presents the widget as a spin box.
 */
#include "ui/widgets/Stepper.h"

#include "ui/style/FormColors.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarnhalt {
namespace {

constexpr int kHalfWidth = 26;
constexpr int kHeight = 24;
constexpr double kRadius = 6.0;
constexpr int kRepeatDelay = 400;
constexpr int kRepeatInterval = 90;

// Adapts a Stepper to Qt's accessibility: the widget base supplies the general answers, and the
// value interface reads straight from the stepper, so no value is cached here.
class AccessibleStepper : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleStepper(Stepper* stepper) : QAccessibleWidget(stepper, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(stepper()->value());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return stepper()->value(); }
    void setCurrentValue(const QVariant& value) override
    {
        // Does the work of edit, which is private: set, compare, and emit only if the clamped
        // result differs. A value that is not a number converts to 0 and is then clamped.
        const int before = stepper()->value();
        stepper()->setValue(value.toInt());
        if (stepper()->value() != before)
            Q_EMIT stepper()->valueEdited(stepper()->value());
    }
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return stepper()->step(); }

private:
    Stepper* stepper() const { return static_cast<Stepper*>(object()); }
};

QAccessibleInterface* accessibleStepper(const QString& className, QObject* object)
{
    // Qt passes the meta-object's class name, so the namespace is part of it; a null result lets
    // other factories try.
    if (className == QLatin1String("tarnhalt::Stepper") && object && object->isWidgetType())
        return new AccessibleStepper(static_cast<Stepper*>(object));
    return nullptr;
}

}  // namespace

Stepper::Stepper(int minimum, int maximum, int step, QWidget* parent)
    : QWidget(parent),
      minimum_(minimum),
      maximum_(std::max(minimum, maximum)),
      step_(std::max(1, step)),
      value_(minimum)
{
    // A function-local static runs its initialiser once, so the factory is installed a single time
    // however many steppers exist.
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleStepper);
        return true;
    }();
    Q_UNUSED(installed);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    repeat_.setInterval(kRepeatInterval);
    connect(&repeat_, &QTimer::timeout, this, [this] {
        // Pressing starts the timer with the longer delay, which replaces the interval; the first
        // timeout puts the short one back. A held button steps at about 0, 400, 490 and 580 ms.
        repeat_.setInterval(kRepeatInterval);
        if (pressed_ != 0)
            stepBy(pressed_);
    });
}

void Stepper::setValue(int value)
{
    // Clamping comes before the comparison, so a step beyond a bound already reached changes
    // nothing and repaints nothing.
    value = std::clamp(value, minimum_, maximum_);
    if (value == value_)
        return;
    value_ = value;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value_);
        QAccessible::updateAccessibility(&event);
    }
}

void Stepper::edit(int value)
{
    const int before = value_;
    setValue(value);
    if (value_ != before)
        Q_EMIT valueEdited(value_);
}

void Stepper::stepBy(int steps)
{
    // The clamp in setValue can shorten a step: 9 + 5 with a maximum of 10 gives 10, and the next
    // step down gives 5.
    edit(value_ + steps * step_);
}

QSize Stepper::sizeHint() const
{
    return {2 * kHalfWidth, kHeight};
}

QRect Stepper::downRect() const
{
    return {0, 0, width() / 2, height()};
}

QRect Stepper::upRect() const
{
    // This half takes the odd pixel: a width of 53 splits into 26 and 27, with no gap.
    return {width() / 2, 0, width() - width() / 2, height()};
}

void Stepper::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor border = blend(groupBorder(pal), pal.color(QPalette::WindowText), 0.12);

    p.setPen(QPen(border, 1.0));
    p.setBrush(pal.color(QPalette::Button));
    p.drawRoundedRect(frame, kRadius, kRadius);

    if (pressed_ != 0) {
        const QRect half = pressed_ < 0 ? downRect() : upRect();
        p.save();
        // Clipping to the rounded frame keeps the square fill out of the corners.
        QPainterPath clip;
        clip.addRoundedRect(frame, kRadius, kRadius);
        p.setClipPath(clip);
        p.fillRect(half, blend(pal.color(QPalette::Button), pal.color(QPalette::WindowText), 0.12));
        p.restore();
    }
    p.setPen(QPen(border, 1.0));
    const double middle = width() / 2 + 0.5;
    p.drawLine(QPointF(middle, 5), QPointF(middle, height() - 5));

    const auto glyph = [&](const QRect& half, bool plus, bool enabled) {
        // A sign looks disabled at its own bound, even while the widget is enabled.
        const QColor ink =
            pal.color(enabled && isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(half).center();
        p.drawLine(c + QPointF(-4.5, 0), c + QPointF(4.5, 0));
        if (plus)
            p.drawLine(c + QPointF(0, -4.5), c + QPointF(0, 4.5));
    };
    glyph(downRect(), false, value_ > minimum_);
    glyph(upRect(), true, value_ < maximum_);

    if (hasFocus()) {
        QColor ring = pal.color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.55f);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ring, 2.0));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
}

void Stepper::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Plus: stepBy(1); return;
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Minus: stepBy(-1); return;
    case Qt::Key_Home: edit(minimum_); return;
    case Qt::Key_End: edit(maximum_); return;
    // Keys not handled here go to the base class, which leaves them for the parent.
    default: QWidget::keyPressEvent(event);
    }
}

void Stepper::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = downRect().contains(event->position().toPoint()) ? -1 : 1;
    stepBy(pressed_);
    repeat_.start(kRepeatDelay);
    update();
}

void Stepper::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Zero tells both the timer's handler and paintEvent that no half is held.
        pressed_ = 0;
        repeat_.stop();
        update();
    }
    QWidget::mouseReleaseEvent(event);
}

void Stepper::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void Stepper::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace tarnhalt
