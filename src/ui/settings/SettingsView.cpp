/*
 * Stacks the four settings sections on one page inside a scroll area that fills the view. Each
 * section gets the same model, which must outlive the view.
 */
#include "ui/settings/SettingsView.h"

#include "ui/settings/AboutSettingsSection.h"
#include "ui/settings/AlertSettingsSection.h"
#include "ui/settings/GeneralSettingsSection.h"
#include "ui/settings/ProtectionSettingsSection.h"
#include "ui/widgets/OverlayScrollBar.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tarnhalt {

SettingsView::SettingsView(MonitorModel& model, QWidget* parent) : QWidget(parent)
{
    setMinimumWidth(500);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 18, 20, 22);
    sections->setSpacing(22);
    sections->addWidget(new GeneralSettingsSection(model));
    sections->addWidget(new AlertSettingsSection(model));
    sections->addWidget(new ProtectionSettingsSection(model));
    sections->addWidget(new AboutSettingsSection(model));
    // Takes up spare height, so the sections stay together at the top of a tall window.
    sections->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the viewport. With the horizontal bar off, anything wider
    // could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page needs its layout before this call; the scroll area then owns it.
    scroll->setWidget(content);
    new OverlayScrollBar(scroll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

}  // namespace tarnhalt
