#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace tarnhalt {

// What _NET_WM_WINDOW_TYPE says a window is. Panels and desktop
// backgrounds are the desktop's own, not windows of an application.
enum class WindowType { normal, dock, desktop };

// A top-level window and the process that owns it.
struct WindowOwner {
    std::int32_t pid = 0;
    QString wmClass;     // the class part of WM_CLASS
    QString instance;    // its instance part
    QString gtkAppID;    // _GTK_APPLICATION_ID: a desktop file ID
    QString kdeDesktop;  // _KDE_NET_WM_DESKTOP_FILE: a desktop file ID or file
    QString title;
    WindowType type = WindowType::normal;
};

// The top-level windows of an X display: the window manager's client list,
// or the root window's mapped children when no window manager runs. The
// owner's pid comes from the X server (the X-Resource extension), which
// knows it for every local client; _NET_WM_PID, which older programs do not
// set and sandboxed ones set as their own namespace sees it, serves only
// when the server cannot tell.
class X11Windows {
public:
    // The display of $DISPLAY, or a given one.
    explicit X11Windows(const QString& display = QString());
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    // Empty when no display is reachable.
    std::vector<WindowOwner> list();

private:
    bool connect();
    void disconnect();

    QString display_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t clientList_ = 0, wmPid_ = 0, wmName_ = 0, utf8_ = 0, gtkAppID_ = 0, kdeDesktop_ = 0;
    std::uint32_t windowType_ = 0, typeDock_ = 0, typeDesktop_ = 0;
    std::vector<std::uint32_t> otherTypes_;  // the standard's other types, which make a window normal
    bool hasResources_ = false;              // X-Resource 1.2 or later
    qint64 lastAttempt_ = 0;
    QHash<std::uint32_t, WindowOwner> known_;  // window to owner, for windows already seen
};

}  // namespace tarnhalt
