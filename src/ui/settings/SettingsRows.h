#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tarnhalt {

// The rows more than one section of the settings form uses.

// A row holding one explanatory sentence in the secondary tone, named so
// that it can be found.
QWidget* makeNoteRow(const QString& text, const QString& name, QWidget* parent = nullptr);
// The trailing text of a row that shows a value: secondary, right-aligned.
QLabel* makeValueLabel(QWidget* parent = nullptr);

}  // namespace tarnhalt
