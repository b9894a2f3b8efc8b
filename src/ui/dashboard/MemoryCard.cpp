/*
 * Shows the system's memory use as a card with pressure, percentage, figures and a bar that
 * assistive technologies can read. The model's memory and sampling signals both lead to refresh(),
 * which picks one of three states and shows either a status sentence or the figures. The bar
 * leaves out repaints and announcements that would change nothing, and the headline counts from
 * the old figure to the new one. For that count, refresh() has to call showUsed() before it stores
 * the new figure, because showUsed() compares against the old one.
 */
#include "ui/dashboard/MemoryCard.h"

#include "base/TextFormatting.h"
#include "core/MonitorModel.h"
#include "ui/style/Colors.h"
#include "ui/widgets/ToneLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarnhalt {
namespace {

constexpr int kDotSize = 7;
constexpr int kBarHeight = 8;
constexpr int kRadius = 16;

// The count, the accessible name and the test for an unchanged reading all use this one wording,
// so their texts can be compared directly.
QString headline(std::uint64_t used)
{
    return formatBytes(used) + QStringLiteral(" RAM used");
}

// The bar reads as a progress bar: "Memory in use" and its percentage.
class MemoryBarAccessible : public QAccessibleWidget {
public:
    explicit MemoryBarAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ProgressBar) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Memory in use");
        // The cast relies on barAccessible() creating this interface for a MemoryBar only.
        if (t == QAccessible::Value)
            return formatPercent(static_cast<MemoryBar*>(widget())->share() * 100.0);
        return QAccessibleWidget::text(t);
    }
};

// Qt offers objects of other classes here too, and null leaves them to the other factories. The
// name is compared as text, so renaming the class or its namespace without changing it here would
// quietly cost the bar its progress bar role.
QAccessibleInterface* barAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("tarnhalt::MemoryBar") && object && object->isWidgetType())
        return new MemoryBarAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(kDotSize, kDotSize); }
    // Setting this does not repaint; whoever changes it calls update() as well.
    MemoryPressure pressure = MemoryPressure::normal;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pressureColor(pressure));
        p.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

QString pressureLabel(MemoryPressure pressure)
{
    switch (pressure) {
    case MemoryPressure::normal: return QStringLiteral("Normal");
    case MemoryPressure::warning: return QStringLiteral("Warning");
    case MemoryPressure::urgent: return QStringLiteral("Urgent");
    case MemoryPressure::critical: return QStringLiteral("Critical");
    }
    // Reached only by a value outside the four cases, which gets an empty label.
    return {};
}

double usedShare(const SystemMemorySnapshot& memory)
{
    // A total of zero would divide by zero. The cap below keeps the bar inside its track when used
    // exceeds total.
    if (memory.total == 0)
        return 0.0;
    return std::min(1.0, static_cast<double>(memory.used) / static_cast<double>(memory.total));
}

MemoryBar::MemoryBar(QWidget* parent) : QWidget(parent)
{
    // The static initialiser runs once per process, with the first bar, however many cards are
    // created.
    static const bool installed = [] {
        QAccessible::installFactory(barAccessible);
        return true;
    }();
    (void)installed;
    setFixedHeight(kBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Raises a negative share to zero but sets no upper limit; usedShare() has already capped what the
// card passes in.
void MemoryBar::setShare(double share, MemoryPressure pressure)
{
    share = std::max(0.0, share);
    if (share == share_ && pressure == pressure_)
        return;
    // A share that fills the same device pixels and reads the same needs no
    // repaint and no word to assistive technologies.
    const double pixels = width() * devicePixelRatioF();
    // On a bar 364 device pixels wide, 0.500 and 0.501 both round to 182 and need no repaint. A
    // new pressure changes the colour, so it counts as a different fill even at the same width.
    const bool sameFill = pressure == pressure_ && std::lround(share * pixels) == std::lround(share_ * pixels);
    const bool sameText = formatPercent(share * 100.0) == formatPercent(share_ * 100.0);
    // Stored even if nothing is redrawn, and only after both comparisons have read the old values.
    // Small steps cannot add up unseen, since a repaint follows as soon as the rounded width
    // moves.
    share_ = share;
    pressure_ = pressure;
    if (!sameFill)
        update();
    if (sameText)
        return;
    // Sent after the new share is stored, so a client that asks for the value in response reads
    // the new one.
    QAccessibleValueChangeEvent event(this, formatPercent(share_ * 100.0));
    QAccessible::updateAccessibility(&event);
}

void MemoryBar::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    const double radius = track.height() / 2.0;
    p.setBrush(withOpacity(systemColor(SystemColor::primaryText, scheme), 0.08));
    p.drawRoundedRect(track, radius, radius);
    const double width = track.width() * share_;
    if (width > 0) {
        p.setBrush(pressureColor(pressure_, scheme));
        // A fill narrower than its round ends gets a smaller horizontal radius: at a width of 4 in
        // a bar 8 high it is 2 instead of 4.
        p.drawRoundedRect(QRectF(track.left(), track.top(), width, track.height()), std::min(radius, width / 2.0),
                          radius);
    }
}

MemoryCard::MemoryCard(MonitorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("memoryCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    status_ = new ToneLabel(textFont(TextStyle::callout), SystemColor::secondaryText, this);
    status_->setObjectName(QStringLiteral("memoryStatus"));
    status_->setWordWrap(true);
    column->addWidget(status_);

    // One container for all the figures, so refresh() can swap them for the status sentence with a
    // single call.
    figures_ = new QWidget(this);
    auto* figures = new QVBoxLayout(figures_);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(8);
    column->addWidget(figures_);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    dot_ = new Dot(figures_);
    pressure_ = new ToneLabel(textFont(TextStyle::caption, QFont::DemiBold), SystemColor::primaryText, figures_);
    pressure_->setObjectName(QStringLiteral("memoryPressure"));
    percent_ = new ToneLabel(textFont(TextStyle::caption), SystemColor::secondaryText, figures_);
    percent_->setObjectName(QStringLiteral("memoryPercent"));
    top->addWidget(dot_, 0, Qt::AlignVCenter);
    top->addWidget(pressure_);
    top->addStretch(1);
    top->addWidget(percent_);
    figures->addLayout(top);

    headline_ = new ToneLabel(fixedFont(26, QFont::DemiBold), SystemColor::primaryText, figures_);
    headline_->setObjectName(QStringLiteral("memoryHeadline"));
    figures->addWidget(headline_);

    detail_ = new ToneLabel(textFont(TextStyle::callout), SystemColor::secondaryText, figures_);
    detail_->setObjectName(QStringLiteral("memoryDetail"));
    figures->addWidget(detail_);

    bar_ = new MemoryBar(figures_);
    bar_->setObjectName(QStringLiteral("memoryBar"));
    figures->addSpacing(2);
    figures->addWidget(bar_);

    // A short count from the old figure to the new one, easing out like a
    // well-damped spring.
    count_ = new QVariantAnimation(this);
    count_->setDuration(350);
    count_->setEasingCurve(QEasingCurve::OutCubic);
    connect(count_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The floor at zero comes before the conversion, as a negative value has no meaning in the
        // unsigned type. Only the visible text changes during a count; the accessible name already
        // holds the final figure.
        headline_->setText(headline(static_cast<std::uint64_t>(std::llround(std::max(0.0, v.toDouble())))));
    });

    connect(&model_, &MonitorModel::memoryChanged, this, &MemoryCard::refresh);
    connect(&model_, &MonitorModel::hasSampledChanged, this, &MemoryCard::refresh);
    refresh();
}

// A snapshot decides first. Without one, hasSampled() tells a failed measurement from one that has
// not happened yet.
MemoryCard::State MemoryCard::state() const
{
    if (model_.memory())
        return State::figures;
    return model_.hasSampled() ? State::unavailable : State::measuring;
}

// Gives the figure the headline is heading for, even in the middle of a count, and an empty string
// while no figures are shown.
QString MemoryCard::headlineText() const
{
    return shownUsed_ ? headline(*shownUsed_) : QString();
}

void MemoryCard::refresh()
{
    const State s = state();
    status_->setVisible(s != State::figures);
    figures_->setVisible(s == State::figures);
    if (s != State::figures) {
        status_->setText(s == State::measuring ? QStringLiteral("Measuring memory…")
                                               : QStringLiteral("Memory figures are unavailable right now."));
        // A count left running would go on writing to the hidden headline. With the stored figure
        // gone, the next one appears at once instead of being counted to from an outdated value.
        count_->stop();
        shownUsed_.reset();
        return;
    }
    const SystemMemorySnapshot& m = *model_.memory();
    const double share = usedShare(m);
    // The constructor stores a Dot here, so the cast holds. The dot is repainted only when the
    // pressure differs.
    if (auto* dot = static_cast<Dot*>(dot_); dot->pressure != m.pressure) {
        dot->pressure = m.pressure;
        dot->update();
    }
    pressure_->setText(pressureLabel(m.pressure));
    percent_->setText(formatPercent(share * 100.0));
    // The figures are unsigned, so subtracting a larger used from total would wrap to a huge
    // number; such a sample shows nothing available.
    const std::uint64_t available = m.used > m.total ? 0 : m.total - m.used;
    detail_->setText(formatBytes(available) + QStringLiteral(" available · ") + formatBytes(m.total) +
                     QStringLiteral(" on this computer"));
    bar_->setShare(share, m.pressure);
    showUsed(static_cast<double>(m.used));
    shownUsed_ = m.used;
    headline_->setAccessibleName(headline(m.used));
}

// Expects shownUsed_ to hold the previous figure still. An identical figure leaves a running count
// to finish. The comparison by text applies only when no count is running, because during one the
// visible text may differ from the stored figure.
void MemoryCard::showUsed(double used)
{
    if (shownUsed_ && static_cast<double>(*shownUsed_) == used)
        return;
    // A new figure that reads as the one shown is not counted to: the count
    // would redraw the same text for its whole length.
    if (shownUsed_ && count_->state() != QAbstractAnimation::Running &&
        headline(*shownUsed_) == headline(static_cast<std::uint64_t>(used)))
        return;
    // The first figure, or one that arrives while the card is hidden, is set directly. The count
    // is stopped first, or its next step would overwrite the text.
    if (!shownUsed_ || !isVisible()) {
        count_->stop();
        headline_->setText(headline(static_cast<std::uint64_t>(used)));
        return;
    }
    // From wherever the count is now, so a new sample mid-count stays smooth.
    const double from = count_->state() == QAbstractAnimation::Running ? count_->currentValue().toDouble()
                                                                       : static_cast<double>(*shownUsed_);
    // The starting value has to be read before this call, since a stopped count would no longer be
    // seen as running. If a count from 4 GB to 6 GB has reached 5 GB when 7 GB arrives, the new
    // one runs from 5 to 7.
    count_->stop();
    count_->setStartValue(from);
    count_->setEndValue(used);
    count_->start();
}

void MemoryCard::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = currentColorScheme();
    const QColor primary = systemColor(SystemColor::primaryText, scheme);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels and inside the widget; the
    // corner radius shrinks by the same half, to 15.5.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(primary, 0.06), 1.0));
    p.setBrush(withOpacity(primary, 0.04));
    p.drawRoundedRect(card, kRadius - 0.5, kRadius - 0.5);
}

}  // namespace tarnhalt
