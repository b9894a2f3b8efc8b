/*
 * Builds the dashboard's top row and draws the program's badge. The badge widget and its static
 * image share one painting function, so they look alike at any size. The header creates its
 * widgets once, in the constructor; afterwards refresh() updates the frozen count whenever the
 * model reports changed records. In the menu, quitting goes straight to the model, while the
 * settings entry leaves as a signal for the owner to act on.
 */
#include "ui/dashboard/DashboardHeader.h"

#include "core/MonitorModel.h"
#include "ui/widgets/SymbolButton.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace tarnhalt {
namespace {

// Every measure scales with the box's width: a side of 32 gives a corner radius of 8 and a glyph
// of 32 * 15 / 32 * 1.15 = 17.25, centred in the box.
void paintBadge(QPainter& p, const QRectF& box)
{
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, accentSoft());
    gradient.setColorAt(1, accentStrong());
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    const double radius = box.width() / 4.0;
    p.drawRoundedRect(box, radius, radius);
    const double glyph = box.width() * 15.0 / 32.0 * 1.15;
    const QRectF symbol(box.center().x() - glyph / 2.0, box.center().y() - glyph / 2.0, glyph, glyph);
    paintSymbol(p, Symbol::snowflake, symbol, Qt::white, 1.3);
}

}  // namespace

Badge::Badge(int side, QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
}

QPixmap Badge::pixmap(int side, double devicePixelRatio)
{
    // Allocated in device pixels but painted in logical ones: a side of 48 at ratio 2 holds 96 x
    // 96 pixels. The ratio has to be set before the painter opens, or the badge would fill only a
    // quarter of the image.
    QPixmap image(QSize(side, side) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined, and the rounded corners are never painted over.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintBadge(p, QRectF(0, 0, side, side));
    return image;
}

void Badge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBadge(p, QRectF(rect()));
}

DashboardHeader::DashboardHeader(MonitorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 12);
    row->setSpacing(10);

    row->addWidget(new Badge(32, this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new ToneLabel(fixedFont(15, QFont::DemiBold), SystemColor::primaryText, this);
    title->setText(QStringLiteral("Tarnhalt"));
    titleRow->addWidget(title, 0, Qt::AlignVCenter);
    frozen_ = new ToneLabel(
        textFont(TextStyle::caption, QFont::DemiBold), [](ColorScheme s) { return accentStrong(s); }, this);
    frozen_->setObjectName(QStringLiteral("frozenCount"));
    titleRow->addWidget(frozen_, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    auto* maker = new ToneLabel(textFont(TextStyle::caption), SystemColor::secondaryText, this);
    maker->setText(QStringLiteral("Free software for the Linux desktop"));
    column->addWidget(maker);
    row->addLayout(column, 1);

    const int glyph = 14;
    menuButton_ = new SymbolButton(Symbol::ellipsis, 28, glyph + 2, 1.3, SystemColor::secondaryText, this);
    menuButton_->setObjectName(QStringLiteral("dashboardMenu"));
    menuButton_->setToolTip(QStringLiteral("Settings and quit"));
    menuButton_->setAccessibleName(QStringLiteral("Settings and quit"));
    // The button owns the menu, so both go together.
    menu_ = new QMenu(menuButton_);
    menu_->addAction(QStringLiteral("Settings…"), this, &DashboardHeader::settingsRequested);
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Quit Tarnhalt"), this, [this] { model_.quit(); });
    // Opened from a click rather than as the button's own menu: a button
    // with an instant pop-up offers assistive technologies no Press action.
    connect(menuButton_, &QAbstractButton::clicked, this,
            [this] { menu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height()))); });
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);

    connect(&model_, &MonitorModel::recordsChanged, this, &DashboardHeader::refresh);
    // The signal reports later changes only; this call sets the count for records that exist
    // already.
    refresh();
}

void DashboardHeader::refresh()
{
    const auto count = static_cast<qlonglong>(model_.records().size());
    // At zero the label disappears instead of reading "0 frozen".
    frozen_->setVisible(count > 0);
    frozen_->setText(QString::number(count) + QStringLiteral(" frozen"));
}

}  // namespace tarnhalt
