/*
 * Checks the light and dark palettes by measurement, then follows a choice from applyAppearance
 * through the application palette to open windows, labels with their own text colours and a window
 * made later. The tests on the fixture install a fake desktop source and keep hold of its shared
 * state, through which they report preferences and count how often the desktop was followed. The
 * application palette can be read straight after a change, but widgets get theirs through posted
 * events, so settle() comes before their palettes are read.
 */
#include "ui/settings/SettingsFixture.h"

#include "support/FakeColorSchemeSource.h"
#include "ui/dashboard/DashboardTestSupport.h"
#include "ui/dashboard/NoticeBanner.h"
#include "ui/settings/FormNote.h"
#include "ui/style/Appearance.h"
#include "ui/style/FormColors.h"
#include "ui/widgets/SwitchButton.h"
#include "ui/widgets/ToneLabel.h"

#include <QComboBox>
#include <QStyle>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnhalt;
using namespace tarnhalt::test;

namespace {

// Weighs the linearised channels into a relative luminance from 0 for black to 1 for white, as the
// three weights add up to 1. Alpha is ignored, so a translucent colour would be measured as if it
// were opaque.
double luminance(const QColor& c)
{
    // Undoes the sRGB encoding: linear near black, a power curve above. A channel of 0.5 becomes
    // about 0.21, so averaging the raw values would overrate mid tones.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // Putting the lighter colour on top makes the argument order irrelevant. Black and white give
    // 1.05 / 0.05 = 21, equal colours give 1, and the 0.05 keeps black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Palette changes reach widgets through posted events.
void settle()
{
    QCoreApplication::processEvents();
    // Delivers whatever is still queued after the first pass, such as events posted by handlers
    // that ran in it.
    QCoreApplication::sendPostedEvents();
}

// Reads the widget's own palette, so a text colour set on that widget alone shows up here.
QColor tone(const QWidget* w)
{
    return w->palette().color(QPalette::WindowText);
}

// The desktop states no preference unless a test reports one, so System
// gives the desktop's own palette.
struct AppearanceTest : ::testing::Test {
    QPalette desktop;
    // Shared with the fake source, so a test can still report preferences and read the count after
    // the source itself has been handed over.
    std::shared_ptr<FakeColorSchemeSource::Desktop> scheme = std::make_shared<FakeColorSchemeSource::Desktop>();
    void SetUp() override
    {
        setColorSchemeSource(std::make_unique<FakeColorSchemeSource>(scheme));
        // An empty palette clears any the application was given, so the next line records the
        // desktop's colours and not those of an earlier choice.
        QApplication::setPalette(QPalette());
        desktop = QApplication::palette();
    }
    void TearDown() override
    {
        // The application outlives each test, so an explicit choice left in force would carry over
        // into the next one.
        applyAppearance(AppearanceChoice::system);
        settle();
    }
};

// A role missing here goes unchecked by the test below. NoRole is included, so the palettes must
// set a brush for it as well.
const QPalette::ColorRole kAllRoles[] = {
    QPalette::WindowText,    QPalette::Button,
    QPalette::Light,         QPalette::Midlight,
    QPalette::Dark,          QPalette::Mid,
    QPalette::Text,          QPalette::BrightText,
    QPalette::ButtonText,    QPalette::Base,
    QPalette::Window,        QPalette::Shadow,
    QPalette::Highlight,     QPalette::HighlightedText,
    QPalette::Link,          QPalette::LinkVisited,
    QPalette::AlternateBase, QPalette::ToolTipBase,
    QPalette::ToolTipText,   QPalette::PlaceholderText,
    QPalette::NoRole,
};

}  // namespace

TEST(Palettes, SetEveryRoleInEveryGroup)
{
    // A brush that is not set explicitly can be filled in from another palette, which could mix
    // desktop colours into a chosen scheme. Three groups of 21 roles make 63 checks for each
    // palette.
    for (const auto& [name, palette] : {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}})
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (QPalette::ColorRole role : kAllRoles)
                EXPECT_TRUE(palette.isBrushSet(group, role)) << name << " group " << group << " role " << role;
}

TEST(Palettes, DarkIsDarkAndLightIsLight)
{
    EXPECT_TRUE(isDarkPalette(darkPalette()));
    EXPECT_FALSE(isDarkPalette(lightPalette()));
    // Ties isDarkPalette to its meaning, a base darker than the text on it, so the two
    // expectations above cannot pass on a mere label.
    for (const QPalette& p : {lightPalette(), darkPalette()})
        EXPECT_EQ(isDarkPalette(p), p.color(QPalette::Base).lightness() < p.color(QPalette::Text).lightness());
}

// Text of every kind reads against what it is drawn on, and disabled text
// looks disabled.
TEST(Palettes, TextIsLegibleOnItsBackground)
{
    using R = QPalette::ColorRole;
    const std::pair<R, R> pairs[] = {
        {R::WindowText, R::Window},
        {R::Text, R::Base},
        {R::ButtonText, R::Button},
        {R::HighlightedText, R::Highlight},
        {R::PlaceholderText, R::Base},
        {R::PlaceholderText, R::Window},
        {R::Link, R::Window},
        {R::Link, R::Base},
        {R::ToolTipText, R::ToolTipBase},
    };
    for (const auto& [name, palette] : {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
        // No group is named, so these colours come from the palette's current group, which is
        // Active unless changed. 4.5 is the WCAG AA minimum for normal text.
        for (const auto& [fore, back] : pairs)
            EXPECT_GE(contrast(palette.color(fore), palette.color(back)), 4.5)
                << name << " role " << fore << " on " << back;
        // The form's own texts on its boxes.
        const QColor box = groupFill(palette);
        EXPECT_GE(contrast(palette.color(R::PlaceholderText), box), 4.5) << name;
        EXPECT_GE(contrast(errorText(palette), box), 4.5) << name;
        // Main text on a box is held to 7, the stricter AAA level.
        EXPECT_GE(contrast(palette.color(R::WindowText), box), 7.0) << name;
        for (R role : {R::WindowText, R::Text, R::ButtonText}) {
            const QColor active = palette.color(QPalette::Active, role);
            const QColor disabled = palette.color(QPalette::Disabled, role);
            // Disabled text must have less than half the contrast of active text: if active
            // reaches 16, disabled must stay below 8. Each is measured against the Window colour
            // of its own group.
            EXPECT_LT(contrast(disabled, palette.color(QPalette::Disabled, R::Window)),
                      contrast(active, palette.color(QPalette::Active, R::Window)) / 2)
                << name << " role " << role;
        }
    }
}

TEST_F(AppearanceTest, DarkReachesTheSettingsWindowTheDashboardAndWindowsMadeLater)
{
    SettingsFixture settings;
    QWidget& settingsWindow = settings.open();
    auto* inside = settings.find<SwitchButton>("launchAtLogin");
    DashboardScene dashboard;
    // The notice and the sampled row are set up before the switch, so the test covers widgets that
    // already exist when the palette changes.
    dashboard.model().setNotice(QStringLiteral("Chromium could not be resumed."));
    dashboard.shown();
    dashboard.sample.apply(SampleDashboard::memory(6 * GB, 16 * GB),
                           {dashboard.sample.app(QStringLiteral("Chromium"), 400, 2 * GB, 35.0)});
    ASSERT_NE(dashboard.row(0), nullptr);
    const QWidget* footer = dashboard.view.footer();
    const QWidget* notice = dashboard.view.notice()->textLabel();
    const auto toneIs = [&](ColorScheme scheme) {
        return tone(footer) == systemColor(SystemColor::secondaryText, scheme) &&
               tone(notice) == systemColor(SystemColor::primaryText, scheme);
    };

    applyAppearance(AppearanceChoice::dark);
    settle();
    const QColor dark = darkPalette().color(QPalette::Window);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(w->palette().color(QPalette::Window), dark) << w->metaObject()->className();
    EXPECT_EQ(inside->palette().color(QPalette::Highlight), darkPalette().color(QPalette::Highlight));
    EXPECT_TRUE(isDarkPalette(settingsWindow.findChild<SettingsView*>()->palette()));
    EXPECT_TRUE(isDarkPalette(dashboard.view.palette()));
    EXPECT_TRUE(isDarkPalette(dashboard.row(0)->palette()));
    // The label tones are polled for up to five seconds, not expected right after settle().
    EXPECT_TRUE(QTest::qWaitFor([&] { return toneIs(ColorScheme::dark); }, 5000));
    // Created while dark is in force and compared as a whole palette. It stays alive to show below
    // that it also follows the return to System.
    QWidget later;
    EXPECT_EQ(later.palette(), darkPalette());

    applyAppearance(AppearanceChoice::light);
    settle();
    EXPECT_EQ(dashboard.view.palette().color(QPalette::Window), lightPalette().color(QPalette::Window));
    EXPECT_EQ(QApplication::palette(), lightPalette());
    EXPECT_TRUE(QTest::qWaitFor([&] { return toneIs(ColorScheme::light); }, 5000));

    // System is entered from dark, because on a light desktop a palette left over from light could
    // pass for the restored one.
    applyAppearance(AppearanceChoice::dark);
    settle();
    applyAppearance(AppearanceChoice::system);
    settle();
    EXPECT_EQ(QApplication::palette(), desktop);
    for (QWidget* w : {&settingsWindow, static_cast<QWidget*>(&dashboard.view), &later})
        EXPECT_EQ(w->palette().color(QPalette::Window), desktop.color(QPalette::Window))
            << w->metaObject()->className();
    EXPECT_EQ(inside->palette().color(QPalette::Highlight), desktop.color(QPalette::Highlight));
    // The expected tone is derived from the recorded palette, so the test assumes neither a light
    // nor a dark desktop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return toneIs(colorScheme(desktop)); }, 5000));
}

// What the desktop prefers, as its portal reports it, decides System.
TEST_F(AppearanceTest, SystemFollowsWhatTheDesktopPrefers)
{
    SettingsFixture settings;
    QWidget& window = settings.open();
    applyAppearance(AppearanceChoice::system);
    EXPECT_EQ(scheme->follows, 1);
    // Nothing has been reported yet, which is distinct from a reported noPreference, though both
    // give the desktop's palette.
    EXPECT_FALSE(desktopColorScheme().has_value());
    EXPECT_EQ(QApplication::palette(), desktop);

    // Dark comes again after noPreference, so the desktop's palette must be both restored and left
    // again.
    const std::pair<ColorSchemePreference, QPalette> cases[] = {
        {ColorSchemePreference::preferDark, darkPalette()},
        {ColorSchemePreference::preferLight, lightPalette()},
        {ColorSchemePreference::noPreference, desktop},
        {ColorSchemePreference::preferDark, darkPalette()},
    };
    for (const auto& [preference, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(preference));
        scheme->report(preference);
        settle();
        EXPECT_EQ(desktopColorScheme(), preference);
        EXPECT_EQ(QApplication::palette(), expected);
        EXPECT_EQ(window.palette().color(QPalette::Window), expected.color(QPalette::Window));
    }
    // Four reports arrived through the one subscription.
    EXPECT_EQ(scheme->follows, 1);
}

TEST_F(AppearanceTest, ALightOrDarkChoiceOutranksTheDesktop)
{
    // Light is in force before the new source goes in, so the zero below shows that installing it
    // does not ask the desktop.
    applyAppearance(AppearanceChoice::light);
    auto later = std::make_shared<FakeColorSchemeSource::Desktop>();
    setColorSchemeSource(std::make_unique<FakeColorSchemeSource>(later));
    // The desktop is first asked once System is chosen.
    EXPECT_EQ(later->follows, 0);
    applyAppearance(AppearanceChoice::system);
    EXPECT_EQ(later->follows, 1);

    applyAppearance(AppearanceChoice::light);
    later->report(ColorSchemePreference::preferDark);
    // The report is remembered although Light keeps it from showing.
    EXPECT_EQ(desktopColorScheme(), ColorSchemePreference::preferDark);
    EXPECT_EQ(QApplication::palette(), lightPalette());
    // Back to System: dark at once, from what the desktop already said.
    applyAppearance(AppearanceChoice::system);
    EXPECT_EQ(QApplication::palette(), darkPalette());

    applyAppearance(AppearanceChoice::dark);
    later->report(ColorSchemePreference::preferLight);
    EXPECT_EQ(QApplication::palette(), darkPalette());
    applyAppearance(AppearanceChoice::system);
    EXPECT_EQ(QApplication::palette(), lightPalette());
    // System was chosen three times on this source, yet it was followed once.
    EXPECT_EQ(later->follows, 1);
}

TEST_F(AppearanceTest, ChoosingDarkInThePickerTurnsTheWindowDarkAtOnce)
{
    SettingsFixture f;
    // Passes the picked choice on to the real applyAppearance, so the key presses below change
    // actual palettes.
    f.appearanceHook = [](AppearanceChoice c) { applyAppearance(c); };
    f.makeModel().start();
    QWidget& w = f.open();
    auto* picker = f.find<QComboBox>("appearance");
    auto* view = w.findChild<SettingsView*>();

    // End picks the last entry and Home the first, so the test depends on Dark being last and
    // System first in the list.
    QTest::keyClick(picker, Qt::Key_End);
    settle();
    EXPECT_EQ(f.settings.appearance(), AppearanceChoice::dark);
    EXPECT_EQ(view->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    EXPECT_EQ(picker->palette().color(QPalette::Button), darkPalette().color(QPalette::Button));

    QTest::keyClick(picker, Qt::Key_Home);
    settle();
    EXPECT_EQ(f.settings.appearance(), AppearanceChoice::system);
    EXPECT_EQ(view->palette().color(QPalette::Window), desktop.color(QPalette::Window));
}

TEST_F(AppearanceTest, RedMessagesFollowThePalette)
{
    QWidget window;
    auto* message =
        new FormNote(QStringLiteral("Launch at login could not be changed."), FormNote::Tone::error, &window);
    window.show();
    applyAppearance(AppearanceChoice::light);
    settle();
    EXPECT_EQ(message->palette().color(QPalette::WindowText), errorText(lightPalette()));
    applyAppearance(AppearanceChoice::dark);
    settle();
    EXPECT_EQ(message->palette().color(QPalette::WindowText), errorText(darkPalette()));
    // The rest of its palette is the window's.
    EXPECT_EQ(message->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
    // If both reds were equal, the checks above would pass even for a message that kept its first
    // colour.
    EXPECT_NE(errorText(lightPalette()), errorText(darkPalette()));
}

TEST_F(AppearanceTest, TheStyleIsAlwaysFusion)
{
    // Starts from another style, so the test cannot pass just because Fusion was already set.
    QApplication::setStyle(QStringLiteral("Windows"));
    applyAppearance(AppearanceChoice::dark);
    EXPECT_EQ(QApplication::style()->name(), "fusion");
    applyAppearance(AppearanceChoice::system);
    EXPECT_EQ(QApplication::style()->name(), "fusion");
}
