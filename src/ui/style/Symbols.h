#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace tarnhalt {

// The few symbols the views draw, as plain vector shapes, so that they look
// the same with any icon theme or none.
enum class Symbol {
    snowflake,
    ellipsis,
    xmark,
    magnifyingGlass,
    lockFill,
    appDashed,      // an empty, dashed application tile: no icon is known
    chevronUpDown,  // a pop-up menu's mark
};

// Draws the symbol centred in box, as large as the box's smaller side.
// weight scales the strokes (1 regular, about 1.3 semibold).
void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color, double weight = 1.0);

// The symbol as an icon of the given logical size, sharp at 1x and 2x.
QIcon symbolIcon(Symbol symbol, int size, const QColor& color, double weight = 1.0);

}  // namespace tarnhalt
