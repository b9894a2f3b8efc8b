#pragma once

#include <QPalette>
#include <QString>

#include <vector>

class QWidget;

namespace tarnhalt::screenshots {

// The two looks every picture is taken in. The dark palette is the
// program's own for these pictures, so that they do not depend on the
// desktop the program runs on.
struct Look {
    const char* name;  // "light" or "dark", the end of every file name
    QPalette palette;
};
const std::vector<Look>& looks();

// Sets the look on the whole application.
void applyLook(const Look& look);

// Saves the widget as it is drawn now to folder/name-look.png; false on failure.
bool savePicture(QWidget& widget, const QString& folder, const QString& name, const Look& look);

}  // namespace tarnhalt::screenshots
