#pragma once

#include <QFont>

namespace tarnhalt {

// The text styles the views use, as sizes relative to the application font
// (whose size stands for "body"):
//
//   style        size   weight          style        size   weight
//   largeTitle   2.00   regular         callout      0.92   regular
//   title        1.70   regular         subheadline  0.88   regular
//   title2       1.30   regular         footnote     0.85   regular
//   title3       1.15   regular         caption      0.85   regular
//   headline     1.00   semibold        caption2     0.80   regular
//   body         1.00   regular
//
// The small styles stay above four fifths of the body: the usual desktop
// fonts (DejaVu, Cantarell, Noto) get hard to read below that.
// Qt 6.4 cannot ask a font for tabular figures; those fonts draw their
// digits at one width already.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

QFont textFont(TextStyle style, const QFont& base = QFont());
QFont textFont(TextStyle style, QFont::Weight weight, const QFont& base = QFont());

// A font of a fixed size in device-independent pixels, for the few texts
// that are drawn at a set size rather than in a text style.
QFont fixedFont(int pixels, QFont::Weight weight = QFont::Normal, const QFont& base = QFont());

}  // namespace tarnhalt
