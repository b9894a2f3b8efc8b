/*
 * Mirrors the login-item service in a cached status and error, signalling only when either one
 * changes. A requested change goes to the service, its outcome goes to the error, and the status
 * is then read back rather than assumed.
 */
#include "prefs/LoginItemController.h"

namespace tarnhalt {

// The service must not be null. status_ is read through service_, which works because service_ is
// declared, and so initialised, first.
LoginItemController::LoginItemController(std::unique_ptr<LoginItemService> service, QObject* parent)
    : QObject(parent), service_(std::move(service)), status_(service_->status())
{
}

void LoginItemController::setEnabled(bool on)
{
    const auto failure = on ? service_->registerItem() : service_->unregisterItem();
    if (failure)
        setError(QStringLiteral("Launch at login could not be changed. ") + *failure);
    else
        setError(std::nullopt);
    // Runs after a failure as well, and after the error is set, so statusChanged listeners already
    // see the matching error.
    refreshStatus();
}

void LoginItemController::refreshStatus()
{
    const LoginItemService::Status now = service_->status();
    if (now == status_)
        return;
    status_ = now;
    Q_EMIT statusChanged();
}

void LoginItemController::setError(std::optional<QString> error)
{
    if (error == error_)
        return;
    error_ = std::move(error);
    Q_EMIT errorChanged();
}

QString LoginItemController::statusSentence(LoginItemService::Status status)
{
    using enum LoginItemService::Status;
    switch (status) {
    case notRegistered: return QStringLiteral("Tarnhalt opens only when you start it.");
    case enabled: return QStringLiteral("Tarnhalt will open when you log in.");
    case notFound:
        return QStringLiteral("Tarnhalt could not find its own program file. Keep it in a stable folder, such as "
                              "/usr/bin or ~/.local/bin.");
    // Takes values without an enumerator, such as 2, which a service may report.
    default: return QStringLiteral("Launch at login is unavailable.");
    }
}

}  // namespace tarnhalt
