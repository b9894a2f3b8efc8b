#pragma once

#include <functional>

namespace tarnhalt {

// The values of org.freedesktop.appearance color-scheme.
enum class ColorSchemePreference {
    noPreference = 0,
    preferDark = 1,
    preferLight = 2,
};

// Where the System appearance learns whether the desktop prefers light or
// dark. Nothing here waits: the current preference is asked for without
// blocking and arrives, like every later change, through the listener.
class ColorSchemeSource {
public:
    using Listener = std::function<void(ColorSchemePreference)>;

    virtual ~ColorSchemeSource() = default;

    // Starts listening for changes, then asks for the current preference.
    // The answer and each change after it reach `listener` from the event
    // loop, never from within this call; a desktop that cannot tell never
    // calls it. Called once.
    virtual void follow(Listener listener) = 0;
};

}  // namespace tarnhalt
