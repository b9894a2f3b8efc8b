#pragma once

#include <QString>

#include <cstdint>

namespace tarnhalt {

// The texts of figures, shared by the notifications and the views.

// A missing figure.
inline const QString kMissingValue = QStringLiteral("\u2014");

// Decimal units (factor 1000): "999 bytes", "1.5 KB", "16 GB".
QString formatBytes(std::uint64_t bytes);
// "4.5%" below 10, "250%" from 10 on; printf rounding.
QString formatPercent(double percent);

}  // namespace tarnhalt
