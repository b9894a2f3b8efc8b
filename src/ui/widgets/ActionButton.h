#pragma once

#include <QPushButton>

namespace tarnhalt {

// A small push button drawn in the program's own look: "bordered" (a light
// fill and a hairline) or "prominent" (filled with the soft accent). It
// stays a QPushButton for the keyboard and for assistive technologies.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind {
        bordered,
        prominent,
    };

    ActionButton(const QString& text, Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kHeight = 22;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Kind kind_;
};

}  // namespace tarnhalt
