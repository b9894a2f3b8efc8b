#pragma once

#include <QTimer>
#include <QWidget>

namespace tarnhalt {

// A pair of step buttons, − and +, over a whole-number value, for a label
// that shows the value itself. Up, Right and + step up; Down, Left and −
// step down; Home and End go to the bounds; holding a button repeats. To
// assistive technology it is one spin box with the value interface.
class Stepper : public QWidget {
    Q_OBJECT
public:
    Stepper(int minimum, int maximum, int step, QWidget* parent = nullptr);

    int value() const { return value_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int step() const { return step_; }
    // Shows a value, kept within the bounds, without reporting it.
    void setValue(int value);
    // One step in a direction (1 up, -1 down), reported when it changes the value.
    void stepBy(int steps);

    QSize sizeHint() const override;

    // The halves of the control, for drawing and for clicks.
    QRect downRect() const;
    QRect upRect() const;

Q_SIGNALS:
    // The user changed the value.
    void valueEdited(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void edit(int value);

    int minimum_;
    int maximum_;
    int step_;
    int value_;
    int pressed_ = 0;  // the half held down: -1, 1, or none
    QTimer repeat_;
};

}  // namespace tarnhalt
