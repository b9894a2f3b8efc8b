/*
 * Builds the boxed rows of the settings form. A FormSection stacks a header label over a
 * FormGroup, whose layout holds the rows and whose paintEvent() draws the box and the hairlines
 * around them. The free functions make rows with shared margins, so that texts, controls and
 * hairlines line up from one section to the next.
 */
#include "ui/settings/FormGroup.h"

#include "ui/style/FormColors.h"
#include "ui/style/TextStyle.h"
#include "ui/widgets/SwitchButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnhalt {
namespace {

constexpr double kRadius = 9.0;
constexpr int kRowSideMargin = 14;
constexpr int kRowVerticalMargin = 10;

}  // namespace

FormGroup::FormGroup(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this))
{
    // One pixel on each side keeps the rows off the border drawn by paintEvent().
    rows_->setContentsMargins(1, 1, 1, 1);
    rows_->setSpacing(0);
}

void FormGroup::addRow(QWidget* row)
{
    rows_->addWidget(row);
}

void FormGroup::insertRow(int index, QWidget* row)
{
    rows_->insertWidget(index, row);
}

// Counts hidden rows too, and rows waiting for deleteLater(), since both are still in the layout.
int FormGroup::rowCount() const
{
    return rows_->count();
}

void FormGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    p.setPen(QPen(groupBorder(pal), 1.0));
    p.setBrush(groupFill(pal));
    // The pen is centred on its path, so the half-pixel inset puts the border on whole pixels: in
    // a box 200 wide it runs from 0.5 to 199.5 and covers the outermost columns.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    // A hairline above every shown row but the first, indented like the text.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(rowSeparator(pal), 1.0));
    bool first = true;
    for (int i = 0; i < rows_->count(); ++i) {
        QWidget* row = rows_->itemAt(i)->widget();
        // isHidden() asks about the row itself; isVisible() would also be false while a parent is
        // hidden.
        if (!row || row->isHidden())
            continue;
        // With the second of three rows hidden, the one line drawn is at the top of the third.
        if (!first)
            p.drawLine(kRowSideMargin, row->y(), width() - 1, row->y());
        first = false;
    }
}

FormSection::FormSection(const QString& title, QWidget* parent)
    : QWidget(parent), header_(makePlainLabel(title, this)), group_(new FormGroup(this))
{
    header_->setFont(textFont(TextStyle::headline, font()));
    header_->setContentsMargins(kRowSideMargin - 4, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(header_);
    layout->addWidget(group_);
}

QLabel* makePlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QWidget* makeRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(kRowSideMargin, kRowVerticalMargin, kRowSideMargin, kRowVerticalMargin);
    layout->setSpacing(4);
    return row;
}

// The top and right margins give up kFocusRoom; the left and bottom ones stay as in makeRow().
QWidget* makeSwitchRow(QWidget* parent)
{
    QWidget* row = makeRow(parent);
    row->layout()->setContentsMargins(kRowSideMargin, kRowVerticalMargin - SwitchButton::kFocusRoom,
                                      kRowSideMargin - SwitchButton::kFocusRoom, kRowVerticalMargin);
    return row;
}

QPushButton* makeButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    const QSize hint = button->sizeHint();
    // A hint of 80 by 20 gives a minimum of 94 by 26, one of 80 by 24 gives 94 by 28.
    button->setMinimumSize(hint.width() + 14, std::max(hint.height() + 4, 26));
    return button;
}

QWidget* makeLabelledRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowSideMargin, kRowVerticalMargin - 2, kRowSideMargin, kRowVerticalMargin - 2);
    layout->setSpacing(12);
    // A label with a buddy reads '&' as the mark of a shortcut key even in
    // plain text; "&&" is how it shows one '&'.
    QLabel* text = makePlainLabel(QString(label).replace(u'&', QStringLiteral("&&")), row);
    text->setBuddy(control);
    layout->addWidget(text);
    layout->addStretch(1);
    // The control may come without a parent; from here on the row owns it.
    control->setParent(row);
    layout->addWidget(control);
    // A name the caller has set is kept. Otherwise the control takes the label as written, without
    // the doubled '&'.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    return row;
}

}  // namespace tarnhalt
