#pragma once

#include "prefs/AppSettings.h"
#include "prefs/ColorSchemeSource.h"

#include <QPalette>

#include <memory>
#include <optional>

namespace tarnhalt {

// Gives every window of the program the chosen look at once. The style is
// always Fusion; only the palette changes. Light and Dark set a complete
// palette; System gives the desktop's own palette, or the light or dark one
// while the desktop's colour-scheme setting asks for one. That setting is
// first asked for when System is first chosen, and followed from then on.
void applyAppearance(AppearanceChoice choice);

// Where System reads the desktop's setting; the running copy gives the
// platform's (the XDG desktop portal). Without one, System gives the
// desktop's own palette. What the previous source said is forgotten; the
// new one is followed at once while System is in force.
void setColorSchemeSource(std::unique_ptr<ColorSchemeSource> source);

// The two complete palettes: every role in the active, inactive and
// disabled groups.
QPalette lightPalette();
QPalette darkPalette();

// A palette is dark when its window is darker than its text.
bool isDarkPalette(const QPalette& palette);

// What the desktop last reported; none until it has answered, and for good
// where nothing answers.
std::optional<ColorSchemePreference> desktopColorScheme();

}  // namespace tarnhalt
