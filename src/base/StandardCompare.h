#pragma once

#include <QString>

namespace tarnhalt {

// The comparison file browsers use for names: case-insensitive, numbers
// compared by value ("App 2" before "App 10"), in the user's locale.
// Negative, zero or positive like strcmp.
int standardCompare(const QString& a, const QString& b);

// Whether `text` contains `part`, ignoring case, as a search field does.
bool localizedCaseInsensitiveContains(const QString& text, const QString& part);

}  // namespace tarnhalt
