/*
 * Derives the settings form's colours by mixing the palette's text colour into its window or group
 * fill. Only errorText takes a fixed colour, after working out the scheme from the same palette.
 */
#include "ui/style/FormColors.h"

#include "ui/style/Appearance.h"
#include "ui/style/Colors.h"

namespace tarnhalt {

QColor blend(const QColor& a, const QColor& b, double amount)
{
    // Linear per channel: 0.2 towards 1.0 by 0.25 gives 0.4. Alpha is not mixed, so the result is
    // opaque.
    const auto mix = [amount](double x, double y) { return x + (y - x) * amount; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())));
}

QColor groupFill(const QPalette& palette)
{
    if (isDarkPalette(palette))
        return blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.06);
    return palette.color(QPalette::Base);
}

QColor groupBorder(const QPalette& palette)
{
    return blend(palette.color(QPalette::Window), palette.color(QPalette::WindowText), 0.11);
}

QColor rowSeparator(const QPalette& palette)
{
    // Starts from the group's fill, not the window, so the line keeps its contrast where the two
    // differ.
    return blend(groupFill(palette), palette.color(QPalette::WindowText), 0.09);
}

QColor controlTrack(const QPalette& palette)
{
    return blend(groupFill(palette), palette.color(QPalette::WindowText), isDarkPalette(palette) ? 0.20 : 0.17);
}

QColor errorText(const QPalette& palette)
{
    return systemColor(SystemColor::red, colorScheme(palette));
}

}  // namespace tarnhalt
