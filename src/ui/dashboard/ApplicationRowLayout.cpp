/*
 * Works out where the parts of one dashboard row go, and the exact texts it shows, from the row's
 * data and pixel size; nothing is painted here. The two lines are sized from font metrics and
 * centred as one block. The first line is then filled from the right edge inwards, so the name
 * gets whatever room the figures and the badge leave. Drawing has to use the same three font
 * functions, or the measured positions no longer fit the text.
 */
#include "ui/dashboard/ApplicationRowLayout.h"

#include "ui/style/TextStyle.h"
#include "ui/widgets/ActionButton.h"

#include <QFontMetrics>

#include <algorithm>

namespace tarnhalt {
namespace {

constexpr int kMarginX = 14;
constexpr int kIconSize = 32;
constexpr int kLineSpacing = 5;
constexpr int kFirstLineSpacing = 6;
constexpr int kFlexibleMinimum = 8;
// Memory ends left of this fixed frame however wide the CPU text is, so the memory figures line up
// from row to row.
constexpr int kCpuWidth = 52;
constexpr int kBarHeight = 5;
constexpr int kActionWidth = 72;
constexpr int kSecondLineSpacing = 8;
constexpr int kBadgePadX = 6;
constexpr int kBadgePadY = 2;

constexpr int kColumnX = ApplicationRowLayout::kTextColumn;
static_assert(kColumnX == kMarginX + kIconSize + 10, "the text starts a gap past the icon");

}  // namespace

QFont ApplicationRowLayout::nameFont()
{
    return textFont(TextStyle::body, QFont::Medium);
}

QFont ApplicationRowLayout::figureFont()
{
    return textFont(TextStyle::callout);
}

QFont ApplicationRowLayout::badgeFont()
{
    return textFont(TextStyle::caption2, QFont::DemiBold);
}

ApplicationRowLayout ApplicationRowLayout::compute(const ApplicationRowData& data, QSize size)
{
    ApplicationRowLayout g;
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics figureMetrics(figureFont());
    const QFontMetrics badgeMetrics(badgeFont());
    const int right = size.width() - kMarginX;

    g.icon = QRect(kMarginX, (size.height() - kIconSize) / 2, kIconSize, kIconSize);

    const int badgeHeight = badgeMetrics.height() + 2 * kBadgePadY;
    // Ascent and descent are maximised separately because both fonts share one baseline.
    const int firstAscent = std::max(nameMetrics.ascent(), figureMetrics.ascent());
    const int firstDescent = std::max(nameMetrics.descent(), figureMetrics.descent());
    const int firstHeight = std::max(firstAscent + firstDescent, badgeHeight);
    const int secondHeight = std::max(kBarHeight, ActionButton::kHeight);
    const int top = (size.height() - (firstHeight + kLineSpacing + secondHeight)) / 2;
    // The text is centred in the line when the badge is taller: with a line of 20, ascent 13 and
    // descent 4, the baseline is top + 1 + 13.
    g.baseline = top + (firstHeight - (firstAscent + firstDescent)) / 2 + firstAscent;

    // First line, from the right: CPU in its frame, memory, then the name.
    g.cpu = cpuText(data.app);
    g.cpuPos = QPoint(right - figureMetrics.horizontalAdvance(g.cpu), g.baseline);
    g.memory = memoryText(data.app);
    const int memoryRight = right - kCpuWidth - kFirstLineSpacing;
    const int memoryLeft = memoryRight - figureMetrics.horizontalAdvance(g.memory);
    g.memoryPos = QPoint(memoryLeft, g.baseline);

    if (data.app.isFrozen)
        g.badgeText = QStringLiteral("Frozen");
    const int badgeWidth = g.badgeText.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(g.badgeText) + 2 * kBadgePadX;
    // In a row 420 wide with a memory text of 60, memory starts at 406 - 52 - 6 - 60 = 288, which
    // leaves the name 288 - 6 - 8 - 56 = 218.
    int nameSpace = memoryLeft - kFirstLineSpacing - kFlexibleMinimum - kColumnX;
    if (badgeWidth > 0)
        nameSpace -= badgeWidth + kFirstLineSpacing;
    // The room turns negative in a very narrow row, hence the floor at zero.
    g.name = nameMetrics.elidedText(data.app.name, Qt::ElideRight, std::max(0, nameSpace));
    g.namePos = QPoint(kColumnX, g.baseline);
    if (badgeWidth > 0) {
        // Measured from the elided name, so the badge follows a short name directly.
        const int x = kColumnX + nameMetrics.horizontalAdvance(g.name) + kFirstLineSpacing;
        // The badge's text sits on the line's baseline.
        const int textTop = g.baseline - badgeMetrics.ascent();
        g.badge = QRectF(x, textTop - kBadgePadY, badgeWidth, badgeHeight);
        g.badgeTextPos = QPoint(x + kBadgePadX, g.baseline);
    }

    // Second line: the share bar, then the action.
    const int secondTop = top + firstHeight + kLineSpacing;
    const int secondCentre = secondTop + secondHeight / 2;
    g.action =
        QRect(right - kActionWidth, secondCentre - ActionButton::kHeight / 2, kActionWidth, ActionButton::kHeight);
    const int trackRight = g.action.left() - kSecondLineSpacing;
    g.track = QRectF(kColumnX, secondCentre - kBarHeight / 2.0, std::max(0, trackRight - kColumnX), kBarHeight);
    return g;
}

}  // namespace tarnhalt
