#pragma once

#include <QAbstractButton>

namespace tarnhalt {

// An on/off switch with its label: the label on the leading side, a sliding
// track on the trailing side. A checkable button underneath, so it takes
// keyboard focus, toggles with Space or a click anywhere on it, and is a
// check box named by its label to assistive technology.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(const QString& label, QWidget* parent = nullptr);

    // The room kept around the track for the focus ring: a row lines the
    // track up with its other trailing controls by giving this back.
    static constexpr int kFocusRoom = 3;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The track's place inside the widget.
    QRect trackRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};

}  // namespace tarnhalt
