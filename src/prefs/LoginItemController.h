#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tarnhalt {

// The system's record of whether Tarnhalt opens at login.
class LoginItemService {
public:
    // Status values: 0 not registered, 1 enabled, 3 the program's own file
    // cannot be found. An autostart entry needs no one's approval, so 2 has
    // no meaning here. A service may report other values, which mean
    // unavailable: the underlying type is fixed so that they are values of
    // the enum too.
    enum class Status : int { notRegistered = 0, enabled = 1, notFound = 3 };

    virtual ~LoginItemService() = default;
    virtual Status status() const = 0;
    // Each returns the system's description of a failure.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
};

// What the login-item service last reported, and the last failed change.
class LoginItemController : public QObject {
    Q_OBJECT
    Q_PROPERTY(LoginItemService::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY statusChanged)

public:
    explicit LoginItemController(std::unique_ptr<LoginItemService> service, QObject* parent = nullptr);

    LoginItemService::Status status() const { return status_; }
    const std::optional<QString>& error() const { return error_; }
    QString errorText() const { return error_.value_or(QString()); }
    bool isEnabled() const
    {
        using enum LoginItemService::Status;
        return status_ == LoginItemService::Status::enabled;
    }

    void setEnabled(bool on);
    void refreshStatus();

    // The sentence that explains a status.
    static QString statusSentence(LoginItemService::Status status);

Q_SIGNALS:
    void statusChanged();
    void errorChanged();

private:
    void setError(std::optional<QString> error);

    std::unique_ptr<LoginItemService> service_;
    LoginItemService::Status status_;
    std::optional<QString> error_;
};

}  // namespace tarnhalt
