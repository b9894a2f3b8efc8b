/*
 * Maps a palette to a light or dark scheme, and a scheme to the colours the views paint with. The
 * rules for memory pressure, memory share and processor load pick just a named colour and leave
 * its value to systemColor, so a shade changes in one place. Nothing is stored between calls: each
 * result depends on the arguments alone, apart from the scheme, which currentColorScheme reads
 * from the application palette.
 */
#include "ui/style/Colors.h"

#include <QGuiApplication>

namespace tarnhalt {
namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
}

}  // namespace

ColorScheme colorScheme(const QPalette& palette)
{
    // The comparison is strict, so a palette with equal lightness for both roles counts as light.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF()
               ? ColorScheme::dark
               : ColorScheme::light;
}

ColorScheme currentColorScheme()
{
    return colorScheme(QGuiApplication::palette());
}

QColor systemColor(SystemColor color, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    switch (color) {
    // Built from a plain RGB number, a QColor ignores the top byte and is opaque.
    case SystemColor::green: return QColor(dark ? 0x33D17A : 0x26A269);
    case SystemColor::orange: return QColor(dark ? 0xFFA348 : 0xE66100);
    case SystemColor::red: return QColor(dark ? 0xFF7B63 : 0xD01B24);
    case SystemColor::primaryText: return QColor(dark ? 0xF2F2F2 : 0x1E1E1E);
    case SystemColor::secondaryText: return QColor(dark ? 0xA3A3A3 : 0x6B6B6B);
    // Translucent primary text rather than a fixed grey, so the line takes on part of whatever
    // lies beneath it.
    case SystemColor::separator: return withOpacity(systemColor(SystemColor::primaryText, scheme), dark ? 0.14 : 0.12);
    }
    // Reached only by a value outside the enumerators; the result is an invalid QColor.
    return {};
}

QColor withOpacity(QColor color, double opacity)
{
    // Multiplies rather than replaces, so calls add up: 0.5 applied twice to an opaque colour
    // leaves 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor accentStrong(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? rgb(0.67, 0.84, 0.98) : rgb(0.11, 0.36, 0.66);
}

QColor accentSoft(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? rgb(0.4, 0.66, 0.9) : rgb(0.2, 0.5, 0.8);
}

QColor pressureColor(MemoryPressure pressure, ColorScheme scheme)
{
    switch (pressure) {
    case MemoryPressure::normal: return systemColor(SystemColor::green, scheme);
    case MemoryPressure::warning:
    case MemoryPressure::urgent: return systemColor(SystemColor::orange, scheme);
    case MemoryPressure::critical: return systemColor(SystemColor::red, scheme);
    }
    return {};
}

QColor memoryShareColor(std::uint64_t memory, std::uint64_t total, ColorScheme scheme)
{
    if (total == 0)
        return systemColor(SystemColor::primaryText, scheme);
    const double share = static_cast<double>(memory) / static_cast<double>(total);
    // The higher limit has to be tested first. 2 GiB of 16 GiB is 0.125 and red; 1 GiB is 0.0625,
    // fails here and turns orange below.
    if (share >= 0.12)
        return systemColor(SystemColor::red, scheme);
    if (share >= 0.06)
        return systemColor(SystemColor::orange, scheme);
    return systemColor(SystemColor::primaryText, scheme);
}

QColor cpuColor(std::optional<double> percent, ColorScheme scheme)
{
    if (percent && *percent >= 80)
        return systemColor(SystemColor::red, scheme);
    if (percent && *percent >= 40)
        return systemColor(SystemColor::orange, scheme);
    return systemColor(SystemColor::secondaryText, scheme);
}

}  // namespace tarnhalt
