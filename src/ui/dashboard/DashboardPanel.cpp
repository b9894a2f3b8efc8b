#include "ui/dashboard/DashboardPanel.h"

#include "ui/dashboard/DashboardView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tarnhalt {
namespace {

// Room between the icon and the panel.
constexpr int kGap = 4;
// A focus change this close before a click on the icon was caused by it.
constexpr qint64 kClickAfterFocusLossMs = 400;
// Until the view asks for a size of its own: the dashboard's width and the
// stand-alone window's height.
constexpr QSize kFallbackSize(420, 640);

int clampInto(int value, int low, int length, int areaLength)
{
    // A panel larger than the area keeps its leading edge visible.
    return std::max(low, std::min(value, low + areaLength - length));
}

}  // namespace

DashboardPanel::DashboardPanel(MonitorModel& model, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Tarnhalt"));
    auto* layout = new QVBoxLayout(this);
    // A one-pixel outline sets the panel off from what lies behind it.
    layout->setContentsMargins(1, 1, 1, 1);
    view_ = new DashboardView(model, this);
    layout->addWidget(view_);
    view_->installEventFilter(this);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::hide);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &DashboardPanel::focusMoved);
    fitToContent();
}

QPoint DashboardPanel::placement(const QRect& anchor, const QSize& size, const QRect& area)
{
    const int x = anchor.center().x() - size.width() / 2;
    int y = anchor.bottom() + 1 + kGap;
    const bool roomBelow = y + size.height() <= area.bottom() + 1;
    const int above = anchor.top() - kGap - size.height();
    if (!roomBelow && above >= area.top())
        y = above;
    return {clampInto(x, area.left(), size.width(), area.width()),
            clampInto(y, area.top(), size.height(), area.height())};
}

void DashboardPanel::openAt(const QRect& anchor)
{
    anchor_ = anchor;
    hadFocus_ = false;
    corrections_ = 3;
    // Laid out before it is placed, so that it is placed at its real size.
    view_->ensurePolished();
    layout()->activate();
    fitToContent();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(placement(anchor, size(), screen->availableGeometry()));
    show();
    // Showing lays the content out, which may resize the panel before it
    // counts as visible: place it again at the size it has now.
    fitToContent();
    keepInPlace();
    QTimer::singleShot(0, this, &DashboardPanel::keepInPlace);
    raise();
    activateWindow();
}

bool DashboardPanel::justClosed() const
{
    return closedByFocus_.isValid() && closedByFocus_.elapsed() < kClickAfterFocusLossMs;
}

void DashboardPanel::fitToContent()
{
    // A size hint does not honour the view's fixed width: bound it by the
    // view's own limits, so the panel is placed at its real width from the
    // first showing (a window manager may ignore a move that comes later).
    const QSize hint = view_->sizeHint().isValid() ? view_->sizeHint() : kFallbackSize;
    const QSize content = hint.expandedTo(view_->minimumSize()).boundedTo(view_->maximumSize());
    const QMargins m = layout()->contentsMargins();
    const QSize wanted = content.grownBy(m);
    if (wanted == size())
        return;
    setFixedSize(wanted);
    // A panel hanging from a bottom panel grows upwards.
    if (isVisible()) {
        if (QScreen* s = screen())
            move(placement(anchor_, wanted, s->availableGeometry()));
    }
}

// Whatever changed its size or moved it (a window manager may place a new
// window by its own rules), a shown panel stays under its icon and on the
// screen; a few corrections per opening, so it never fights the manager.
void DashboardPanel::keepInPlace()
{
    if (!isVisible() || corrections_ <= 0)
        return;
    if (QScreen* s = screen()) {
        const QPoint wanted = placement(anchor_, size(), s->availableGeometry());
        if (pos() != wanted) {
            --corrections_;
            move(wanted);
        }
    }
}

void DashboardPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    keepInPlace();
}

void DashboardPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    keepInPlace();
}

bool DashboardPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::LayoutRequest)
        fitToContent();
    return QWidget::eventFilter(watched, event);
}

void DashboardPanel::focusMoved(QWindow* focus)
{
    if (!isVisible())
        return;
    if (ownsWindow(focus)) {
        hadFocus_ = hadFocus_ || focus == windowHandle();
        return;
    }
    // A menu hands the focus back when it closes.
    if (focus && (focus->type() == Qt::Popup || focus->type() == Qt::ToolTip))
        return;
    // Only a panel that had the focus can lose it; a panel that never got
    // it (a desktop without a window manager) stays until asked.
    if (!hadFocus_)
        return;
    closedByFocus_.start();
    hide();
}

bool DashboardPanel::ownsWindow(const QWindow* window) const
{
    for (const QWindow* w = window; w; w = w->transientParent())
        if (w == windowHandle())
            return true;
    return false;
}

void DashboardPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    hadFocus_ = false;
}

void DashboardPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tarnhalt
