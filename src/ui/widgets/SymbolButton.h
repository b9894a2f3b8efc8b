#pragma once

#include "ui/style/Colors.h"
#include "ui/style/Symbols.h"

#include <QToolButton>

namespace tarnhalt {

// A borderless button that shows one symbol; the whole square is clickable.
// Hover and press show a soft rounded fill.
class SymbolButton : public QToolButton {
    Q_OBJECT
public:
    SymbolButton(Symbol symbol, int side, int symbolSize, double weight, SystemColor color, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {side_, side_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Symbol symbol_;
    int side_;
    int symbolSize_;
    double weight_;
    SystemColor color_;
};

}  // namespace tarnhalt
