#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tarnhalt {

// The rounded box of a grouped form: its rows one below the other, with a
// hairline between each two shown rows.
class FormGroup : public QWidget {
    Q_OBJECT
public:
    explicit FormGroup(QWidget* parent = nullptr);

    void addRow(QWidget* row);
    void insertRow(int index, QWidget* row);
    int rowCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* rows_;
};

// A titled section of a grouped form: its header text above its box.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& title, QWidget* parent = nullptr);

    QLabel* header() const { return header_; }
    FormGroup* group() const { return group_; }

private:
    QLabel* header_;
    FormGroup* group_;
};

// A label that shows its text as written, never as markup: texts of the form
// may carry names and messages from outside the program.
QLabel* makePlainLabel(const QString& text = {}, QWidget* parent = nullptr);
// One row of a form: the margins every row shares, and nothing else.
QWidget* makeRow(QWidget* parent = nullptr);
// A row led by a switch, whose track lines up with the trailing controls.
QWidget* makeSwitchRow(QWidget* parent = nullptr);
// A row with a label on the leading side and a control on the trailing side.
// The label may be any text, an application's name for one.
QWidget* makeLabelledRow(const QString& label, QWidget* control, QWidget* parent = nullptr);
// A push button of the form: a little more room than the style's least.
QPushButton* makeButton(const QString& text, QWidget* parent = nullptr);

}  // namespace tarnhalt
