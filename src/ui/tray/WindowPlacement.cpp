/*
 * Decides by Qt's platform name; the prefix also covers names like "wayland-egl".
 */
#include "ui/tray/WindowPlacement.h"

#include <QGuiApplication>

namespace tarnhalt {

bool canPlaceWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace tarnhalt
