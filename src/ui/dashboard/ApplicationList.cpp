#include "ui/dashboard/ApplicationList.h"

#include "core/MonitorModel.h"
#include "ui/dashboard/ApplicationListModel.h"
#include "ui/dashboard/ApplicationRow.h"
#include "ui/widgets/ActionButton.h"
#include "ui/widgets/OverlayScrollBar.h"
#include "ui/widgets/ToneLabel.h"

#include <QCursor>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tarnhalt {
namespace {

// A row that takes the focus brings itself into view, whole and once (see
// insertRows); the scrolling area's own step afterwards, which keeps a
// margin of 50 around the focused button, would scroll a second time.
class RowScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace

ApplicationList::ApplicationList(MonitorModel& model, QWidget* parent)
    : QWidget(parent), model_(model), list_(new ApplicationListModel(model, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    scroll_ = new RowScrollArea(this);
    scroll_->setObjectName(QStringLiteral("applicationScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("applicationRows"));
    content_->setAutoFillBackground(false);
    content_->setAccessibleName(QStringLiteral("Applications"));
    rowsLayout_ = new QVBoxLayout(content_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsLayout_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(content_);
    layout->addWidget(scroll_);

    empty_ = new ToneLabel(textFont(TextStyle::callout), SystemColor::secondaryText, this);
    empty_->setObjectName(QStringLiteral("emptyList"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(kEmptyMinHeight);
    layout->addWidget(empty_);

    connect(list_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { insertRows(first, last); });
    connect(list_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { removeRows(first, last); });
    connect(list_, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int destination) {
                moveRows(start, end, destination);
            });
    connect(list_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                changeRows(topLeft.row(), bottomRight.row());
            });
    connect(list_, &QAbstractItemModel::modelReset, this, &ApplicationList::rebuild);
    connect(list_, &QAbstractItemModel::layoutChanged, this, &ApplicationList::rebuild);
    connect(&model_, &MonitorModel::queryChanged, this, &ApplicationList::relayout);
    connect(&model_, &MonitorModel::hasSampledChanged, this, &ApplicationList::relayout);
    new OverlayScrollBar(scroll_);
    rebuild();
}

void ApplicationList::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setPointerInside(true);
}

void ApplicationList::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setPointerInside(false);
}

// A closing panel may never see the pointer leave.
void ApplicationList::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    menuRows_.clear();
    setPointerInside(false);
}

void ApplicationList::setPointerInside(bool inside)
{
    pointerInside_ = inside;
    updateHold();
}

void ApplicationList::rowMenuShown(ApplicationRow* row, bool shown)
{
    if (shown) {
        menuRows_.insert(row);
    } else {
        menuRows_.remove(row);
        // The list saw the pointer leave for the menu; it may be back.
        pointerInside_ = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    }
    updateHold();
}

void ApplicationList::updateHold()
{
    list_->setHeld(pointerInside_ || !menuRows_.isEmpty());
}

ApplicationRow* ApplicationList::rowFor(const QString& id) const
{
    const auto it =
        std::find_if(rows_.begin(), rows_.end(), [&](const ApplicationRow* r) { return r->rowData().app.id() == id; });
    return it == rows_.end() ? nullptr : *it;
}

void ApplicationList::insertRows(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        auto* row = new ApplicationRow(model_, *list_->row(i), content_);
        connect(row, &ApplicationRow::menuShown, this, [this, row](bool shown) { rowMenuShown(row, shown); });
        connect(row, &ApplicationRow::focused, this, [this, row] { scroll_->ensureWidgetVisible(row, 0, 0); });
        rows_.insert(rows_.begin() + i, row);
        rowsLayout_->insertWidget(i, row);
        // A child made after its parent is shown stays hidden until asked.
        row->show();
    }
    relayout();
}

void ApplicationList::removeRows(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        ApplicationRow* row = rows_[static_cast<size_t>(i)];
        menuRows_.remove(row);
        rowsLayout_->removeWidget(row);
        row->hide();
        // Later: the row may be the sender of the call that removed it.
        row->deleteLater();
    }
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    relayout();
    // Not now: the list model is in the middle of an update.
    QMetaObject::invokeMethod(this, &ApplicationList::updateHold, Qt::QueuedConnection);
}

void ApplicationList::moveRows(int start, int end, int destination)
{
    std::vector<ApplicationRow*> moving(rows_.begin() + start, rows_.begin() + end + 1);
    rows_.erase(rows_.begin() + start, rows_.begin() + end + 1);
    const int count = end - start + 1;
    const int at = destination > start ? destination - count : destination;
    rows_.insert(rows_.begin() + at, moving.begin(), moving.end());
    for (ApplicationRow* row : moving)
        rowsLayout_->removeWidget(row);
    for (int i = 0; i < count; ++i)
        rowsLayout_->insertWidget(at + i, moving[static_cast<size_t>(i)]);
    relayout();
}

void ApplicationList::changeRows(int first, int last)
{
    for (int i = first; i <= last; ++i)
        rows_[static_cast<size_t>(i)]->setRowData(*list_->row(i));
}

void ApplicationList::rebuild()
{
    menuRows_.clear();
    for (ApplicationRow* row : rows_) {
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    if (list_->rowCount() > 0)
        insertRows(0, list_->rowCount() - 1);
    else
        relayout();
}

// Tab visits the rows as they stand on screen. Row widgets live as long as
// their application and are moved, not remade, so the focus chain (which
// follows the order of creation) is set again after every change: the
// buttons of all rows form one run, starting where the first row's stood.
void ApplicationList::orderTabs()
{
    QWidget* previous = nullptr;
    for (ApplicationRow* row : rows_) {
        for (QWidget* button :
             {static_cast<QWidget*>(row->freezeButton()), static_cast<QWidget*>(row->resumeButton())}) {
            if (previous)
                QWidget::setTabOrder(previous, button);
            previous = button;
        }
    }
}

int ApplicationList::preferredHeight() const
{
    return std::min(static_cast<int>(rows_.size()) * ApplicationRow::kHeight, kMaxHeight);
}

QSize ApplicationList::sizeHint() const
{
    // The scrolling area's own hint is bounded by the font, not the rows.
    QSize hint = QWidget::sizeHint();
    if (!rows_.empty())
        hint.setHeight(preferredHeight());
    return hint;
}

void ApplicationList::relayout()
{
    const int count = static_cast<int>(rows_.size());
    for (int i = 0; i < count; ++i)
        rows_[static_cast<size_t>(i)]->setSeparator(i + 1 < count);
    orderTabs();
    scroll_->setVisible(count > 0);
    empty_->setVisible(count == 0);
    if (count > 0) {
        // Where room is short (the fixed stand-alone window) the list gives
        // up rows before anything else, down to one row.
        scroll_->setMinimumHeight(ApplicationRow::kHeight);
        scroll_->setMaximumHeight(preferredHeight());
    } else {
        const bool measured = !model_.query().isEmpty() || model_.hasSampled();
        empty_->setText(measured ? QStringLiteral("No matching applications") : QStringLiteral("Measuring…"));
    }
    updateGeometry();
}

}  // namespace tarnhalt
