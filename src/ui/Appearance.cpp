/*
 * Takes an appearance choice and returns without acting on it.
 */
#include "ui/Appearance.h"

namespace tarnhalt {

void applyAppearance(AppearanceChoice) {}

}  // namespace tarnhalt
