/*
 * Fills the General box with controls that write straight to the model and are read back from it.
 * A user's action goes to the login controller or the settings; their change signals run the show
 * methods, which copy the stored value into the controls. The rows must be built before the
 * signals are connected and the show methods run, because those use the control pointers the add
 * methods set.
 */
#include "ui/settings/GeneralSettingsSection.h"

#include "core/MonitorModel.h"
#include "ui/settings/FormNote.h"
#include "ui/settings/SettingsRows.h"
#include "ui/widgets/SegmentedControl.h"
#include "ui/widgets/SwitchButton.h"
#include "ui/widgets/WheelGuard.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnhalt {
namespace {

constexpr int kRefreshWidth = 220;

// A value outside the three choices gives an empty label.
QString appearanceLabel(AppearanceChoice choice)
{
    switch (choice) {
    case AppearanceChoice::system: return QStringLiteral("System");
    case AppearanceChoice::light: return QStringLiteral("Light");
    case AppearanceChoice::dark: return QStringLiteral("Dark");
    }
    return {};
}

}  // namespace

GeneralSettingsSection::GeneralSettingsSection(MonitorModel& model, QWidget* parent)
    : FormSection(QStringLiteral("General"), parent), model_(model)
{
    addLoginRow();
    addAppearanceRow();
    addRefreshRows();

    LoginItemController& login = model_.login();
    connect(&login, &LoginItemController::statusChanged, this, &GeneralSettingsSection::showLogin);
    connect(&login, &LoginItemController::errorChanged, this, &GeneralSettingsSection::showLogin);
    connect(&model_.settings(), &AppSettings::appearanceChanged, this, &GeneralSettingsSection::showAppearance);
    connect(&model_.settings(), &AppSettings::refreshSecondsChanged, this, &GeneralSettingsSection::showRefresh);

    (new WheelGuard(this))->guard(appearance_);

    // The signals report changes alone, so the first values are fetched here.
    showLogin();
    showAppearance();
    showRefresh();
}

void GeneralSettingsSection::addLoginRow()
{
    QWidget* login = makeSwitchRow(group());
    loginSwitch_ = new SwitchButton(QStringLiteral("Launch at login"), login);
    loginSwitch_->setObjectName(QStringLiteral("launchAtLogin"));
    loginStatus_ = new FormNote(QString(), FormNote::Tone::secondary, login);
    loginStatus_->setObjectName(QStringLiteral("loginStatus"));
    loginError_ = new FormNote(QString(), FormNote::Tone::error, login);
    loginError_->setObjectName(QStringLiteral("loginError"));
    // The cast relies on makeSwitchRow() getting its layout from makeRow(), which installs a
    // QVBoxLayout.
    auto* loginLayout = static_cast<QVBoxLayout*>(login->layout());
    loginLayout->addWidget(loginSwitch_);
    loginLayout->addWidget(loginStatus_);
    loginLayout->addWidget(loginError_);
    group()->addRow(login);
    // Calling showLogin() after each attempt puts the switch back when isEnabled() did not follow
    // the flick.
    connect(loginSwitch_, &SwitchButton::toggled, this, [this](bool on) {
        model_.login().setEnabled(on);
        // A refused change leaves the status as it was and signals nothing.
        showLogin();
    });
}

void GeneralSettingsSection::addAppearanceRow()
{
    appearance_ = new QComboBox;
    appearance_->setObjectName(QStringLiteral("appearance"));
    // Each item carries its choice as data, so reading and writing do not depend on the order of
    // the items.
    for (AppearanceChoice choice : kAppearanceChoices)
        appearance_->addItem(appearanceLabel(choice), static_cast<int>(choice));
    appearance_->setMinimumWidth(130);
    group()->addRow(makeLabelledRow(QStringLiteral("Appearance"), appearance_, group()));
    // activated comes from the user's picks and not from setCurrentIndex(), so showAppearance()
    // cannot write the setting back.
    connect(appearance_, &QComboBox::activated, this, [this](int index) {
        model_.settings().setAppearance(static_cast<AppearanceChoice>(appearance_->itemData(index).toInt()));
    });
}

void GeneralSettingsSection::addRefreshRows()
{
    QStringList refreshLabels;
    // One label per entry of kRefreshChoices, in the same order: the handler below uses the
    // segment's index directly as an index into that array.
    for (qint64 seconds : kRefreshChoices)
        refreshLabels << QString::number(seconds) + QStringLiteral("s");
    refresh_ = new SegmentedControl(refreshLabels);
    refresh_->setObjectName(QStringLiteral("refresh"));
    refresh_->setFixedWidth(kRefreshWidth);
    group()->addRow(makeLabelledRow(QStringLiteral("Refresh"), refresh_, group()));
    connect(refresh_, &SegmentedControl::activated, this,
            [this](int index) { model_.settings().setRefreshSeconds(kRefreshChoices[static_cast<size_t>(index)]); });

    group()->addRow(makeNoteRow(QStringLiteral("The dashboard refreshes on this interval while it is open. With it "
                                               "closed, Tarnhalt samples only while alerts are on, and then no faster "
                                               "than every 2 seconds."),
                                QStringLiteral("refreshNote"), group()));
}

void GeneralSettingsSection::showLogin()
{
    const LoginItemController& login = model_.login();
    {
        // Showing the stored state must not count as a flick, or it would call setEnabled() again.
        const QSignalBlocker blocker(loginSwitch_);
        loginSwitch_->setChecked(login.isEnabled());
    }
    loginStatus_->setText(LoginItemController::statusSentence(login.status()));
    loginError_->setText(login.errorText());
    // The error line takes up room just while there is an error; the status line above it stays.
    loginError_->setVisible(login.error().has_value());
}

void GeneralSettingsSection::showAppearance()
{
    const QSignalBlocker blocker(appearance_);
    // findData() gives -1 for a value no item carries, which leaves the picker without a
    // selection.
    appearance_->setCurrentIndex(appearance_->findData(static_cast<int>(model_.settings().appearance())));
}

void GeneralSettingsSection::showRefresh()
{
    const auto it = std::find(kRefreshChoices.begin(), kRefreshChoices.end(), model_.settings().refreshSeconds());
    // A stored interval equal to the third choice gives index 2; one that is not among the choices
    // gives -1, so no segment is claimed to match.
    refresh_->setCurrentIndex(it == kRefreshChoices.end() ? -1 : static_cast<int>(it - kRefreshChoices.begin()));
}

}  // namespace tarnhalt
