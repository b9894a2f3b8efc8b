/*
 * Puts a search field and a sort menu side by side, both painted by hand in the same rounded
 * style, and ties them to the model. What the user types or picks goes to the model through
 * textEdited and activated, which Qt does not emit for changes made in code. The model's
 * queryChanged and orderChanged both lead to refresh(), which copies the model's state back into
 * the widgets. Because that copying raises neither of the two user signals, the round trip ends
 * there.
 */
#include "ui/dashboard/SearchSortBar.h"

#include "core/MonitorModel.h"
#include "ui/style/Colors.h"
#include "ui/style/Symbols.h"
#include "ui/style/TextStyle.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace tarnhalt {
namespace {

// The search well and the sort menu stand side by side at one height.
constexpr int kControlHeight = 28;

QString menuTitle(ApplicationOrder order)
{
    switch (order) {
    case ApplicationOrder::memory: return QStringLiteral("RAM");
    case ApplicationOrder::cpu: return QStringLiteral("CPU");
    case ApplicationOrder::name: return QStringLiteral("Name");
    }
    // Reached only by a value outside the three enumerators, which gets an empty title. Leaving
    // out a default case lets a compiler that checks enum switches point out an order without a
    // title.
    return {};
}

// The rounded, lightly filled well around the magnifier and the text.
class SearchWell : public QWidget {
public:
    explicit SearchWell(QWidget* parent) : QWidget(parent) {}
    // Side of the magnifier in pixels. The bar's constructor replaces it and derives the text's
    // left margin from it, so the two have to be set together.
    int glyph = 10;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme scheme = currentColorScheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(systemColor(SystemColor::primaryText, scheme), 0.05));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // The field is looked up at paint time, so the well keeps no pointer to it; without a
        // field there is simply no focus ring.
        if (const auto* field = findChild<QLineEdit*>(); field && field->hasFocus()) {
            p.setPen(QPen(withOpacity(accentStrong(scheme), 0.9), 2.0));
            p.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on its path, so insetting by 1 keeps the whole stroke
            // inside the widget. The radius drops from 8 to 7 to stay concentric with the fill.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        }
        const QRectF symbol(8, (height() - glyph) / 2.0, glyph, glyph);
        paintSymbol(p, Symbol::magnifyingGlass, symbol, systemColor(SystemColor::secondaryText, scheme), 1.2);
    }
};

// A borderless field on the well: no frame and no fill of its own, the
// placeholder in the secondary colour.
class SearchField : public QLineEdit {
public:
    explicit SearchField(QWidget* parent) : QLineEdit(parent)
    {
        setFrame(false);
        applyTone();
    }

protected:
    // The well around the field shows the focus.
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        // The ring is painted by the parent, so the parent has to be repainted, after the base
        // class has handled the focus change. The field therefore needs a parent widget.
        parentWidget()->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        parentWidget()->update();
    }
    void changeEvent(QEvent* event) override
    {
        QLineEdit::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            applyTone();
    }

private:
    void applyTone()
    {
        const ColorScheme scheme = currentColorScheme();
        QPalette p = palette();
        const QColor text = systemColor(SystemColor::primaryText, scheme);
        const QColor placeholder = systemColor(SystemColor::secondaryText, scheme);
        // Ends a recursion: setPalette() below sends a PaletteChange, which comes back here
        // through changeEvent() and finds the three colours already in place.
        if (p.color(QPalette::Base) == QColor(Qt::transparent) && p.color(QPalette::Text) == text &&
            p.color(QPalette::PlaceholderText) == placeholder)
            return;
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::PlaceholderText, placeholder);
        setPalette(p);
    }
};

// The sort choice drawn like the search well beside it: a soft rounded fill,
// the current order and a pop-up mark. It stays a QComboBox for the keyboard
// and for assistive technologies.
class SortMenu : public QComboBox {
public:
    explicit SortMenu(QWidget* parent) : QComboBox(parent)
    {
        // Makes Qt send the hover events on which event() schedules a repaint.
        setAttribute(Qt::WA_Hover);
        setFont(textFont(TextStyle::callout));
    }

    // Measures the widest title rather than the current one, so the menu keeps its width when the
    // choice changes. With a widest title of 40 pixels the width is 10 + 40 + 6 + 12 + 10 = 78.
    QSize sizeHint() const override
    {
        int text = 0;
        for (int i = 0; i < count(); ++i)
            text = std::max(text, fontMetrics().horizontalAdvance(itemText(i)));
        return {kPadding + text + kGap + kMark + kPadding, kControlHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QComboBox::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme scheme = currentColorScheme();
        const QColor primary = systemColor(SystemColor::primaryText, scheme);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, underMouse() ? 0.09 : 0.05));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        if (hasFocus()) {
            p.setPen(QPen(withOpacity(accentStrong(scheme), 0.9), 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
        }
        p.setPen(primary);
        p.setFont(font());
        // Takes off what sizeHint() added around the text: at a width of 78 this leaves 78 - 20 -
        // 6 - 12 = 40 pixels, just the widest title.
        p.drawText(QRect(kPadding, 0, width() - 2 * kPadding - kGap - kMark, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, currentText());
        const QRectF mark(width() - kPadding - kMark, (height() - kMark) / 2.0, kMark, kMark);
        paintSymbol(p, Symbol::chevronUpDown, mark, systemColor(SystemColor::secondaryText, scheme));
    }

private:
    static constexpr int kPadding = 10;
    static constexpr int kGap = 6;
    static constexpr int kMark = 12;
};

}  // namespace

SearchSortBar::SearchSortBar(MonitorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("controls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 8);
    row->setSpacing(8);

    auto* well = new SearchWell(this);
    const QFont caption = textFont(TextStyle::caption);
    well->glyph = QFontInfo(caption).pixelSize() + 1;
    auto* wellRow = new QHBoxLayout(well);
    // The field starts to the right of the magnifier, which the well paints at x = 8: a glyph of
    // 12 gives 8 + 12 + 6 = 26.
    wellRow->setContentsMargins(8 + well->glyph + 6, 0, 8, 0);
    wellRow->setSpacing(0);
    search_ = new SearchField(well);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setAccessibleName(QStringLiteral("Search"));
    search_->setClearButtonEnabled(false);
    wellRow->addWidget(search_);
    well->setFixedHeight(kControlHeight);
    row->addWidget(well, 1);

    sort_ = new SortMenu(this);
    sort_->setObjectName(QStringLiteral("sort"));
    sort_->setAccessibleName(QStringLiteral("Sort"));
    // Qt names a combo box after its current text over AT-SPI, whatever its
    // accessible name says; the description carries what it is for.
    sort_->setAccessibleDescription(QStringLiteral("Sort"));
    // Tab reaches the menu but a click does not focus it, so picking with the mouse does not by
    // itself bring up the focus ring.
    sort_->setFocusPolicy(Qt::TabFocus);
    // Each item carries the order's raw value as its data. The activated handler and refresh()
    // both go by that value, so titles can be reworded without touching either.
    for (ApplicationOrder order : kApplicationOrders)
        sort_->addItem(menuTitle(order), rawValue(order));
    row->addWidget(sort_, 0);

    connect(search_, &QLineEdit::textEdited, &model_, &MonitorModel::setQuery);
    connect(sort_, &QComboBox::activated, this, [this](int index) {
        if (const auto order = applicationOrderFromRaw(sort_->itemData(index).toString()))
            model_.setOrder(*order);
    });
    connect(&model_, &MonitorModel::queryChanged, this, &SearchSortBar::refresh);
    connect(&model_, &MonitorModel::orderChanged, this, &SearchSortBar::refresh);
    refresh();
}

void SearchSortBar::refresh()
{
    // Only a real difference: rewriting the text would move the cursor.
    if (search_->text() != model_.query())
        search_->setText(model_.query());
    // findData() gives -1 for an order that is not in the list, and setting that index leaves the
    // menu with no current item.
    const int index = sort_->findData(rawValue(model_.order()));
    if (index != sort_->currentIndex())
        sort_->setCurrentIndex(index);
}

}  // namespace tarnhalt
