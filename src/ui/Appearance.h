#pragma once

#include "prefs/AppSettings.h"

namespace tarnhalt {

// Gives every window of the program the chosen look at once: Light and Dark
// set a complete palette, System the desktop's own.
void applyAppearance(AppearanceChoice choice);

}  // namespace tarnhalt
