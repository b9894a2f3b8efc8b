/*
 * Keeps a label's text colour equal to what its tone function returns for the current colour
 * scheme. The tone is applied once on construction and again on each palette change.
 */
#include "ui/widgets/ToneLabel.h"

#include <QEvent>

namespace tarnhalt {

ToneLabel::ToneLabel(const QFont& font, Tone tone, QWidget* parent) : QLabel(parent), tone_(std::move(tone))
{
    setFont(font);
    // Any markup in the text is shown as typed, not interpreted.
    setTextFormat(Qt::PlainText);
    applyTone();
}

ToneLabel::ToneLabel(const QFont& font, SystemColor color, QWidget* parent) : ToneLabel(font, tone(color), parent) {}

ToneLabel::Tone ToneLabel::tone(SystemColor color)
{
    // The colour role is captured by value, so the function can outlive this call.
    return [color](ColorScheme scheme) { return systemColor(color, scheme); };
}

void ToneLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTone();
}

void ToneLabel::applyTone()
{
    const QColor color = tone_(currentColorScheme());
    // Only a real change: setting the palette sends another PaletteChange.
    if (palette().color(QPalette::WindowText) == color)
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

}  // namespace tarnhalt
