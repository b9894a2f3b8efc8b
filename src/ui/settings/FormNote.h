#pragma once

#include <QLabel>

namespace tarnhalt {

// A wrapping text of the form in one of its tones: secondary for the
// explanatory sentences, error for the red messages. The colour follows
// every change of palette.
class FormNote : public QLabel {
    Q_OBJECT
public:
    enum class Tone { secondary, error };

    FormNote(const QString& text, Tone tone, QWidget* parent = nullptr);

    Tone tone() const { return tone_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();

    Tone tone_;
    bool applying_ = false;
};

}  // namespace tarnhalt
