/*
 * Turns an appearance choice into the application-wide palette. applyAppearance() makes sure of
 * the Fusion style and hands the choice to one AppearanceState, which combines it with what the
 * ColorSchemeSource last reported and sets the light, the dark or the default palette. Choices,
 * new sources and reports all end in the same apply(), so the result does not depend on which came
 * first. The state belongs to the application object; without one, choices and sources are
 * dropped.
 */
#include "ui/style/Appearance.h"

#include "ui/style/Colors.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>

namespace tarnhalt {
namespace {

// One colour per role of a palette group.
struct Tones {
    // A QColor left unset is invalid, so a new role needs a value in both palettes as well as a
    // line in setGroup().
    QColor window, windowText, base, alternateBase, toolTipBase, toolTipText, placeholderText, text, button, buttonText,
        brightText, light, midlight, mid, dark, shadow, highlight, highlightedText, link, linkVisited;
};

void setGroup(QPalette& palette, QPalette::ColorGroup group, const Tones& t)
{
    palette.setColor(group, QPalette::Window, t.window);
    palette.setColor(group, QPalette::WindowText, t.windowText);
    palette.setColor(group, QPalette::Base, t.base);
    palette.setColor(group, QPalette::AlternateBase, t.alternateBase);
    palette.setColor(group, QPalette::ToolTipBase, t.toolTipBase);
    palette.setColor(group, QPalette::ToolTipText, t.toolTipText);
    palette.setColor(group, QPalette::PlaceholderText, t.placeholderText);
    palette.setColor(group, QPalette::Text, t.text);
    palette.setColor(group, QPalette::Button, t.button);
    palette.setColor(group, QPalette::ButtonText, t.buttonText);
    palette.setColor(group, QPalette::BrightText, t.brightText);
    palette.setColor(group, QPalette::Light, t.light);
    palette.setColor(group, QPalette::Midlight, t.midlight);
    palette.setColor(group, QPalette::Mid, t.mid);
    palette.setColor(group, QPalette::Dark, t.dark);
    palette.setColor(group, QPalette::Shadow, t.shadow);
    palette.setColor(group, QPalette::Highlight, t.highlight);
    palette.setColor(group, QPalette::HighlightedText, t.highlightedText);
    palette.setColor(group, QPalette::Link, t.link);
    palette.setColor(group, QPalette::LinkVisited, t.linkVisited);
    // Unused by the styles, but set so that nothing is left to whatever
    // palette the application held when this one was made.
    palette.setColor(group, QPalette::NoRole, t.window);
}

// Active and inactive windows look the same: a settings window beside the
// dashboard should not change colour when focus moves between them.
QPalette makePalette(const Tones& normal, const Tones& disabled)
{
    QPalette palette;
    setGroup(palette, QPalette::Active, normal);
    setGroup(palette, QPalette::Inactive, normal);
    setGroup(palette, QPalette::Disabled, disabled);
    return palette;
}

// The choice in force, and the desktop's setting once System has asked
// for it. Lives as long as the application object.
class AppearanceState : public QObject {
public:
    explicit AppearanceState(QObject* parent) : QObject(parent) {}

    // Stores the choice before follow(), because a source may report at once and the callback's
    // apply() reads choice_. The apply() at the end covers the cases where no report comes.
    void choose(AppearanceChoice choice)
    {
        choice_ = choice;
        if (choice == AppearanceChoice::system)
            follow();
        apply();
    }

    // Forgets the old source's report together with the old source, so its answer cannot pass for
    // the new one's. Under Light or Dark, or before the first choice, the new source waits unasked
    // and the palette stays as it is.
    void replaceSource(std::unique_ptr<ColorSchemeSource> source)
    {
        source_ = std::move(source);
        following_ = false;
        desktop_.reset();
        if (choice_ == AppearanceChoice::system) {
            follow();
            apply();
        }
    }

    std::optional<ColorSchemePreference> desktopPreference() const { return desktop_; }

private:
    // Asks each source once, however often System is chosen again. With no source nothing is
    // marked as followed.
    void follow()
    {
        if (following_ || !source_)
            return;
        following_ = true;
        source_->follow([this](ColorSchemePreference preference) {
            // An empty desktop_ equals no preference, so the first report always gets through; a
            // repeated one does not set the palette again.
            if (desktop_ == preference)
                return;
            desktop_ = preference;
            // Reports keep coming after a switch to Light or Dark. apply() then sets the chosen
            // palette again, and desktop_ holds the latest answer for a return to System.
            apply();
        });
    }

    void apply()
    {
        switch (choice_.value_or(AppearanceChoice::system)) {
        case AppearanceChoice::light: QApplication::setPalette(lightPalette()); return;
        case AppearanceChoice::dark: QApplication::setPalette(darkPalette()); return;
        case AppearanceChoice::system: break;
        }
        // No report yet, or a report of neither preference, falls through to the default palette.
        if (desktop_ == ColorSchemePreference::preferDark)
            QApplication::setPalette(darkPalette());
        else if (desktop_ == ColorSchemePreference::preferLight)
            QApplication::setPalette(lightPalette());
        else
            QApplication::setPalette(QPalette());  // the desktop's own, as Qt found it
    }

    std::optional<AppearanceChoice> choice_;  // none until the first choice
    std::unique_ptr<ColorSchemeSource> source_;
    // True once source_ has been asked; replaceSource() clears it for the next one.
    bool following_ = false;
    std::optional<ColorSchemePreference> desktop_;
};

// Makes the state on first use as a child of the application object. Null without one, so callers
// must check.
AppearanceState* state()
{
    // QPointer turns null when the application object deletes its child. A plain static pointer
    // would dangle, and a second application object would get no state of its own.
    static QPointer<AppearanceState> state;
    if (!state && qApp)
        state = new AppearanceState(qApp);
    return state;
}

}  // namespace

// Here the base is lighter than the window, so input fields stand out as white on grey. Light,
// midlight, mid, dark and shadow run from brightest to darkest, an order the dark palette keeps
// too.
QPalette lightPalette()
{
    Tones normal;
    normal.window = QColor(0xf0, 0xf0, 0xf2);
    normal.windowText = QColor(0x1c, 0x1c, 0x1e);
    normal.base = QColor(0xff, 0xff, 0xff);
    normal.alternateBase = QColor(0xf5, 0xf5, 0xf7);
    normal.toolTipBase = QColor(0xff, 0xff, 0xff);
    normal.toolTipText = normal.windowText;
    normal.placeholderText = QColor(0x68, 0x68, 0x6d);
    normal.text = normal.windowText;
    normal.button = QColor(0xf7, 0xf7, 0xf8);
    normal.buttonText = normal.windowText;
    normal.brightText = QColor(0xff, 0xff, 0xff);
    normal.light = QColor(0xff, 0xff, 0xff);
    normal.midlight = QColor(0xe6, 0xe6, 0xe9);
    normal.mid = QColor(0xc7, 0xc7, 0xcc);
    normal.dark = QColor(0xa1, 0xa1, 0xa6);
    normal.shadow = QColor(0x6d, 0x6d, 0x72);
    normal.highlight = QColor(0x1e, 0x64, 0xd2);
    normal.highlightedText = QColor(0xff, 0xff, 0xff);
    normal.link = QColor(0x1c, 0x5c, 0xa8);
    normal.linkVisited = QColor(0x6b, 0x3f, 0xa0);

    // Starts as a copy, so roles not set below, such as window and mid, look the same when
    // disabled. The copy must come after the last normal tone is set.
    Tones disabled = normal;
    disabled.windowText = QColor(0xa0, 0xa0, 0xa5);
    disabled.text = disabled.windowText;
    disabled.buttonText = disabled.windowText;
    disabled.toolTipText = disabled.windowText;
    disabled.placeholderText = QColor(0xbc, 0xbc, 0xc0);
    disabled.base = QColor(0xf7, 0xf7, 0xf8);
    disabled.button = QColor(0xf2, 0xf2, 0xf4);
    disabled.highlight = QColor(0xc4, 0xc4, 0xc9);
    disabled.link = QColor(0x9a, 0xa9, 0xc0);
    disabled.linkVisited = disabled.link;
    return makePalette(normal, disabled);
}

// Here the base is darker than the window (0x1c against 0x26 in red), so fields look sunken, while
// buttons at 0x3a are lighter than both.
QPalette darkPalette()
{
    Tones normal;
    normal.window = QColor(0x26, 0x26, 0x28);
    normal.windowText = QColor(0xeb, 0xeb, 0xf0);
    normal.base = QColor(0x1c, 0x1c, 0x1e);
    normal.alternateBase = QColor(0x2c, 0x2c, 0x2e);
    normal.toolTipBase = QColor(0x3a, 0x3a, 0x3c);
    normal.toolTipText = normal.windowText;
    normal.placeholderText = QColor(0x9e, 0x9e, 0xa5);
    normal.text = normal.windowText;
    normal.button = QColor(0x3a, 0x3a, 0x3c);
    normal.buttonText = normal.windowText;
    normal.brightText = QColor(0xff, 0xff, 0xff);
    normal.light = QColor(0x54, 0x54, 0x58);
    normal.midlight = QColor(0x48, 0x48, 0x4a);
    normal.mid = QColor(0x36, 0x36, 0x38);
    normal.dark = QColor(0x16, 0x16, 0x18);
    normal.shadow = QColor(0x00, 0x00, 0x00);
    normal.highlight = QColor(0x2f, 0x6f, 0xd6);
    normal.highlightedText = QColor(0xff, 0xff, 0xff);
    normal.link = QColor(0xab, 0xd6, 0xfa);
    normal.linkVisited = QColor(0xd0, 0xb4, 0xf5);

    // Base is not overridden here as it is in the light palette: a disabled field keeps its
    // background and its text fades.
    Tones disabled = normal;
    disabled.windowText = QColor(0x6c, 0x6c, 0x70);
    disabled.text = disabled.windowText;
    disabled.buttonText = disabled.windowText;
    disabled.toolTipText = disabled.windowText;
    disabled.placeholderText = QColor(0x56, 0x56, 0x5a);
    disabled.button = QColor(0x30, 0x30, 0x32);
    disabled.highlight = QColor(0x48, 0x48, 0x4a);
    disabled.link = QColor(0x6a, 0x7f, 0x94);
    disabled.linkVisited = disabled.link;
    return makePalette(normal, disabled);
}

bool isDarkPalette(const QPalette& palette)
{
    return colorScheme(palette) == ColorScheme::dark;
}

void applyAppearance(AppearanceChoice choice)
{
    // The palettes are drawn for Fusion; other styles take their colours
    // from elsewhere and would ignore parts of them.
    if (QApplication::style() && QApplication::style()->name() != QLatin1String("fusion"))
        QApplication::setStyle(QStringLiteral("Fusion"));
    // From here the state decides: Light and Dark set their palette directly, System starts
    // following the source first.
    if (AppearanceState* s = state())
        s->choose(choice);
}

// Needs the application object to exist. Without one the source is destroyed on return, and a
// later choice of System finds none.
void setColorSchemeSource(std::unique_ptr<ColorSchemeSource> source)
{
    if (AppearanceState* s = state())
        s->replaceSource(std::move(source));
}

// Reads the stored report without asking the source, so the answer stays empty until System has
// been chosen and the source has reported.
std::optional<ColorSchemePreference> desktopColorScheme()
{
    AppearanceState* s = state();
    return s ? s->desktopPreference() : std::nullopt;
}

}  // namespace tarnhalt
