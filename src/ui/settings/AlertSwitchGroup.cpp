/*
 * Binds a switch, an error note and a settings button to four callbacks, keeping no copy of their
 * values. A flick calls turn() and then refresh(), which reads isOn() and error() back into the
 * widgets. The constructor calls refresh() too, so those two callbacks must be set beforehand; an
 * empty std::function throws when called.
 */
#include "ui/settings/AlertSwitchGroup.h"

#include "ui/settings/FormGroup.h"
#include "ui/settings/FormNote.h"
#include "ui/widgets/SwitchButton.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarnhalt {

AlertSwitchGroup::AlertSwitchGroup(AlertSwitching binding, QWidget* parent)
    : QWidget(parent),
      binding_(std::move(binding)),
      switch_(new SwitchButton(QStringLiteral("Alert me about heavy applications"), this)),
      message_(new FormNote(QString(), FormNote::Tone::error, this)),
      openSettings_(makeButton(QStringLiteral("Open Notification Settings"), this))
{
    switch_->setObjectName(QStringLiteral("alertsSwitch"));
    message_->setObjectName(QStringLiteral("alertError"));
    openSettings_->setObjectName(QStringLiteral("openNotificationSettings"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(switch_);
    layout->addWidget(message_);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(openSettings_);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);

    // If turn(true) leaves isOn() false, the refresh() after it puts the switch back to off.
    connect(switch_, &SwitchButton::toggled, this, [this](bool on) {
        binding_.turn(on);
        refresh();
    });
    connect(openSettings_, &QPushButton::clicked, this, [this] { binding_.openSettings(); });
    refresh();
}

void AlertSwitchGroup::refresh()
{
    {
        // Without the blocker a toggled signal from setChecked() would call turn() again from
        // inside refresh().
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(binding_.isOn());
    }
    const std::optional<QString> error = binding_.error();
    message_->setText(error.value_or(QString()));
    message_->setVisible(error.has_value());
    openSettings_->setVisible(error.has_value());
}

}  // namespace tarnhalt
