#pragma once

#include <QColor>
#include <QPalette>

namespace tarnhalt {

// The few colours of the settings form that the palette has no role for,
// worked out from the palette so that they follow Light, Dark and the
// desktop's own look alike.

// `a` moved towards `b` by `amount` (0 to 1).
QColor blend(const QColor& a, const QColor& b, double amount);

// The fill of a grouped box: the base colour on a light window, a step
// lighter than the window on a dark one.
QColor groupFill(const QPalette& palette);
// The thin outline of a grouped box and the lines between its rows.
QColor groupBorder(const QPalette& palette);
QColor rowSeparator(const QPalette& palette);
// The track of a switch that is off, and of a segmented control.
QColor controlTrack(const QPalette& palette);
// The system red of the palette's scheme, the one every view shows errors in.
QColor errorText(const QPalette& palette);

}  // namespace tarnhalt
