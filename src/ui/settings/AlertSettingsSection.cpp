/*
 * Builds the alert controls and keeps them in step with the stored settings. A control writes its
 * new value to the settings or the model, and their change signals call the show functions or the
 * switch group's refresh(), which read the stored value again. The constructor has to add the rows
 * first, since the connections and the first show calls use the widgets created there. Sliders
 * count in steps, not in units, so values are converted in both directions.
 */
#include "ui/settings/AlertSettingsSection.h"

#include "base/TextFormatting.h"
#include "core/MonitorModel.h"
#include "ui/settings/AlertSwitchGroup.h"
#include "ui/settings/SettingsRows.h"
#include "ui/widgets/Stepper.h"
#include "ui/widgets/WheelGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tarnhalt {
namespace {

// The sliders move in whole steps: the CPU threshold in tens of percent,
// the memory threshold in half gigabytes.
constexpr int kCpuStep = 10;
// Both limits have to be multiples of kCpuStep, because the slider's range comes from integer
// division: 20 / 10 = 2 up to 400 / 10 = 40.
constexpr int kCpuMin = 20;
constexpr int kCpuMax = 400;
constexpr double kMemoryStep = 0.5;
constexpr double kMemoryMin = 0.5;
constexpr double kMemoryMax = 16.0;
constexpr int kCooldownMin = 5;
constexpr int kCooldownMax = 120;
constexpr int kCooldownStep = 5;

// Turns a stored value into the nearest slider position within the limits. For the CPU, 87 becomes
// 8.7 and then 9, and 1000 is held at 400, position 40.
int sliderPosition(double value, double step, double low, double high)
{
    // std::clamp() passes NaN through, and rounding it to an integer has no defined result.
    // Infinity is also sent to the low end here, not to the high one.
    if (!std::isfinite(value))
        value = low;
    return static_cast<int>(std::lround(std::clamp(value, low, high) / step));
}

// A titled slider with its value text on the title's line.
QWidget* sliderBlock(const QString& title, QSlider* slider, QLabel* value, QWidget* parent)
{
    QWidget* row = makeRow(parent);
    auto* layout = static_cast<QVBoxLayout*>(row->layout());
    layout->setSpacing(6);
    auto* top = new QHBoxLayout;
    QLabel* label = makePlainLabel(title, row);
    label->setBuddy(slider);
    top->addWidget(label);
    top->addStretch(1);
    top->addWidget(value);
    layout->addLayout(top);
    // The slider arrives without a parent; from here the row owns it.
    slider->setParent(row);
    slider->setAccessibleName(title);
    layout->addWidget(slider);
    return row;
}

}  // namespace

// Rounds to whole percent, so 87.4 reads "87% of one core"; a value that is not finite reads as 0.
QString cpuThresholdText(double percent)
{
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

AlertSettingsSection::AlertSettingsSection(MonitorModel& model, QWidget* parent)
    : FormSection(QStringLiteral("Alerts"), parent), model_(model)
{
    addSwitchRow();
    addSliderRows();
    addWaitRow();
    group()->addRow(makeNoteRow(QStringLiteral("An application has to stay over the threshold for three samples. "
                                               "Tarnhalt will not remind you again until the wait has passed, and it "
                                               "never pauses an application for you."),
                                QStringLiteral("alertsNote"), group()));

    AppSettings& settings = model_.settings();
    connect(&settings, &AppSettings::alertsEnabledChanged, alerts_, &AlertSwitchGroup::refresh);
    connect(&model_, &MonitorModel::alertErrorChanged, alerts_, &AlertSwitchGroup::refresh);
    connect(&settings, &AppSettings::cpuThresholdChanged, this, &AlertSettingsSection::showCpu);
    connect(&settings, &AppSettings::memoryThresholdGBChanged, this, &AlertSettingsSection::showMemory);
    connect(&settings, &AppSettings::cooldownMinutesChanged, this, &AlertSettingsSection::showCooldown);

    auto* wheel = new WheelGuard(this);
    wheel->guard(cpu_);
    wheel->guard(memory_);

    showCpu();
    showMemory();
    showCooldown();
}

void AlertSettingsSection::addSwitchRow()
{
    QWidget* switchRow = makeSwitchRow(group());
    // The switch group reaches the model through these four callbacks. They capture the section,
    // so the group must not call them after the section is gone.
    AlertSwitching binding;
    binding.isOn = [this] { return model_.settings().alertsEnabled(); };
    binding.error = [this] { return model_.alertError(); };
    binding.turn = [this](bool on) { model_.setAlertsEnabled(on); };
    binding.openSettings = [this] { model_.openNotificationSettings(); };
    alerts_ = new AlertSwitchGroup(std::move(binding), switchRow);
    switchRow->layout()->addWidget(alerts_);
    group()->addRow(switchRow);
}

void AlertSettingsSection::addSliderRows()
{
    cpu_ = new QSlider(Qt::Horizontal);
    cpu_->setObjectName(QStringLiteral("cpuSlider"));
    // Positions run from 2 to 40, and position 9 stands for 90 percent. A page step of 5 thus
    // moves the threshold by 50 points.
    cpu_->setRange(kCpuMin / kCpuStep, kCpuMax / kCpuStep);
    cpu_->setSingleStep(1);
    cpu_->setPageStep(5);
    cpuValue_ = makeValueLabel();
    cpuValue_->setObjectName(QStringLiteral("cpuValue"));
    group()->addRow(sliderBlock(QStringLiteral("CPU"), cpu_, cpuValue_, group()));
    // Tracking is on, so the threshold and its text follow while dragging.
    connect(cpu_, &QSlider::valueChanged, this,
            [this](int position) { model_.settings().setCpuThreshold(static_cast<double>(position * kCpuStep)); });

    memory_ = new QSlider(Qt::Horizontal);
    memory_->setObjectName(QStringLiteral("memorySlider"));
    // Positions run from 1 to 32 in half gigabytes, so a page step of 2 is one gigabyte.
    memory_->setRange(static_cast<int>(kMemoryMin / kMemoryStep), static_cast<int>(kMemoryMax / kMemoryStep));
    memory_->setSingleStep(1);
    memory_->setPageStep(2);
    memoryValue_ = makeValueLabel();
    memoryValue_->setObjectName(QStringLiteral("memoryValue"));
    group()->addRow(sliderBlock(QStringLiteral("Memory"), memory_, memoryValue_, group()));
    connect(memory_, &QSlider::valueChanged, this,
            [this](int position) { model_.settings().setMemoryThresholdGB(position * kMemoryStep); });
}

void AlertSettingsSection::addWaitRow()
{
    QWidget* waitRow = makeRow(group());
    auto* waitLayout = new QHBoxLayout;
    cooldownLabel_ = makePlainLabel({}, waitRow);
    cooldownLabel_->setObjectName(QStringLiteral("cooldownLabel"));
    cooldown_ = new Stepper(kCooldownMin, kCooldownMax, kCooldownStep, waitRow);
    cooldown_->setObjectName(QStringLiteral("cooldownStepper"));
    cooldownLabel_->setBuddy(cooldown_);
    waitLayout->addWidget(cooldownLabel_);
    waitLayout->addStretch(1);
    waitLayout->addWidget(cooldown_);
    static_cast<QVBoxLayout*>(waitRow->layout())->addLayout(waitLayout);
    group()->addRow(waitRow);
    connect(cooldown_, &Stepper::valueEdited, this,
            [this](int minutes) { model_.settings().setCooldownMinutes(minutes); });
}

void AlertSettingsSection::showCpu()
{
    const double value = model_.settings().cpuThreshold();
    {
        // Showing a value between two steps must not write the step back.
        const QSignalBlocker blocker(cpu_);
        // A stored 87 puts the slider on 9. Without the blocker, valueChanged would then store 90,
        // while the text below still has to say 87.
        cpu_->setValue(sliderPosition(value, kCpuStep, kCpuMin, kCpuMax));
    }
    cpuValue_->setText(cpuThresholdText(value));
}

void AlertSettingsSection::showMemory()
{
    const double value = model_.settings().memoryThresholdGB();
    {
        // Same guard as for the CPU: a stored 1.3 is shown at position 3, and an unblocked signal
        // would store 1.5.
        const QSignalBlocker blocker(memory_);
        memory_->setValue(sliderPosition(value, kMemoryStep, kMemoryMin, kMemoryMax));
    }
    memoryValue_->setText(memoryThresholdText(value));
}

void AlertSettingsSection::showCooldown()
{
    const qint64 minutes = model_.settings().cooldownMinutes();
    // Clamped while still 64 bits wide, so the cast to int cannot cut a large value. The label
    // keeps the stored figure: with 200 minutes the stepper stands at 120 and the text says 200.
    cooldown_->setValue(static_cast<int>(std::clamp<qint64>(minutes, kCooldownMin, kCooldownMax)));
    cooldownLabel_->setText(cooldownText(minutes));
    // Has to follow the setText() above, since it reads the sentence back from the label.
    cooldown_->setAccessibleName(cooldownLabel_->text());
}

}  // namespace tarnhalt
