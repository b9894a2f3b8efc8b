#pragma once

#include "ui/style/Colors.h"
#include "ui/style/TextStyle.h"

#include <QLabel>

#include <functional>

namespace tarnhalt {

// A label in one text style whose colour follows the light or dark palette.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    using Tone = std::function<QColor(ColorScheme)>;

    ToneLabel(const QFont& font, Tone tone, QWidget* parent = nullptr);
    ToneLabel(const QFont& font, SystemColor color, QWidget* parent = nullptr);

    // Primary or secondary text, or any system colour.
    static Tone tone(SystemColor color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();

    Tone tone_;
};

}  // namespace tarnhalt
