#pragma once

#include <QObject>

class QWidget;

namespace tarnhalt {

// Keeps the wheel from changing a slider or a pop-up that the pointer only
// passes over while the page scrolls: the turn reaches the control only
// while it has keyboard focus, and otherwise scrolls the page.
class WheelGuard : public QObject {
    Q_OBJECT
public:
    explicit WheelGuard(QObject* parent = nullptr) : QObject(parent) {}

    // Guards the control, and keeps the wheel from giving it focus.
    void guard(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tarnhalt
