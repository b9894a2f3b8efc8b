#pragma once

#include <QAbstractButton>
#include <QWidget>

class QButtonGroup;

namespace tarnhalt {

// One segment of a SegmentedControl: an exclusive checkable button, so the
// arrow keys move the choice as they do between radio buttons.
class Segment : public QAbstractButton {
    Q_OBJECT
public:
    explicit Segment(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};

// A row of segments of equal width, one of them chosen.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int count() const;
    Segment* segment(int index) const;
    // -1 when no segment is chosen.
    int currentIndex() const;
    // Shows a choice without reporting it; -1 shows none.
    void setCurrentIndex(int index);

Q_SIGNALS:
    // The user chose a segment.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* group_;
};

}  // namespace tarnhalt
