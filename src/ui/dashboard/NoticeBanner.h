#pragma once

#include <QWidget>

namespace tarnhalt {

class MonitorModel;
class SymbolButton;
class ToneLabel;

// The model's notice in a tinted bubble, with a button that dismisses it.
// Hidden, margins and all, while there is no notice.
class NoticeBanner : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBanner(MonitorModel& model, QWidget* parent = nullptr);

    ToneLabel* textLabel() const { return text_; }
    SymbolButton* dismissButton() const { return dismiss_; }

private:
    void refresh();

    MonitorModel& model_;
    ToneLabel* text_;
    SymbolButton* dismiss_;
};

}  // namespace tarnhalt
