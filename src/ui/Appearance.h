#pragma once

#include "prefs/AppSettings.h"

#include <QPalette>

#include <optional>

namespace tarnhalt {

// Gives every window of the program the chosen look at once. The style is
// always Fusion; only the palette changes. Light and Dark set a complete
// palette; System gives the desktop's own palette, or the light or dark one
// while the desktop's colour-scheme setting (read from the XDG desktop
// portal on the session bus, and followed as it changes) asks for one.
void applyAppearance(AppearanceChoice choice);

// The two complete palettes: every role in the active, inactive and
// disabled groups.
QPalette lightPalette();
QPalette darkPalette();

// A palette is dark when its window is darker than its text.
bool isDarkPalette(const QPalette& palette);

// The values of org.freedesktop.appearance color-scheme.
enum class ColorSchemePreference {
    noPreference = 0,
    preferDark = 1,
    preferLight = 2,
};

// What the desktop portal last reported; none until it has answered, and
// for good where no portal answers.
std::optional<ColorSchemePreference> desktopColorScheme();

}  // namespace tarnhalt
