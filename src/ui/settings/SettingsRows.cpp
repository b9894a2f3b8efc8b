/*
 * Builds the secondary-toned pieces that settings sections share: a note inside a standard row,
 * and a bare value label.
 */
#include "ui/settings/SettingsRows.h"

#include "ui/settings/FormGroup.h"
#include "ui/settings/FormNote.h"

#include <QLabel>
#include <QLayout>

namespace tarnhalt {

QWidget* makeNoteRow(const QString& text, const QString& name, QWidget* parent)
{
    QWidget* row = makeRow(parent);
    auto* note = new FormNote(text, FormNote::Tone::secondary, row);
    note->setObjectName(name);
    row->layout()->addWidget(note);
    return row;
}

QLabel* makeValueLabel(QWidget* parent)
{
    // A plain-text label, so a value containing markup is shown as written.
    QLabel* label = makePlainLabel({}, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace tarnhalt
