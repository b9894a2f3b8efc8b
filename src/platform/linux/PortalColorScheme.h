#pragma once

#include "prefs/ColorSchemeSource.h"

#include <QDBusMessage>
#include <QObject>

namespace tarnhalt {

// The desktop's colour-scheme setting from the XDG desktop portal
// (org.freedesktop.portal.Settings) on the session bus: read once, then
// followed through its SettingChanged signal. A portal that is slow to
// start, or absent, only delays or withholds the answer.
class PortalColorScheme final : public QObject, public ColorSchemeSource {
    Q_OBJECT

public:
    explicit PortalColorScheme(QObject* parent = nullptr) : QObject(parent) {}

    void follow(Listener listener) override;

private Q_SLOTS:
    void settingChanged(const QDBusMessage& message);

private:
    Listener listener_;
    bool heardChange_ = false;
};

}  // namespace tarnhalt
