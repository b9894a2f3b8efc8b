#pragma once

#include <QScrollBar>

class QAbstractScrollArea;

namespace tarnhalt {

// A slim vertical scroll bar that floats over the right edge of a scrolling
// area instead of taking room beside its content, so the content keeps its
// width (and its right-aligned columns their places) whether it scrolls or
// not. It follows the area's own, hidden bar and drives it; it shows only
// while there is something to scroll. Drawn with a rounded thumb and no
// arrows in the text colour, restyled when the palette changes.
class OverlayScrollBar : public QScrollBar {
    Q_OBJECT
public:
    // Installs itself on `area`, whose own vertical bar it hides.
    explicit OverlayScrollBar(QAbstractScrollArea* area);

    static constexpr int kWidth = 10;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void restyle();
    void follow();

    QAbstractScrollArea* area_;
};

}  // namespace tarnhalt
