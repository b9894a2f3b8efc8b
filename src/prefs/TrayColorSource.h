#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tarnhalt {

// Where the tray icon learns the colour the tray draws its icons in: an
// XEmbed tray names it on its manager window (_NET_SYSTEM_TRAY_COLORS).
class TrayColorSource {
public:
    using Listener = std::function<void()>;

    virtual ~TrayColorSource() = default;

    // The tray's foreground as 0xRRGGBB; none while no tray runs or the
    // tray names no colour.
    virtual std::optional<std::uint32_t> foreground() const = 0;
    // `listener` runs from the event loop whenever the foreground may have
    // changed: the tray set other colours, went away, or another took its
    // place. Called once.
    virtual void follow(Listener listener) = 0;
};

}  // namespace tarnhalt
