#pragma once

#include <QString>

namespace tarnhalt {

// The program's own bundle identifier: also its desktop file ID, its D-Bus
// name and the subsystem of its log messages.
inline constexpr char kOwnBundleID[] = "org.tarnhalt.Tarnhalt";

inline QString ownBundleID()
{
    return QString::fromLatin1(kOwnBundleID);
}

inline constexpr char kVersion[] = TARNHALT_VERSION;

}  // namespace tarnhalt
