/*
 * Derives fonts from a base font: textFont scales its size by a factor per style, while fixedFont
 * sets the pixel size outright. Family and other traits come from the base.
 */
#include "ui/style/TextStyle.h"

#include <QApplication>

namespace tarnhalt {
namespace {

double scale(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return 2.00;
    case TextStyle::title: return 1.70;
    case TextStyle::title2: return 1.30;
    case TextStyle::title3: return 1.15;
    case TextStyle::headline: return 1.00;
    case TextStyle::body: return 1.00;
    case TextStyle::callout: return 0.92;
    case TextStyle::subheadline: return 0.88;
    case TextStyle::footnote: return 0.85;
    case TextStyle::caption: return 0.85;
    case TextStyle::caption2: return 0.80;
    }
    return 1.0;
}

}  // namespace

QFont textFont(TextStyle style, const QFont& base)
{
    QFont font = base;
    // A QFont is sized in points or in pixels, and the unit not in use reads -1. The base's own
    // unit is kept: 10 pt as title becomes 17 pt, 13 px as footnote 11.05, rounded to 11.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * scale(style));
    else if (base.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(base.pixelSize() * scale(style))));
    else
        font.setPointSizeF(QApplication::font().pointSizeF() * scale(style));
    if (style == TextStyle::headline)
        font.setWeight(QFont::DemiBold);
    return font;
}

QFont textFont(TextStyle style, QFont::Weight weight, const QFont& base)
{
    QFont font = textFont(style, base);
    // Set last, so it also overrides the semibold that headline brings.
    font.setWeight(weight);
    return font;
}

QFont fixedFont(int pixels, QFont::Weight weight, const QFont& base)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace tarnhalt
