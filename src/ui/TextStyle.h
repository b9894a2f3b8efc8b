#pragma once

#include <QFont>

namespace tarnhalt {

// The text styles the views use, as sizes relative to the application font
// (whose size stands for "body"):
//   largeTitle 2.00  title 1.70  title2 1.30  title3 1.15
//   headline   1.00 semibold     body   1.00  callout 0.92
//   subheadline 0.85  footnote 0.77  caption 0.77  caption2 0.70
// Qt 6.4 cannot ask a font for tabular figures; the common desktop fonts
// (DejaVu, Cantarell, Noto) draw their digits at one width already.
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

}  // namespace tarnhalt
