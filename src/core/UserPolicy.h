#pragma once

#include "policy/FreezePolicy.h"
#include "prefs/AppSettings.h"

namespace tarnhalt {

// The policy as the user set it up: this program, this user, and the
// applications the user protected. The model and `--list` judge by it alike.
FreezePolicy userPolicy(const AppSettings& settings);

}  // namespace tarnhalt
