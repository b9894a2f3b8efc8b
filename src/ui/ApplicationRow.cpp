/*
 * Paints one application's row by hand and lays its freeze button, resume button and lock label
 * over the same rectangle, showing the one the data calls for. New data enters through setRowData,
 * which replaces the held copy and runs applyData to refresh the children, the accessible name and
 * the painting. The layout is computed afresh from data, fonts and size by geometry, and both
 * placeAction and paintEvent read it, so child widgets and drawn parts stay aligned. Clicks and
 * menu items end in calls to the model; they do not edit the row's data themselves.
 */
#include "ui/ApplicationRow.h"

#include "base/TextFormatting.h"
#include "core/MonitorModel.h"
#include "ui/ActionButton.h"
#include "ui/ApplicationIcon.h"
#include "ui/Colors.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace tarnhalt {
namespace {

constexpr int kMarginX = 14;
constexpr int kIconSize = 32;
// 14 + 32 + 10 = 56, the x where both the name and the share bar start.
constexpr int kColumnX = kMarginX + kIconSize + 10;  // == kSeparatorIndent
constexpr int kLineSpacing = 5;
constexpr int kFirstLineSpacing = 6;
constexpr int kFlexibleMinimum = 8;
// Reserved whatever the CPU text's length, so the memory figure keeps its right edge when the
// percentage gains or loses a digit.
constexpr int kCpuWidth = 52;
constexpr int kBarHeight = 5;
constexpr int kActionWidth = 72;
constexpr int kSecondLineSpacing = 8;
constexpr int kBadgePadX = 6;
constexpr int kBadgePadY = 2;

const QString kFrozenBadge = QStringLiteral("Frozen");

QFont nameFont()
{
    return textFont(TextStyle::body, QFont::Medium);
}

QFont figureFont()
{
    return textFont(TextStyle::callout);
}

QFont badgeFont()
{
    return textFont(TextStyle::caption2, QFont::DemiBold);
}

// The whole row is one list item for assistive technologies, named by its
// spoken label; its buttons stay reachable as its children.
QAccessibleInterface* rowAccessible(const QString& className, QObject* object)
{
    // Qt passes the meta-object's class name, namespace included. If the class is renamed or
    // moved, this string must follow, or the row loses its list item role.
    if (className == QLatin1String("tarnhalt::ApplicationRow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ListItem);
    // Null lets Qt go on to the other factories for this object.
    return nullptr;
}

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(rowAccessible);
        return true;
    }();
    (void)installed;
}

void fillCapsule(QPainter& p, const QRectF& r, const QColor& color)
{
    // A memory share of zero, or a track squeezed to nothing, arrives as an empty rectangle and
    // draws nothing.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Half the shorter side gives round ends: 2.5 for the 5 pixel bar, but 1.5 for a fill only 3
    // pixels wide.
    const double radius = std::min(r.width(), r.height()) / 2.0;
    p.drawRoundedRect(r, radius, radius);
}

}  // namespace

// The result of one layout pass, in the row's logical pixels. Text positions are the left ends of
// baselines, as QPainter::drawText expects for a point. The badge members keep their defaults
// unless the application is frozen.
struct ApplicationRow::Geometry {
    QRect icon;
    int baseline = 0;
    QString name;
    QPoint namePos;
    QRectF badge;
    QPoint badgeTextPos;
    QPoint memoryPos;
    QString memory;
    QPoint cpuPos;
    QString cpu;
    QRectF track;
    QRect action;
};

ApplicationRow::ApplicationRow(MonitorModel& model, const ApplicationRowData& data, QWidget* parent)
    : QWidget(parent), model_(model), data_(data)
{
    installAccessibleFactory();
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // All three action widgets are children of the row and live as long as it does, so a change of
    // action only switches their visibility.
    freeze_ = new ActionButton(QStringLiteral("Freeze"), ActionButton::Kind::bordered, this);
    freeze_->setToolTip(QStringLiteral("Pause this app. Its memory stays in use."));
    resume_ = new ActionButton(QStringLiteral("Resume"), ActionButton::Kind::prominent, this);
    lock_ = new QLabel(this);
    lock_->setAlignment(Qt::AlignCenter);
    connect(freeze_, &QPushButton::clicked, this, &ApplicationRow::freezeNow);
    connect(resume_, &QPushButton::clicked, this, &ApplicationRow::resumeNow);
    // Must come after the three widgets exist, because it dereferences them.
    applyData();
}

QSize ApplicationRow::sizeHint() const
{
    return {420, kHeight};
}

void ApplicationRow::setRowData(const ApplicationRowData& data)
{
    // Unchanged data stops here, so a refresh that brings nothing new costs no repaint.
    if (data == data_)
        return;
    data_ = data;
    applyData();
}

void ApplicationRow::setSeparator(bool shown)
{
    if (separator_ == shown)
        return;
    separator_ = shown;
    update();
}

void ApplicationRow::applyData()
{
    const RowAction action = data_.action();
    freeze_->setVisible(action == RowAction::freeze);
    freeze_->setEnabled(data_.freezeEnabled());
    resume_->setVisible(action == RowAction::resume);
    resume_->setEnabled(data_.resumeEnabled());
    lock_->setVisible(action == RowAction::locked);
    const QString denial = data_.app.denial ? message(*data_.app.denial) : QString();
    lock_->setToolTip(action == RowAction::locked ? denial : QString());
    // The lock stands about as tall as the caption's capitals.
    const int lockSize = QFontInfo(textFont(TextStyle::caption)).pixelSize() + 3;
    // The colour and the screen's pixel density are baked into this pixmap, so it has to be
    // rendered again when the palette changes; changeEvent does that by calling applyData.
    lock_->setPixmap(symbolIcon(Symbol::lockFill, lockSize, systemColor(SystemColor::secondaryText))
                         .pixmap(QSize(lockSize, lockSize), devicePixelRatioF()));
    setAccessibleName(accessibleLabel(data_.app));
    // The action's top depends on the font metrics, so a font change can move it even when the row
    // keeps its size and gets no resize event.
    placeAction();
    update();
}

ApplicationRow::Geometry ApplicationRow::geometry() const
{
    Geometry g;
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics figureMetrics(figureFont());
    const QFontMetrics badgeMetrics(badgeFont());
    const int right = width() - kMarginX;

    g.icon = QRect(kMarginX, (height() - kIconSize) / 2, kIconSize, kIconSize);

    const int badgeHeight = badgeMetrics.height() + 2 * kBadgePadY;
    // Name and figures share one baseline, so the largest ascent and the largest descent are taken
    // separately. With 13 + 3 for one font and 12 + 4 for the other, the line needs 13 + 4 = 17,
    // more than either font alone.
    const int firstAscent = std::max(nameMetrics.ascent(), figureMetrics.ascent());
    const int firstDescent = std::max(nameMetrics.descent(), figureMetrics.descent());
    const int firstHeight = std::max(firstAscent + firstDescent, badgeHeight);
    const int secondHeight = std::max(kBarHeight, ActionButton::kHeight);
    const int top = (height() - (firstHeight + kLineSpacing + secondHeight)) / 2;
    g.baseline = top + (firstHeight - (firstAscent + firstDescent)) / 2 + firstAscent;

    // First line, from the right: CPU in its frame, memory, then the name.
    g.cpu = cpuText(data_.app);
    g.cpuPos = QPoint(right - figureMetrics.horizontalAdvance(g.cpu), g.baseline);
    g.memory = memoryText(data_.app);
    // In a row 420 wide, right is 406 and the memory text ends at 406 - 52 - 6 = 348.
    const int memoryRight = right - kCpuWidth - kFirstLineSpacing;
    const int memoryLeft = memoryRight - figureMetrics.horizontalAdvance(g.memory);
    g.memoryPos = QPoint(memoryLeft, g.baseline);

    const int badgeWidth = data_.app.isFrozen ? badgeMetrics.horizontalAdvance(kFrozenBadge) + 2 * kBadgePadX : 0;
    // What is left for the name once the gaps are taken. If the memory text starts at 298, that is
    // 298 - 6 - 8 - 56 = 228; a badge 52 wide takes another 52 + 6 and leaves 170.
    int nameSpace = memoryLeft - kFirstLineSpacing - kFlexibleMinimum - kColumnX;
    if (badgeWidth > 0)
        nameSpace -= badgeWidth + kFirstLineSpacing;
    g.name = nameMetrics.elidedText(data_.app.name, Qt::ElideRight, std::max(0, nameSpace));
    g.namePos = QPoint(kColumnX, g.baseline);
    if (badgeWidth > 0) {
        // Measured on the elided name, so the badge follows directly after a short name instead of
        // standing at a fixed column.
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
    // In a row 420 wide the action starts at 334, so the track runs from 56 to 326, 270 wide. A
    // very narrow row gives width 0 rather than a negative one.
    g.track = QRectF(kColumnX, secondCentre - kBarHeight / 2.0, std::max(0, trackRight - kColumnX), kBarHeight);
    return g;
}

void ApplicationRow::placeAction()
{
    const QRect r = geometry().action;
    // The hidden ones are placed too, so whichever is shown next is already in position.
    freeze_->setGeometry(r);
    resume_->setGeometry(r);
    lock_->setGeometry(r);
}

void ApplicationRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAction();
}

void ApplicationRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyData();
}

void ApplicationRow::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = currentColorScheme();
    const ApplicationSnapshot& app = data_.app;
    const Geometry g = geometry();
    const QColor primary = systemColor(SystemColor::primaryText, scheme);
    const QColor secondary = systemColor(SystemColor::secondaryText, scheme);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (app.isFrozen)
        p.fillRect(rect(), withOpacity(accentStrong(scheme), 0.08));
    if (separator_) {
        p.fillRect(QRectF(kSeparatorIndent, height() - 1, width() - kSeparatorIndent, 1),
                   systemColor(SystemColor::separator, scheme));
    }

    const QIcon icon = applicationIcon(app.bundlePath, app.iconName);
    const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF());
    if (!pixmap.isNull()) {
        // Fill the square: a smaller image is scaled up, a wider one centred.
        const QSizeF logical = pixmap.deviceIndependentSize();
        // The larger ratio makes the image cover the square. A 16 x 16 image is doubled to 32 x
        // 32; a 64 x 32 one keeps scale 1, and the clip below cuts off what sticks out on both
        // sides.
        const double scale = std::max(kIconSize / logical.width(), kIconSize / logical.height());
        const QSizeF shown = logical * scale;
        const QRectF target(g.icon.center().x() + 0.5 - shown.width() / 2.0,
                            g.icon.center().y() + 0.5 - shown.height() / 2.0, shown.width(), shown.height());
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(g.icon);
        p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        p.restore();
    } else {
        paintSymbol(p, Symbol::appDashed, g.icon, secondary);
    }

    p.setFont(nameFont());
    p.setPen(primary);
    p.drawText(g.namePos, g.name);

    if (app.isFrozen) {
        fillCapsule(p, g.badge, withOpacity(accentStrong(scheme), 0.14));
        p.setFont(badgeFont());
        p.setPen(accentStrong(scheme));
        p.drawText(g.badgeTextPos, kFrozenBadge);
    }

    p.setFont(figureFont());
    p.setPen(app.memoryKnown ? memoryShareColor(app.memory, data_.totalMemory, scheme) : secondary);
    p.drawText(g.memoryPos, g.memory);
    p.setPen(app.cpuPercent ? cpuColor(app.cpuPercent, scheme) : secondary);
    p.drawText(g.cpuPos, g.cpu);

    fillCapsule(p, g.track, withOpacity(primary, 0.08));
    if (app.memoryKnown) {
        QRectF fill = g.track;
        // A share of 0.25 fills 67.5 of a 270 wide track. The clamp keeps a share outside 0 to 1
        // from drawing past the track or giving a negative width.
        fill.setWidth(g.track.width() * std::clamp(data_.peakShare, 0.0, 1.0));
        const QColor color = app.isFrozen ? accentSoft(scheme)
                                          : withOpacity(memoryShareColor(app.memory, data_.totalMemory, scheme), 0.85);
        fillCapsule(p, fill, color);
    }
}

std::unique_ptr<QMenu> ApplicationRow::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // Becomes null if the row is deleted, so the menu's handlers can tell before they touch it.
    QPointer<ApplicationRow> self(this);
    switch (data_.action()) {
    case RowAction::resume:
        menu->addAction(QStringLiteral("Resume"), this, [self] {
            if (self)
                self->resumeNow();
        });
        break;
    case RowAction::freeze:
        menu->addAction(QStringLiteral("Freeze"), this, [self] {
            if (self)
                self->freezeNow();
        });
        break;
    case RowAction::locked: break;
    }
    switch (data_.protection) {
    case ProtectionItem::removeProtection:
        menu->addAction(QStringLiteral("Remove protection"), this, [self] {
            if (self && self->data_.app.bundleID) {
                // Copied before the call, because the model's signals may replace data_ while it
                // runs.
                const QString bundleID = *self->data_.app.bundleID;
                self->model_.unprotect(bundleID);
            }
        });
        break;
    case ProtectionItem::protect:
        menu->addAction(QStringLiteral("Protect from freezing"), this, [self] {
            if (self) {
                const ApplicationSnapshot app = self->data_.app;
                self->model_.protect(app);
            }
        });
        break;
    case ProtectionItem::none: break;
    }
    return menu;
}

void ApplicationRow::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = makeContextMenu();
    // With no item that applies, no menu opens at all.
    if (menu->isEmpty())
        return;
    // popup returns at once, so the unique_ptr would destroy the menu while it is still open.
    // Ownership passes to the menu itself, which is deleted when it closes; the row remains its
    // parent.
    QMenu* open = menu.release();
    open->setAttribute(Qt::WA_DeleteOnClose);
    open->popup(event->globalPos());
}

// The model is handed a copy: its own change signals update this row's data
// while the operation runs.
void ApplicationRow::freezeNow()
{
    const ApplicationSnapshot app = data_.app;
    model_.requestFreeze(app);
}

void ApplicationRow::resumeNow()
{
    const ApplicationSnapshot app = data_.app;
    model_.resume(app);
}

}  // namespace tarnhalt
