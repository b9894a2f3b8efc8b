#pragma once

#include <QString>

namespace tarnhalt {

// Where an application's helpers live: the folder of its main executable
// when that folder belongs to the application alone (/opt/google/chrome,
// /usr/lib/firefox, a Flatpak or Snap tree), or the executable itself when
// it lives in a shared folder (a PATH folder, /usr/lib, /usr/libexec, ...),
// so that only processes of that same program count as helpers.
QString bundlePathFor(const QString& executable);

// The executable path without the kernel's " (deleted)" mark.
QString withoutDeletedMark(const QString& executable);

}  // namespace tarnhalt
