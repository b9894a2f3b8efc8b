#pragma once

#include <QAbstractButton>

namespace tarnhalt {

// A text link that opens something when clicked or activated from the
// keyboard: the palette's link colour, underlined under the pointer.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};

}  // namespace tarnhalt
