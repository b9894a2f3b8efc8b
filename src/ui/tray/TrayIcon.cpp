/*
 * Connects the system tray icon, its menu and the dashboard panel to the model. recordsChanged
 * leads to update(), which changes picture and tooltip when the paused state flips; colour and
 * palette changes lead to redraw(), which acts only on a new ink. Clicks and the menu end in
 * openDashboard(), which shows the panel or, where windows cannot be placed, emits
 * windowRequested.
 */
#include "ui/tray/TrayIcon.h"

#include "core/MonitorModel.h"
#include "ui/dashboard/DashboardPanel.h"
#include "ui/dashboard/DashboardView.h"
#include "ui/tray/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>

namespace tarnhalt {
TrayIcon::TrayIcon(MonitorModel& model, std::unique_ptr<TrayColorSource> colors, QObject* parent)
    : QObject(parent), model_(model), colors_(std::move(colors)), menu_(std::make_unique<QMenu>())
{
    connect(menu_->addAction(QStringLiteral("Open Tarnhalt")), &QAction::triggered, this, &TrayIcon::openDashboard);
    connect(menu_->addAction(QStringLiteral("Settings…")), &QAction::triggered, this, &TrayIcon::settingsRequested);
    resumeAll_ = menu_->addAction(QStringLiteral("Resume All"));
    connect(resumeAll_, &QAction::triggered, this, [this] { model_.resumeAll(); });
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("Quit Tarnhalt")), &QAction::triggered, this, [this] { model_.quit(); });
    // QSystemTrayIcon does not own its menu. menu_ is declared before tray_ and so outlives it.
    tray_.setContextMenu(menu_.get());

    connect(&tray_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    connect(&model_, &MonitorModel::recordsChanged, this, &TrayIcon::update);
    // Set up directly rather than through update(), which returns early while frozen is unchanged:
    // with no records at the start, no icon would be set.
    state_.frozen = !model_.records().empty();
    ink_ = currentInk();
    tray_.setIcon(state_.icon(ink_));
    tray_.setToolTip(state_.accessibilityLabel());
    resumeAll_->setEnabled(state_.frozen);
    if (colors_)
        colors_->follow([this] { redraw(); });
    // The palette follows the appearance setting and the desktop's scheme;
    // every widget, the menu among them, hears when it changes.
    menu_->installEventFilter(this);
}

// Defined here because the unique_ptr members need the complete types of the menu and the panel to
// delete them.
TrayIcon::~TrayIcon() = default;

void TrayIcon::show()
{
    tray_.show();
}

void TrayIcon::update()
{
    const bool frozen = !model_.records().empty();
    resumeAll_->setEnabled(frozen);
    // Going from one record to two changes nothing visible, so the tray is left alone.
    if (frozen == state_.frozen)
        return;
    state_.frozen = frozen;
    tray_.setIcon(state_.icon(ink_));
    tray_.setToolTip(state_.accessibilityLabel());
}

QColor TrayIcon::currentInk() const
{
    // Both a missing colour source and one that names no foreground fall through to the palette.
    if (colors_)
        if (const std::optional<std::uint32_t> rgb = colors_->foreground())
            return QColor(QRgb(*rgb));
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

void TrayIcon::redraw()
{
    const QColor ink = currentInk();
    // A single palette change can arrive as several events; only the first that alters the ink
    // sets a new icon.
    if (ink == ink_)
        return;
    ink_ = ink;
    tray_.setIcon(state_.icon(ink_));
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == menu_.get() &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
        redraw();
    // The event is only observed; the menu must still receive it to restyle itself.
    return QObject::eventFilter(watched, event);
}

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is the plain click. Other reasons, such as a request for the context menu, do not
    // toggle the panel.
    if (reason == QSystemTrayIcon::Trigger)
        toggleDashboard();
}

void TrayIcon::toggleDashboard()
{
    if (!canPlaceWindows()) {
        Q_EMIT windowRequested();
        return;
    }
    if (panel_ && panel_->isVisible()) {
        panel_->hide();
        return;
    }
    // The click that took the focus from the open panel closed it already.
    if (panel_ && panel_->justClosed())
        return;
    openDashboard();
}

void TrayIcon::openDashboard()
{
    if (!canPlaceWindows()) {
        Q_EMIT windowRequested();
        return;
    }
    if (!panel_) {
        // Created on first use and kept afterwards, so the signal is connected once and not at
        // each opening.
        panel_ = std::make_unique<DashboardPanel>(model_);
        connect(panel_->view(), &DashboardView::settingsRequested, this, &TrayIcon::settingsRequested);
    }
    panel_->openAt(anchor());
}

QRect TrayIcon::anchor() const
{
    // An XEmbed icon knows its place; a StatusNotifierItem does not, and
    // the pointer is where the user just clicked.
    const QRect icon = tray_.geometry();
    // An unknown place comes back as an empty rectangle, for which a one-pixel one at the pointer
    // stands in.
    if (icon.isValid() && !icon.isEmpty())
        return icon;
    return QRect(QCursor::pos(), QSize(1, 1));
}

}  // namespace tarnhalt
