#pragma once

#include <QString>

#include <functional>

namespace tarnhalt {

// The desktop's notification service, as the alerts use it.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    // Asks whether notifications can be shown. `answer` runs later on the
    // thread that asked, never from inside this call, and not at all once
    // the center is gone.
    virtual void requestPermission(std::function<void(bool granted)> answer) = 0;
    // Shows a notification at once, with a title and a body only. A later one
    // with the same identifier replaces it. A failure is silent.
    virtual void post(const QString& identifier, const QString& title, const QString& body) = 0;
    // Opens the desktop's notification settings, when it has any.
    virtual void openSettings() = 0;
};

}  // namespace tarnhalt
