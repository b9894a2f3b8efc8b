#pragma once

#include "alerts/AlertNotifications.h"
#include "alerts/NotificationCenter.h"

#include <functional>
#include <vector>

namespace tarnhalt::test {

// Keeps every permission request until the test answers it, and every post.
class FakeNotificationCenter : public NotificationCenter {
public:
    std::vector<std::function<void(bool)>> requests;
    std::vector<AlertNotification> posted;
    int settingsOpened = 0;

    void requestPermission(std::function<void(bool granted)> answer) override { requests.push_back(std::move(answer)); }
    void post(const QString& identifier, const QString& title, const QString& body) override
    {
        posted.push_back({identifier, title, body});
    }
    void openSettings() override { ++settingsOpened; }
};

// Hands every call to a center the test keeps, for a model that owns its own.
class ForwardingCenter : public NotificationCenter {
public:
    explicit ForwardingCenter(NotificationCenter& target) : target_(target) {}
    void requestPermission(std::function<void(bool granted)> answer) override
    {
        target_.requestPermission(std::move(answer));
    }
    void post(const QString& identifier, const QString& title, const QString& body) override
    {
        target_.post(identifier, title, body);
    }
    void openSettings() override { target_.openSettings(); }

private:
    NotificationCenter& target_;
};

}  // namespace tarnhalt::test
