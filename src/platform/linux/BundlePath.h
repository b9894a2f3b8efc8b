#pragma once

#include <QString>

namespace tarnhalt {

// Where an application's helpers live: the folder of its main executable
// when that folder belongs to the application alone (/opt/google/chrome,
// /usr/lib/firefox, a Flatpak or Snap tree), or the executable itself when
// it lives in a shared folder (a PATH folder, /usr/lib, /usr/libexec, ...),
// so that only processes of that same program count as helpers. The path is
// the process facts' executable path, which already went by their rule for
// the kernel's " (deleted)" mark (see ProcfsProcessFacts.h).
QString bundlePathFor(const QString& executable);

}  // namespace tarnhalt
