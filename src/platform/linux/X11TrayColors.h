#pragma once

#include "prefs/TrayColorSource.h"

#include <QObject>

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace tarnhalt {

// The colours an XEmbed tray asks its icons to use: the first of the four
// (foreground, error, warning, success) in _NET_SYSTEM_TRAY_COLORS on the
// window that owns the screen's _NET_SYSTEM_TRAY_Sn selection. A connection
// of its own to $DISPLAY follows the property, the manager window's end and
// the MANAGER message a new tray sends, from the event loop. Without a
// display it knows no colour and never calls.
class X11TrayColors final : public QObject, public TrayColorSource {
    Q_OBJECT

public:
    explicit X11TrayColors(QObject* parent = nullptr);
    ~X11TrayColors() override;

    std::optional<std::uint32_t> foreground() const override { return foreground_; }
    void follow(Listener listener) override { listener_ = std::move(listener); }

private:
    void findManager();
    void readColors();
    void dispatch();

    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::uint32_t root_ = 0;
    std::uint32_t selection_ = 0;
    std::uint32_t colors_ = 0;
    std::uint32_t managerAtom_ = 0;
    std::uint32_t manager_ = 0;
    std::optional<std::uint32_t> foreground_;
    Listener listener_;
};

}  // namespace tarnhalt
