#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace tarnhalt {

// The tray icon's picture and label: whether anything is paused is all it
// shows. The picture is 18 x 18 logical pixels, centred in the tray's cell.
struct MenuBarIcon {
    bool frozen = false;

    static constexpr int kSize = 18;

    // "MenuBarIconActive" while paused, "MenuBarIcon" otherwise.
    QString imageName() const;
    // What a screen reader would say; the tray's tooltip carries it.
    QString accessibilityLabel() const;
    // The picture drawn at `pixels` square: from the SVG drawing, or from
    // its stored renditions when no SVG reader is installed.
    QImage picture(int pixels) const;
    // At 1x or 2x.
    QImage image(int scale) const { return picture(kSize * scale); }
    // The stored rendition alone, for 1x or 2x.
    QImage storedRendition(int scale) const;
    // The icon a tray shows: painted into a cell, the picture keeps its
    // 18 x 18 frame in the middle, drawn for the cell's pixel density;
    // asked for a pixmap of a size, it fills that size.
    QIcon icon() const;
};

}  // namespace tarnhalt
