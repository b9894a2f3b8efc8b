/*
 * Gives each control failure its D-Bus error name, and matches a command's ID against one
 * application's pid or bundle ID.
 */
#include "control/ControlInterface.h"

namespace tarnhalt {

QString controlErrorName(ControlFailure failure)
{
    switch (failure) {
    case ControlFailure::denied: return kControlErrorPrefix + QStringLiteral("Denied");
    case ControlFailure::notFound: return kControlErrorPrefix + QStringLiteral("NotFound");
    case ControlFailure::pausingOff: return kControlErrorPrefix + QStringLiteral("PausingOff");
    case ControlFailure::failed: return kControlErrorPrefix + QStringLiteral("Failed");
    }
    return {};
}

bool idNames(const QString& id, std::int32_t pid, const std::optional<QString>& bundleID)
{
    bool digits = !id.isEmpty();
    for (const QChar c : id)
        digits = digits && c >= u'0' && c <= u'9';
    // Digits alone are never tried as a bundle ID; a number too big for 64 bits converts to 0.
    if (digits)
        return id.toLongLong() == pid;
    return bundleID && !id.isEmpty() && *bundleID == id;
}

}  // namespace tarnhalt
