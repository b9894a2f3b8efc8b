#pragma once

#include "process/SystemMemory.h"

#include <QColor>
#include <QPalette>

#include <cstdint>
#include <optional>

namespace tarnhalt {

enum class ColorScheme {
    light,
    dark,
};

// Dark when the palette's window colour is darker than its text colour.
ColorScheme colorScheme(const QPalette& palette);
// The scheme of the application's current palette.
ColorScheme currentColorScheme();

// The named system colours the views use, as fixed sRGB values, so that a
// rule chooses the same colour on every desktop theme:
//
//   colour           light                       dark
//   green            #26A269                     #33D17A
//   orange           #E66100                     #FFA348
//   red              #D01B24                     #FF7B63
//   primary text     #1E1E1E                     #F2F2F2
//   secondary text   #6B6B6B                     #A3A3A3
//   separator        #1E1E1E at 12 %             #F2F2F2 at 14 %
//
// The greens, oranges and reds are GNOME's palette, chosen for legible text
// on the window colours of light and dark themes.
enum class SystemColor {
    green,
    orange,
    red,
    primaryText,
    secondaryText,
    separator,
};

QColor systemColor(SystemColor color, ColorScheme scheme = currentColorScheme());

// The colour with its alpha multiplied by opacity (0 to 1).
QColor withOpacity(QColor color, double opacity);

// The program's own accents (sRGB, alpha 1):
//   accentStrong  light 0.11 0.36 0.66   dark 0.67 0.84 0.98
//   accentSoft    light 0.20 0.50 0.80   dark 0.40 0.66 0.90
QColor accentStrong(ColorScheme scheme = currentColorScheme());
QColor accentSoft(ColorScheme scheme = currentColorScheme());

// Normal green; warning and urgent orange; critical red.
QColor pressureColor(MemoryPressure pressure, ColorScheme scheme = currentColorScheme());
// Red from 12 % of the machine's memory, orange from 6 %, else primary text;
// primary text when the total is unknown (0).
QColor memoryShareColor(std::uint64_t memory, std::uint64_t total, ColorScheme scheme = currentColorScheme());
// Red from 80 % of one core, orange from 40 %, else secondary text, also
// when there is no figure.
QColor cpuColor(std::optional<double> percent, ColorScheme scheme = currentColorScheme());

}  // namespace tarnhalt
