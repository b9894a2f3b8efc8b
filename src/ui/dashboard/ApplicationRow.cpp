/*
 * Draws one application and turns its buttons and menu into calls on the monitor model. New values
 * enter through setRowData(), which runs applyData() only if something visible differs; that sets
 * up the child widgets and asks for a repaint. Painting and button placement both take their
 * rectangles from ApplicationRowLayout::compute(), which keeps them in agreement. The changed_
 * timer, restarted by a visible move or a new action, makes the event filter and the menu handler
 * ignore the mouse for a moment.
 */
#include "ui/dashboard/ApplicationRow.h"

#include "base/TextFormatting.h"
#include "core/MonitorModel.h"
#include "ui/dashboard/ApplicationIcon.h"
#include "ui/dashboard/ApplicationRowLayout.h"
#include "ui/style/Colors.h"
#include "ui/style/Symbols.h"
#include "ui/style/TextStyle.h"
#include "ui/widgets/ActionButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMoveEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tarnhalt {
namespace {

// The separator starts where the row's text does.
static_assert(ApplicationRow::kSeparatorIndent == ApplicationRowLayout::kTextColumn);

// The whole row is one list item for assistive technologies, named by its
// spoken label; its buttons stay reachable as its children.
QAccessibleInterface* rowAccessible(const QString& className, QObject* object)
{
    // The string must match the class name with its namespace as Qt's meta-object reports it, so
    // renaming either means changing it here too. Returning null lets Qt go on to its other
    // factories.
    if (className == QLatin1String("tarnhalt::ApplicationRow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ListItem);
    return nullptr;
}

void installAccessibleFactory()
{
    // A static local is initialised once, so the factory is installed a single time however many
    // rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(rowAccessible);
        return true;
    }();
    (void)installed;
}

void fillCapsule(QPainter& p, const QRectF& r, const QColor& color)
{
    // A share of zero gives a fill without width, which draws nothing.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Half the shorter side rounds the ends fully and still suits a very short bar: 100 by 4 gets
    // a radius of 2, 3 by 4 gets 1.5.
    const double radius = std::min(r.width(), r.height()) / 2.0;
    p.drawRoundedRect(r, radius, radius);
}

}  // namespace

ApplicationRow::ApplicationRow(MonitorModel& model, const ApplicationRowData& data, QWidget* parent)
    : QWidget(parent), model_(model), data_(data)
{
    installAccessibleFactory();
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    freeze_ = new ActionButton(QStringLiteral("Freeze"), ActionButton::Kind::bordered, this);
    freeze_->setToolTip(QStringLiteral("Pause this app. Its memory stays in use."));
    resume_ = new ActionButton(QStringLiteral("Resume"), ActionButton::Kind::prominent, this);
    lock_ = new QLabel(this);
    lock_->setAlignment(Qt::AlignCenter);
    connect(freeze_, &QPushButton::clicked, this, &ApplicationRow::freezeNow);
    connect(resume_, &QPushButton::clicked, this, &ApplicationRow::resumeNow);
    // Mouse presses on a button go to the button and not to the row, so the row has to watch them
    // through a filter, which runs before the button's own handling.
    freeze_->installEventFilter(this);
    resume_->installEventFilter(this);
    // Comes last because it uses all three child widgets.
    applyData();
}

// A menu still open goes first, quietly: a row being destroyed can no
// longer say that its menu closed.
ApplicationRow::~ApplicationRow()
{
    // The guarded pointer is null once a closed menu has deleted itself, so only a menu that still
    // exists is deleted here.
    if (menu_) {
        menu_->disconnect(this);
        delete menu_;
    }
}

bool ApplicationRow::settled() const
{
    // A timer that was never started means the row has not changed while visible, which counts as
    // settled.
    return !changed_.isValid() || changed_.hasExpired(kSettleMs);
}

// Only what the user can see counts: a row laid out while hidden, or
// shown for the first time, has not moved under anyone's pointer.
void ApplicationRow::markChanged()
{
    if (isVisible())
        changed_.start();
}

void ApplicationRow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (event->oldPos() != event->pos())
        markChanged();
}

bool ApplicationRow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Focus is only reported; the event still reaches the button.
    if (type == QEvent::FocusIn)
        Q_EMIT focused();
    // Without its press the button never goes down, so the release that follows clicks nothing.
    // The double-click type is included because Qt sends it in place of the second press of a
    // quick pair, and a button treats it as a press.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && !settled())
        return true;
    return QWidget::eventFilter(watched, event);
}

QSize ApplicationRow::sizeHint() const
{
    return {420, kHeight};
}

// Whether two data draw the same row: the same but for figures that read
// and colour the same and a bar that fills the same device pixels. Most
// samples change the bytes and the CPU time and none of what is shown.
bool ApplicationRow::drawsTheSame(const ApplicationRowData& a, const ApplicationRowData& b) const
{
    // Works on a copy with the four figures cleared, so the comparison still covers every other
    // field, including ones added later.
    auto figuresAside = [](ApplicationRowData d) {
        d.app.memory = 0;
        d.app.cpuPercent.reset();
        d.totalMemory = 0;
        d.peakShare = 0;
        return d;
    };
    // The length of a full bar in device pixels. With a track of 200 at a ratio of 2 it is 400:
    // shares of 0.500 and 0.501 both round to 200 and count as the same, while 0.503 gives 201 and
    // causes a redraw.
    const double barPixels = ApplicationRowLayout::compute(a, size()).track.width() * devicePixelRatioF();
    return figuresAside(a) == figuresAside(b) && memoryText(a.app) == memoryText(b.app) &&
           cpuText(a.app) == cpuText(b.app) &&
           memoryShareColor(a.app.memory, a.totalMemory) == memoryShareColor(b.app.memory, b.totalMemory) &&
           cpuColor(a.app.cpuPercent) == cpuColor(b.app.cpuPercent) &&
           std::lround(std::clamp(a.peakShare, 0.0, 1.0) * barPixels) ==
               std::lround(std::clamp(b.peakShare, 0.0, 1.0) * barPixels);
}

void ApplicationRow::setRowData(const ApplicationRowData& data)
{
    if (data == data_)
        return;
    // Both comparisons need the old data, so they come before the assignment. The data is replaced
    // even when nothing is redrawn, because rowData(), the menu and the calls to the model read
    // it.
    if (data.action() != data_.action())
        markChanged();
    const bool same = drawsTheSame(data_, data);
    data_ = data;
    if (!same)
        applyData();
}

void ApplicationRow::setSeparator(bool shown)
{
    if (separator_ == shown)
        return;
    separator_ = shown;
    update();
}

// Brings the child widgets in line with data_. Each of the three is shown for one action only, so
// just one of them is visible at a time.
void ApplicationRow::applyData()
{
    const RowAction action = data_.action();
    freeze_->setVisible(action == RowAction::freeze);
    freeze_->setEnabled(data_.freezeEnabled());
    resume_->setVisible(action == RowAction::resume);
    resume_->setEnabled(data_.resumeEnabled());
    lock_->setVisible(action == RowAction::locked);
    const QString denial = data_.app.denial ? message(*data_.app.denial) : QString();
    // Cleared for the other actions, so that an old reason does not linger on the label.
    lock_->setToolTip(action == RowAction::locked ? denial : QString());
    // The lock stands about as tall as the caption's capitals.
    const int lockSize = QFontInfo(textFont(TextStyle::caption)).pixelSize() + 3;
    // The pixmap has colour, size and pixel ratio fixed into it, which is why changeEvent() comes
    // back through here after a palette or font change.
    lock_->setPixmap(symbolIcon(Symbol::lockFill, lockSize, systemColor(SystemColor::secondaryText))
                         .pixmap(QSize(lockSize, lockSize), devicePixelRatioF()));
    setAccessibleName(accessibleLabel(data_.app));
    placeAction();
    update();
}

void ApplicationRow::placeAction()
{
    // All three share one rectangle, since only the one for the current action is visible.
    const QRect r = ApplicationRowLayout::compute(data_, size()).action;
    freeze_->setGeometry(r);
    resume_->setGeometry(r);
    lock_->setGeometry(r);
}

void ApplicationRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // paintEvent() computes its layout afresh each time, but the child widgets stay where they
    // were until they are placed again.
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
    const ApplicationRowLayout g = ApplicationRowLayout::compute(data_, size());
    const QColor primary = systemColor(SystemColor::primaryText, scheme);
    const QColor secondary = systemColor(SystemColor::secondaryText, scheme);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The tint goes first so that it lies beneath everything else.
    if (app.isFrozen)
        p.fillRect(rect(), withOpacity(accentStrong(scheme), 0.08));
    if (separator_) {
        p.fillRect(QRectF(kSeparatorIndent, height() - 1, width() - kSeparatorIndent, 1),
                   systemColor(SystemColor::separator, scheme));
    }

    const QIcon icon = applicationIcon(app.bundlePath, app.iconName);
    const QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(g.icon.size(), devicePixelRatioF());
    if (!pixmap.isNull()) {
        // Fill the square: a smaller image is scaled up, a wider one centred.
        const QSizeF logical = pixmap.deviceIndependentSize();
        // The larger ratio makes the image cover the whole square. A 32 by 16 pixmap in a 32 by 32
        // square is scaled by 2 to 64 by 32, and the clip cuts 16 off each side.
        const double scale = std::max(g.icon.width() / logical.width(), g.icon.height() / logical.height());
        const QSizeF shown = logical * scale;
        const QRectF target(g.icon.center().x() + 0.5 - shown.width() / 2.0,
                            g.icon.center().y() + 0.5 - shown.height() / 2.0, shown.width(), shown.height());
        // Saving and restoring confines the clip to the icon; otherwise the text and bar after it
        // would be cut off.
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(g.icon);
        p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        p.restore();
    } else {
        paintSymbol(p, Symbol::appDashed, g.icon, secondary);
    }

    p.setFont(ApplicationRowLayout::nameFont());
    p.setPen(primary);
    p.drawText(g.namePos, g.name);

    if (!g.badgeText.isEmpty()) {
        fillCapsule(p, g.badge, withOpacity(accentStrong(scheme), 0.14));
        p.setFont(ApplicationRowLayout::badgeFont());
        p.setPen(accentStrong(scheme));
        p.drawText(g.badgeTextPos, g.badgeText);
    }

    p.setFont(ApplicationRowLayout::figureFont());
    p.setPen(app.memoryKnown ? memoryShareColor(app.memory, data_.totalMemory, scheme) : secondary);
    p.drawText(g.memoryPos, g.memory);
    p.setPen(app.cpuPercent ? cpuColor(app.cpuPercent, scheme) : secondary);
    p.drawText(g.cpuPos, g.cpu);

    fillCapsule(p, g.track, withOpacity(primary, 0.08));
    // An unknown memory figure leaves the empty track. Length and colour use different scales: the
    // length is the share of the largest listed application, the colour depends on the share of
    // total memory. On a track 200 wide, a peakShare of 0.25 fills 50.
    if (app.memoryKnown) {
        QRectF fill = g.track;
        fill.setWidth(g.track.width() * std::clamp(data_.peakShare, 0.0, 1.0));
        const QColor color = app.isFrozen ? accentSoft(scheme)
                                          : withOpacity(memoryShareColor(app.memory, data_.totalMemory, scheme), 0.85);
        fillCapsule(p, fill, color);
    }
}

// The caller owns the result. The action and the protection item are chosen independently, so the
// menu can have two entries, one or none. The entries read data_ when they are triggered, not when
// the menu is built, and so act on the row's latest values.
std::unique_ptr<QMenu> ApplicationRow::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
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
            // The id is tested again because the data may have been replaced while the menu was
            // open. It is copied out because changing the protected list can update this row
            // during the call.
            if (self && self->data_.app.bundleID) {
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
    // A menu asked for by keyboard is aimed at this row by name, so only the mouse has to wait.
    if (event->reason() == QContextMenuEvent::Mouse && !settled())
        return;
    std::unique_ptr<QMenu> menu = makeContextMenu();
    // With no item that applies, no menu opens at all.
    if (menu->isEmpty())
        return;
    // popup() returns at once, so the menu has to outlive this function. Ownership passes from the
    // unique_ptr to the menu itself, which is deleted on closing, and menu_ then becomes null.
    QMenu* open = menu.release();
    menu_ = open;
    open->setAttribute(Qt::WA_DeleteOnClose);
    // Connected before popup(), or the first aboutToShow would be missed and the hold on the
    // list's order would not begin.
    connect(open, &QMenu::aboutToShow, this, [this] { Q_EMIT menuShown(true); });
    connect(open, &QMenu::aboutToHide, this, [this] { Q_EMIT menuShown(false); });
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
    // Copied for the same reason as in freezeNow().
    const ApplicationSnapshot app = data_.app;
    model_.resume(app);
}

}  // namespace tarnhalt
