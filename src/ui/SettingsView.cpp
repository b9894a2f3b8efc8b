/*
 * Builds the scrolling settings form and keeps it in step with the model. The constructor first
 * builds the four sections, then connects change signals to the show methods, and last calls those
 * methods once to fill in current values. An edit goes to the model or its settings, and the
 * matching change signal brings the stored value back to the control. Slider and login updates
 * block the control's own signals, so that displaying a value is not taken for an edit.
 */
#include "ui/SettingsView.h"

#include "base/TextFormatting.h"
#include "core/MonitorModel.h"
#include "ui/AlertSwitchGroup.h"
#include "ui/FormGroup.h"
#include "ui/FormNote.h"
#include "ui/LinkButton.h"
#include "ui/SegmentedControl.h"
#include "ui/Stepper.h"
#include "ui/SwitchButton.h"
#include "ui/TextStyle.h"
#include "ui/WheelGuard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace tarnhalt {
namespace {

// The sliders move in whole steps: the CPU threshold in tens of percent,
// the memory threshold in half gigabytes.
constexpr int kCpuStep = 10;
// With a step of 10, the range 20 to 400 becomes slider positions 2 to 40.
constexpr int kCpuMin = 20;
constexpr int kCpuMax = 400;
constexpr double kMemoryStep = 0.5;
// With a step of 0.5, the range 0.5 to 16 becomes slider positions 1 to 32.
constexpr double kMemoryMin = 0.5;
constexpr double kMemoryMax = 16.0;
constexpr int kCooldownMin = 5;
constexpr int kCooldownMax = 120;
constexpr int kCooldownStep = 5;
constexpr int kRefreshWidth = 220;

// Turns a stored value into a slider position, the reverse of the multiplication in the sliders'
// valueChanged handlers. Clamping comes first, so the position stays in range: 250 with step 10
// gives 25, 1.3 with step 0.5 gives 2.6 and rounds to 3, and 900 is held at 400 and gives 40.
int sliderPosition(double value, double step, double low, double high)
{
    // std::clamp cannot bring a NaN into range and lround has no meaningful result for it.
    // Infinity takes this path too, so it shows at the low end.
    if (!std::isfinite(value))
        value = low;
    return static_cast<int>(std::lround(std::clamp(value, low, high) / step));
}

QString appearanceLabel(AppearanceChoice choice)
{
    switch (choice) {
    case AppearanceChoice::system: return QStringLiteral("System");
    case AppearanceChoice::light: return QStringLiteral("Light");
    case AppearanceChoice::dark: return QStringLiteral("Dark");
    }
    // Reached only by a value outside the enumerators above. Leaving out a default case lets the
    // compiler warn when one is added.
    return {};
}

// The parent may be null; the row that the label is put into then takes it over.
QLabel* valueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // A palette role rather than a fixed colour, so the text follows a change between light and
    // dark.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QWidget* noteRow(const QString& text, const QString& name, QWidget* parent)
{
    QWidget* row = makeRow(parent);
    auto* note = new FormNote(text, FormNote::Tone::secondary, row);
    note->setObjectName(name);
    row->layout()->addWidget(note);
    return row;
}

// The page of the home-page link as it is shown: host and path, no scheme.
QString linkText(const QUrl& url)
{
    const QString path = url.path();
    // A lone slash counts as no path, so the host is shown without a trailing slash.
    if (path.isEmpty() || path == QLatin1String("/"))
        return url.host();
    return url.host() + path;
}

QString autostartFolder()
{
    // On Linux the base is XDG_CONFIG_HOME, or .config in the home folder when that is unset.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

}  // namespace

QString cpuThresholdText(double percent)
{
    // Rounds to whole percent, so 144.6 reads "145% of one core". A value that is not finite reads
    // as 0, since llround has no meaningful result for it.
    const long long whole = std::isfinite(percent) ? std::llround(percent) : 0;
    return QString::asprintf("%lld", whole) + QStringLiteral("% of one core");
}

QString memoryThresholdText(double gigabytes)
{
    // Gigabytes are decimal here: 1.5 becomes 1,500,000,000 bytes. Negative and non-finite values
    // become 0 first, because converting them to an unsigned integer is undefined.
    const double bytes = std::isfinite(gigabytes) && gigabytes > 0 ? gigabytes * 1e9 : 0.0;
    return formatBytes(static_cast<std::uint64_t>(bytes));
}

QString cooldownText(qint64 minutes)
{
    return QStringLiteral("Wait ") + QString::asprintf("%lld", static_cast<long long>(minutes)) +
           QStringLiteral(" minutes before reminding me");
}

SettingsView::SettingsView(MonitorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setMinimumWidth(500);

    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    content->setBackgroundRole(QPalette::Window);
    content->setAutoFillBackground(true);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 18, 20, 22);
    sections->setSpacing(22);
    // The build methods create the controls that the connections and show calls below dereference,
    // so they have to run first.
    sections->addWidget(buildGeneral());
    sections->addWidget(buildAlerts());
    sections->addWidget(buildProtection());
    sections->addWidget(buildAbout());
    // Takes up spare height, so the sections stay together at the top of a tall window.
    sections->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width, which matters because the horizontal scroll
    // bar is turned off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    AppSettings& settings = model_.settings();
    LoginItemController& login = model_.login();
    connect(&login, &LoginItemController::statusChanged, this, &SettingsView::showLogin);
    connect(&login, &LoginItemController::errorChanged, this, &SettingsView::showLogin);
    connect(&settings, &AppSettings::appearanceChanged, this, &SettingsView::showAppearance);
    connect(&settings, &AppSettings::refreshSecondsChanged, this, &SettingsView::showRefresh);
    // The alert group reads its state through the functions bound in buildAlerts, so it refreshes
    // itself and needs no show method here.
    connect(&settings, &AppSettings::alertsEnabledChanged, alerts_, &AlertSwitchGroup::refresh);
    connect(&model_, &MonitorModel::alertErrorChanged, alerts_, &AlertSwitchGroup::refresh);
    connect(&settings, &AppSettings::cpuThresholdChanged, this, &SettingsView::showCpu);
    connect(&settings, &AppSettings::memoryThresholdGBChanged, this, &SettingsView::showMemory);
    connect(&settings, &AppSettings::cooldownMinutesChanged, this, &SettingsView::showCooldown);
    connect(&settings, &AppSettings::protectedAppsChanged, this, &SettingsView::showProtectedApps);

    auto* wheel = new WheelGuard(this);
    for (QWidget* control : std::initializer_list<QWidget*>{appearance_, cpu_, memory_})
        wheel->guard(control);

    // The signals report only later changes, so the values already stored are shown by hand once.
    showLogin();
    showAppearance();
    showRefresh();
    showCpu();
    showMemory();
    showCooldown();
    showProtectedApps();
}

QWidget* SettingsView::buildGeneral()
{
    auto* section = new FormSection(QStringLiteral("General"));
    FormGroup* group = section->group();

    QWidget* login = makeSwitchRow(group);
    loginSwitch_ = new SwitchButton(QStringLiteral("Launch at login"), login);
    loginSwitch_->setObjectName(QStringLiteral("launchAtLogin"));
    loginStatus_ = new FormNote(QString(), FormNote::Tone::secondary, login);
    loginStatus_->setObjectName(QStringLiteral("loginStatus"));
    loginError_ = new FormNote(QString(), FormNote::Tone::error, login);
    loginError_->setObjectName(QStringLiteral("loginError"));
    openLoginItems_ = makeButton(QStringLiteral("Open Login Items"), login);
    openLoginItems_->setObjectName(QStringLiteral("openLoginItems"));
    // addLayout is not a member of QLayout, hence the cast. It relies on makeSwitchRow giving the
    // row a QVBoxLayout.
    auto* loginLayout = static_cast<QVBoxLayout*>(login->layout());
    loginLayout->addWidget(loginSwitch_);
    loginLayout->addWidget(loginStatus_);
    loginLayout->addWidget(loginError_);
    auto* loginButtonRow = new QHBoxLayout;
    loginButtonRow->setContentsMargins(0, 4, 0, 0);
    loginButtonRow->addWidget(openLoginItems_);
    loginButtonRow->addStretch(1);
    loginLayout->addLayout(loginButtonRow);
    group->addRow(login);
    connect(loginSwitch_, &SwitchButton::toggled, this, [this](bool on) {
        model_.login().setEnabled(on);
        // A refused change leaves the status as it was and signals nothing.
        showLogin();
    });
    // Where the desktop keeps the programs that open at login.
    connect(openLoginItems_, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(autostartFolder())); });

    appearance_ = new QComboBox;
    appearance_->setObjectName(QStringLiteral("appearance"));
    // The enumerator travels as item data, so an entry's place in the box does not have to equal
    // its numeric value.
    for (AppearanceChoice choice : kAppearanceChoices)
        appearance_->addItem(appearanceLabel(choice), static_cast<int>(choice));
    appearance_->setMinimumWidth(130);
    group->addRow(makeLabelledRow(QStringLiteral("Appearance"), appearance_, group));
    // activated is emitted only for a choice made by the user, so setCurrentIndex in
    // showAppearance does not write back to the settings.
    connect(appearance_, &QComboBox::activated, this, [this](int index) {
        model_.settings().setAppearance(static_cast<AppearanceChoice>(appearance_->itemData(index).toInt()));
    });

    QStringList refreshLabels;
    // Labels are added in the order of kRefreshChoices, because the handler below uses the
    // segment's index to look up the seconds there.
    for (qint64 seconds : kRefreshChoices)
        refreshLabels << QString::number(seconds) + QStringLiteral("s");
    refresh_ = new SegmentedControl(refreshLabels);
    refresh_->setObjectName(QStringLiteral("refresh"));
    refresh_->setFixedWidth(kRefreshWidth);
    group->addRow(makeLabelledRow(QStringLiteral("Refresh"), refresh_, group));
    connect(refresh_, &SegmentedControl::activated, this,
            [this](int index) { model_.settings().setRefreshSeconds(kRefreshChoices[static_cast<size_t>(index)]); });

    group->addRow(noteRow(QStringLiteral("The dashboard refreshes on this interval while it is open. With it closed, "
                                         "Tarnhalt samples only while alerts are on, and then no faster than every 2 "
                                         "seconds."),
                          QStringLiteral("refreshNote"), group));
    return section;
}

QWidget* SettingsView::buildAlerts()
{
    auto* section = new FormSection(QStringLiteral("Alerts"));
    FormGroup* group = section->group();

    QWidget* switchRow = makeSwitchRow(group);
    // Holds functions instead of values, so the group sees the model's state at the moment it
    // asks.
    AlertSwitching binding;
    binding.isOn = [this] { return model_.settings().alertsEnabled(); };
    binding.error = [this] { return model_.alertError(); };
    binding.turn = [this](bool on) { model_.setAlertsEnabled(on); };
    binding.openSettings = [this] { model_.openNotificationSettings(); };
    alerts_ = new AlertSwitchGroup(std::move(binding), switchRow);
    switchRow->layout()->addWidget(alerts_);
    group->addRow(switchRow);

    // Lays out a threshold row: title on the left, current value on the right, slider beneath. The
    // slider and value label come in without a parent and belong to the row afterwards.
    const auto sliderBlock = [group](const QString& title, QSlider* slider, QLabel* value) {
        QWidget* row = makeRow(group);
        auto* layout = static_cast<QVBoxLayout*>(row->layout());
        layout->setSpacing(6);
        auto* top = new QHBoxLayout;
        auto* label = new QLabel(title, row);
        label->setBuddy(slider);
        top->addWidget(label);
        top->addStretch(1);
        top->addWidget(value);
        // Joining the row's layout also makes the value label a child of the row.
        layout->addLayout(top);
        slider->setParent(row);
        slider->setAccessibleName(title);
        layout->addWidget(slider);
        return row;
    };

    cpu_ = new QSlider(Qt::Horizontal);
    cpu_->setObjectName(QStringLiteral("cpuSlider"));
    cpu_->setRange(kCpuMin / kCpuStep, kCpuMax / kCpuStep);
    cpu_->setSingleStep(1);
    // In positions, not percent: a page step of 5 moves the threshold by 50 percent of a core.
    cpu_->setPageStep(5);
    cpuValue_ = valueLabel(nullptr);
    cpuValue_->setObjectName(QStringLiteral("cpuValue"));
    group->addRow(sliderBlock(QStringLiteral("CPU"), cpu_, cpuValue_));
    // Tracking is on, so the threshold and its text follow while dragging.
    connect(cpu_, &QSlider::valueChanged, this,
            [this](int position) { model_.settings().setCpuThreshold(static_cast<double>(position * kCpuStep)); });

    memory_ = new QSlider(Qt::Horizontal);
    memory_->setObjectName(QStringLiteral("memorySlider"));
    // Both divisions are exact, 0.5 / 0.5 = 1 and 16 / 0.5 = 32, so the casts lose nothing.
    memory_->setRange(static_cast<int>(kMemoryMin / kMemoryStep), static_cast<int>(kMemoryMax / kMemoryStep));
    memory_->setSingleStep(1);
    // Two positions, which is one gigabyte.
    memory_->setPageStep(2);
    memoryValue_ = valueLabel(nullptr);
    memoryValue_->setObjectName(QStringLiteral("memoryValue"));
    group->addRow(sliderBlock(QStringLiteral("Memory"), memory_, memoryValue_));
    // Position 3 stores 1.5. Multiples of 0.5 are exact in binary, so stored values do not drift.
    connect(memory_, &QSlider::valueChanged, this,
            [this](int position) { model_.settings().setMemoryThresholdGB(position * kMemoryStep); });

    QWidget* waitRow = makeRow(group);
    auto* waitLayout = new QHBoxLayout;
    cooldownLabel_ = new QLabel(waitRow);
    cooldownLabel_->setObjectName(QStringLiteral("cooldownLabel"));
    cooldown_ = new Stepper(kCooldownMin, kCooldownMax, kCooldownStep, waitRow);
    cooldown_->setObjectName(QStringLiteral("cooldownStepper"));
    cooldownLabel_->setBuddy(cooldown_);
    waitLayout->addWidget(cooldownLabel_);
    waitLayout->addStretch(1);
    waitLayout->addWidget(cooldown_);
    static_cast<QVBoxLayout*>(waitRow->layout())->addLayout(waitLayout);
    group->addRow(waitRow);
    connect(cooldown_, &Stepper::valueEdited, this,
            [this](int minutes) { model_.settings().setCooldownMinutes(minutes); });

    group->addRow(noteRow(QStringLiteral("An application has to stay over the threshold for three samples. Tarnhalt "
                                         "will not remind you again until the wait has passed, and it never pauses an "
                                         "application for you."),
                          QStringLiteral("alertsNote"), group));
    return section;
}

QWidget* SettingsView::buildProtection()
{
    auto* section = new FormSection(QStringLiteral("Protection"));
    // Kept as a member because showProtectedApps adds rows to this group long after it is built.
    protection_ = section->group();
    protection_->addRow(noteRow(QStringLiteral("Always protected: Tarnhalt, the desktop shell, the display server, the "
                                               "session's services and other essential system processes. Root-owned "
                                               "processes are left alone."),
                                QStringLiteral("protectionNote"), protection_));
    // Built once and then only shown or hidden, depending on whether the list has entries.
    protectedEmpty_ = noteRow(QStringLiteral("No extra applications are protected. Use an application's menu in the "
                                             "dashboard to add one."),
                              QStringLiteral("protectedEmpty"), protection_);
    protection_->addRow(protectedEmpty_);
    return section;
}

QWidget* SettingsView::buildAbout()
{
    auto* section = new FormSection(QStringLiteral("About"));
    FormGroup* group = section->group();

    QWidget* tagline = makeRow(group);
    auto* taglineText = new QLabel(QStringLiteral("Take control of your computer's memory."), tagline);
    taglineText->setObjectName(QStringLiteral("tagline"));
    taglineText->setWordWrap(true);
    tagline->layout()->addWidget(taglineText);
    group->addRow(tagline);

    QLabel* version = valueLabel(nullptr);
    version->setText(QStringLiteral("1.0"));
    version->setObjectName(QStringLiteral("version"));
    group->addRow(makeLabelledRow(QStringLiteral("Version"), version, group));

    // The build has to define this macro as a string literal, because QStringLiteral accepts
    // nothing else.
    const QUrl homePage(QStringLiteral(TARNHALT_HOMEPAGE_URL));
    auto* link = new LinkButton(linkText(homePage));
    link->setObjectName(QStringLiteral("homePage"));
    link->setToolTip(homePage.toString());
    group->addRow(makeLabelledRow(QStringLiteral("Home page"), link, group));
    // The address is captured by value, since the local variable is gone by the time of a click.
    connect(link, &LinkButton::clicked, this, [homePage] { QDesktopServices::openUrl(homePage); });

    group->addRow(noteRow(QStringLiteral("Freezing pauses an app. It does not release its memory. Downloads, messages "
                                         "and background tasks stop until you resume. Quitting Tarnhalt resumes "
                                         "everything it paused."),
                          QStringLiteral("freezingNote"), group));

    QWidget* quitRow = makeRow(group);
    auto* quitLayout = new QHBoxLayout;
    QPushButton* quit = makeButton(QStringLiteral("Quit Tarnhalt"), quitRow);
    quit->setObjectName(QStringLiteral("quit"));
    quitLayout->addWidget(quit);
    quitLayout->addStretch(1);
    static_cast<QVBoxLayout*>(quitRow->layout())->addLayout(quitLayout);
    group->addRow(quitRow);
    connect(quit, &QPushButton::clicked, this, [this] {
        // Runs before quit, while the event loop is still alive; quit itself only tells the loop
        // to end.
        model_.shutdown();
        QCoreApplication::quit();
    });
    return section;
}

void SettingsView::showLogin()
{
    const LoginItemController& login = model_.login();
    {
        // setChecked emits toggled when the state changes, and the handler in buildGeneral would
        // pass that on to setEnabled as if the user had clicked. The inner scope ends the block as
        // soon as the switch is set.
        const QSignalBlocker blocker(loginSwitch_);
        loginSwitch_->setChecked(login.isEnabled());
    }
    loginStatus_->setText(LoginItemController::statusSentence(login.status()));
    loginError_->setText(login.errorText());
    loginError_->setVisible(login.error().has_value());
    // Offered in this one state only, where the entry still waits for the user's approval.
    openLoginItems_->setVisible(login.status() == LoginItemService::Status::requiresApproval);
}

void SettingsView::showAppearance()
{
    const QSignalBlocker blocker(appearance_);
    // findData gives -1 for a value that is not in the box, which leaves it with nothing selected.
    appearance_->setCurrentIndex(appearance_->findData(static_cast<int>(model_.settings().appearance())));
}

void SettingsView::showRefresh()
{
    const auto it = std::find(kRefreshChoices.begin(), kRefreshChoices.end(), model_.settings().refreshSeconds());
    // An interval that matches none of the choices is passed as -1 instead of being rounded to a
    // neighbour.
    refresh_->setCurrentIndex(it == kRefreshChoices.end() ? -1 : static_cast<int>(it - kRefreshChoices.begin()));
}

void SettingsView::showCpu()
{
    const double value = model_.settings().cpuThreshold();
    {
        // Showing a value between two steps must not write the step back.
        const QSignalBlocker blocker(cpu_);
        cpu_->setValue(sliderPosition(value, kCpuStep, kCpuMin, kCpuMax));
    }
    // The text uses the stored value, not the slider's. A threshold of 145 puts the slider at
    // position 15, which stands for 150, while the text still reads 145.
    cpuValue_->setText(cpuThresholdText(value));
}

void SettingsView::showMemory()
{
    const double value = model_.settings().memoryThresholdGB();
    {
        const QSignalBlocker blocker(memory_);
        // A threshold above 16 leaves the slider at its end, position 32, while the text below
        // gives the real figure.
        memory_->setValue(sliderPosition(value, kMemoryStep, kMemoryMin, kMemoryMax));
    }
    memoryValue_->setText(memoryThresholdText(value));
}

void SettingsView::showCooldown()
{
    const qint64 minutes = model_.settings().cooldownMinutes();
    // Clamped before the cast, so a very large 64-bit value cannot overflow int. The label takes
    // the unclamped number: for 200 minutes the stepper gets 120 and the label says 200.
    cooldown_->setValue(static_cast<int>(std::clamp<qint64>(minutes, kCooldownMin, kCooldownMax)));
    cooldownLabel_->setText(cooldownText(minutes));
    // Set again on each change, because the label's sentence contains the number.
    cooldown_->setAccessibleName(cooldownLabel_->text());
}

// Rebuilds the list's rows from scratch at each change: the old ones are retired, then one row per
// protected application is added.
void SettingsView::showProtectedApps()
{
    for (QWidget* row : std::as_const(protectedRows_)) {
        // The row may hold the Remove button being clicked right now.
        row->hide();
        row->deleteLater();
    }
    // Cleared at once, so the next call does not touch rows that are already waiting for deletion.
    protectedRows_.clear();

    const QList<ProtectedApp>& apps = model_.settings().protectedApps();
    protectedEmpty_->setVisible(apps.isEmpty());
    // Starting at the present row count puts the new rows below the fixed notes, and the increment
    // keeps them in the order of the list.
    int index = protection_->rowCount();
    for (const ProtectedApp& app : apps) {
        QPushButton* remove = makeButton(QStringLiteral("Remove"));
        // Without the name, a screen reader would announce the same "Remove" for each row.
        remove->setAccessibleName(QStringLiteral("Remove ") + app.name);
        QWidget* row = makeLabelledRow(app.name, remove, protection_);
        row->setObjectName(QStringLiteral("protectedRow"));
        // The handler outlives this loop, so it captures its own copy of the identifier instead of
        // a reference to app.
        const QString bundleID = app.bundleID;
        connect(remove, &QPushButton::clicked, this, [this, bundleID] { model_.unprotect(bundleID); });
        protection_->insertRow(index++, row);
        protectedRows_.append(row);
    }
    protection_->update();
}

}  // namespace tarnhalt
