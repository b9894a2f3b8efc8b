#pragma once

namespace tarnhalt {

// Whether the program may place its own windows and raise one that is on
// screen over the others. Wayland leaves both to the compositor: a client
// cannot say where a window goes, and a request to raise a window is the
// compositor's to refuse (sway, for one, only marks it urgent).
bool canPlaceWindows();

}  // namespace tarnhalt
