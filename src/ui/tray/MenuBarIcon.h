#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace tarnhalt {

// The tray icon's picture and label: whether anything is paused is all it
// shows. The picture is 18 x 18 logical pixels, centred in the tray's cell,
// a shape in one colour that the tray's own colour fills.
struct MenuBarIcon {
    bool frozen = false;

    static constexpr int kSize = 18;

    // "MenuBarIconActive" while paused, "MenuBarIcon" otherwise.
    QString imageName() const;
    // Its symbolic icon in the hicolor theme, which panels tint themselves.
    QString themeName() const;
    // What a screen reader would say; the tray's tooltip carries it.
    QString accessibilityLabel() const;
    // The shape drawn at `pixels` square in `ink`: from the SVG drawing, or
    // from its stored renditions when no SVG reader is installed.
    QImage picture(int pixels, const QColor& ink) const;
    // At 1x or 2x.
    QImage image(int scale, const QColor& ink) const { return picture(kSize * scale, ink); }
    // The stored rendition alone, for 1x or 2x, in the drawing's own colour.
    QImage storedRendition(int scale) const;
    // The icon a tray shows, in `ink`: painted into a cell, the picture
    // keeps its 18 x 18 frame in the middle, drawn for the cell's pixel
    // density; asked for a pixmap of a size, it fills that size. It carries
    // its theme name when the icon theme has it, so that a status notifier
    // host can draw the symbolic icon in the panel's colours instead.
    QIcon icon(const QColor& ink) const;
};

}  // namespace tarnhalt
