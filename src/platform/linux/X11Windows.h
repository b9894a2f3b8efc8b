#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace tarnhalt {

// A top-level window and the process that owns it.
struct WindowOwner {
    std::int32_t pid = 0;
    QString wmClass;  // the class part of WM_CLASS
    QString title;
};

// The top-level windows of an X display: the window manager's client list,
// or the root window's mapped children when no window manager runs.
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
    std::uint32_t clientList_ = 0, wmPid_ = 0, wmName_ = 0, utf8_ = 0;
    qint64 lastAttempt_ = 0;
    QHash<std::uint32_t, WindowOwner> known_;  // window to owner, for windows already seen
};

}  // namespace tarnhalt
