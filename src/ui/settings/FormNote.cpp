#include "ui/settings/FormNote.h"

#include "ui/style/FormColors.h"
#include "ui/style/TextStyle.h"

#include <QApplication>
#include <QEvent>

namespace tarnhalt {

FormNote::FormNote(const QString& text, Tone tone, QWidget* parent) : QLabel(parent), tone_(tone)
{
    // Error lines carry the system's own descriptions, which may hold
    // anything: never read as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setFont(textFont(TextStyle::callout, font()));
    setTextInteractionFlags(Qt::NoTextInteraction);
    if (tone_ == Tone::secondary)
        setForegroundRole(QPalette::PlaceholderText);
    else
        applyTone();
}

void FormNote::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyTone();
}

void FormNote::applyTone()
{
    if (tone_ != Tone::error || applying_)
        return;
    // The label's own text colour is set here, so judge light or dark by
    // the palette it inherits.
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    const QColor red = errorText(inherited);
    if (palette().color(QPalette::WindowText) == red)
        return;
    applying_ = true;
    QPalette own = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        own.setColor(group, QPalette::WindowText, red);
    setPalette(own);
    applying_ = false;
}

}  // namespace tarnhalt
