#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace tarnhalt {

// The tray icon's picture and label: whether anything is paused is all it
// shows. The pictures are 18 x 18 logical pixels, centred in the tray's cell.
struct MenuBarIcon {
    bool frozen = false;

    static constexpr int kSize = 18;

    // "MenuBarIconActive" while paused, "MenuBarIcon" otherwise.
    QString imageName() const;
    // What a screen reader would say; the tray's tooltip carries it.
    QString accessibilityLabel() const;
    // The picture at 1x or 2x: kSize * scale pixels square, from the SVG
    // drawing, or from its stored rendition when no SVG reader is installed.
    QImage image(int scale) const;
    // The stored rendition alone.
    QImage storedRendition(int scale) const;
    // Both scales in one icon, so the tray picks the sharp one.
    QIcon icon() const;
};

}  // namespace tarnhalt
