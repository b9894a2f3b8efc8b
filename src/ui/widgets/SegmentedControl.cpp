/*
 * Builds a one-of-many choice from checkable buttons in an exclusive QButtonGroup, which holds the
 * choice; the control keeps no index of its own. A click passes through the group and leaves as
 * activated, while setCurrentIndex changes the checked button without that signal. Painting is
 * split: the parent draws the track and hairlines first, then each segment draws its pill and
 * label on top.
 */
#include "ui/widgets/SegmentedControl.h"

#include "ui/style/FormColors.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace tarnhalt {
namespace {

constexpr int kHeight = 26;
constexpr int kInset = 2;  // between the track's edge and a chosen segment
constexpr double kRadius = 6.0;

}  // namespace

Segment::Segment(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Segment::sizeHint() const
{
    // Ten spare pixels on each side of the label; the height matches the one the control fixes for
    // itself.
    return {fontMetrics().horizontalAdvance(text()) + 20, kHeight};
}

void Segment::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Segment::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Segment::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF pill = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    // Taking the inset off the radius keeps the pill's corners concentric with the track's: 6 - 2
    // = 4.
    const double radius = kRadius - kInset;
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);

    p.setPen(Qt::NoPen);
    if (isChecked()) {
        p.setBrush(isDown() ? highlight.darker(110) : highlight);
        p.drawRoundedRect(pill, radius, radius);
    } else if (isDown() || hovered_) {
        p.setBrush(blend(controlTrack(pal), pal.color(QPalette::WindowText), isDown() ? 0.14 : 0.07));
        p.drawRoundedRect(pill, radius, radius);
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        // On a chosen segment the pill already has the highlight colour, so the ring switches to
        // the highlighted text colour to stand out.
        QColor ring = isChecked() ? pal.color(QPalette::Active, QPalette::HighlightedText) : highlight;
        ring.setAlphaF(isChecked() ? 0.8f : 0.7f);
        p.setPen(QPen(ring, 1.5));
        p.drawRoundedRect(pill.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
    }

    QFont f = font();
    if (isChecked())
        f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(isChecked() ? pal.color(QPalette::Active, QPalette::HighlightedText) : pal.color(QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    group_->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* s = new Segment(labels[i], this);
        // The id is the position in labels, which lets checkedId() serve as the index and
        // button(index) find the segment.
        group_->addButton(s, i);
        layout->addWidget(s, 1);
    }
    // idClicked comes from clicks and not from setChecked, so choices made in code are not
    // reported.
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::activated);
    // The hairlines depend on which segment is chosen, so the parent has to repaint too.
    connect(group_, &QButtonGroup::idToggled, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

int SegmentedControl::count() const
{
    return static_cast<int>(group_->buttons().size());
}

Segment* SegmentedControl::segment(int index) const
{
    // Null for an index that is not in the group.
    return static_cast<Segment*>(group_->button(index));
}

int SegmentedControl::currentIndex() const
{
    return group_->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (index == currentIndex())
        return;
    if (index < 0 || index >= count()) {
        // An exclusive group never lets its last checked button go.
        group_->setExclusive(false);
        if (QAbstractButton* b = group_->checkedButton())
            b->setChecked(false);
        // Exclusivity must return before the next choice, or two segments could stay checked.
        group_->setExclusive(true);
    } else {
        segment(index)->setChecked(true);
    }
    update();
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor track = controlTrack(pal);
    p.setPen(Qt::NoPen);
    p.setBrush(blend(groupFill(pal), track, 0.55));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);

    // Hairlines between two segments that are both unchosen.
    const int chosen = currentIndex();
    p.setPen(QPen(blend(track, pal.color(QPalette::WindowText), 0.12), 1.0));
    // With four segments and 1 chosen, i = 1 and 2 are skipped and only the line before segment 3
    // is drawn; with -1 every line is drawn.
    for (int i = 1; i < count(); ++i) {
        if (i == chosen || i - 1 == chosen)
            continue;
        const double x = segment(i)->geometry().left() + 0.5;
        p.drawLine(QPointF(x, 7), QPointF(x, height() - 7));
    }
}

}  // namespace tarnhalt
