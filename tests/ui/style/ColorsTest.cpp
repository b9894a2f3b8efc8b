/*
 * Pins down which colours the style functions return for memory share, CPU load, memory pressure,
 * accents and system colours in the light and the dark scheme. The threshold tests run through
 * tables whose rows pair an input with a pointer to one of the small helpers, so the expected
 * colour is looked up again for each scheme. The last test replaces the application-wide palette
 * to check the calls that take no scheme, then puts the saved one back so that later tests in the
 * process start from it.
 */
#include "ui/style/Colors.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

using namespace tarnhalt;

namespace {

constexpr ColorScheme kSchemes[] = {ColorScheme::light, ColorScheme::dark};

const char* name(ColorScheme s)
{
    return s == ColorScheme::dark ? "dark" : "light";
}

// The four helpers share one signature, so the tables can store them as plain function pointers
// and call them with the scheme under test.
QColor red(ColorScheme s)
{
    return systemColor(SystemColor::red, s);
}
QColor orange(ColorScheme s)
{
    return systemColor(SystemColor::orange, s);
}
QColor primary(ColorScheme s)
{
    return systemColor(SystemColor::primaryText, s);
}
QColor secondary(ColorScheme s)
{
    return systemColor(SystemColor::secondaryText, s);
}

}  // namespace

TEST(Colors, MemoryShareAtItsThresholds)
{
    using Expect = QColor (*)(ColorScheme);
    // A limit belongs to the band above it: 599 of 10'000 is 5.99 % and stays primary, 600 is
    // already orange. The rows with a total of 100 meet the same two limits at another scale, so
    // the ratio decides and not the amount.
    const struct {
        std::uint64_t memory, total;
        Expect expected;
    } cases[] = {
        {0, 0, primary},         {5'000'000'000, 0, primary},  // no total: never a warning colour
        {599, 10'000, primary},  {600, 10'000, orange},        // exactly 6 %
        {1'199, 10'000, orange}, {1'200, 10'000, red},         // exactly 12 %
        {6, 100, orange},        {12, 100, red},
        {20'000, 10'000, red},  // more than the machine has
    };
    for (ColorScheme s : kSchemes)
        for (const auto& c : cases)
            EXPECT_EQ(memoryShareColor(c.memory, c.total, s), c.expected(s))
                << name(s) << " " << c.memory << "/" << c.total;
}

TEST(Colors, CpuAtItsThresholds)
{
    using Expect = QColor (*)(ColorScheme);
    // An empty optional gets the same quiet colour as 0.0. Limits count as reached: 39.99 is
    // secondary, 40.0 orange, 80.0 red. Values over 100 are valid input and stay red.
    const struct {
        std::optional<double> cpu;
        Expect expected;
    } cases[] = {
        {std::nullopt, secondary}, {0.0, secondary}, {39.99, secondary}, {40.0, orange},
        {79.99, orange},           {80.0, red},      {150.0, red},
    };
    // A missing value prints as -1 in a failure message, a number no row uses.
    for (ColorScheme s : kSchemes)
        for (const auto& c : cases)
            EXPECT_EQ(cpuColor(c.cpu, s), c.expected(s)) << name(s) << " " << c.cpu.value_or(-1);
}

TEST(Colors, PressureWarningAndUrgentShareOrange)
{
    for (ColorScheme s : kSchemes) {
        EXPECT_EQ(pressureColor(MemoryPressure::normal, s), systemColor(SystemColor::green, s));
        EXPECT_EQ(pressureColor(MemoryPressure::warning, s), orange(s));
        EXPECT_EQ(pressureColor(MemoryPressure::urgent, s), orange(s));
        EXPECT_EQ(pressureColor(MemoryPressure::critical, s), red(s));
    }
}

TEST(Colors, AccentsAndSystemColoursDifferBetweenLightAndDark)
{
    EXPECT_EQ(accentStrong(ColorScheme::light), QColor::fromRgbF(0.11f, 0.36f, 0.66f));
    EXPECT_EQ(accentStrong(ColorScheme::dark), QColor::fromRgbF(0.67f, 0.84f, 0.98f));
    EXPECT_EQ(accentSoft(ColorScheme::light), QColor::fromRgbF(0.2f, 0.5f, 0.8f));
    EXPECT_EQ(accentSoft(ColorScheme::dark), QColor::fromRgbF(0.4f, 0.66f, 0.9f));
    for (SystemColor c : {SystemColor::green, SystemColor::orange, SystemColor::red, SystemColor::primaryText,
                          SystemColor::secondaryText, SystemColor::separator})
        EXPECT_NE(systemColor(c, ColorScheme::light), systemColor(c, ColorScheme::dark)) << static_cast<int>(c);
    // Text reads on its own scheme: dark text in light, light text in dark.
    EXPECT_LT(primary(ColorScheme::light).lightnessF(), 0.5);
    EXPECT_GT(primary(ColorScheme::dark).lightnessF(), 0.5);
}

TEST(Colors, SchemeFollowsTheApplicationPalette)
{
    // The palettes below are copies of this one that differ only in Window and WindowText. A
    // window darker than its text means dark, as with 0x202020 behind 0xEEEEEE.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x202020));
    dark.setColor(QPalette::WindowText, QColor(0xEEEEEE));
    QPalette light = saved;
    light.setColor(QPalette::Window, QColor(0xF0F0F0));
    light.setColor(QPalette::WindowText, QColor(0x101010));
    // Equal lightness is not darker: light.
    QPalette flat = saved;
    flat.setColor(QPalette::Window, QColor(0x808080));
    flat.setColor(QPalette::WindowText, QColor(0x808080));

    EXPECT_EQ(colorScheme(dark), ColorScheme::dark);
    EXPECT_EQ(colorScheme(light), ColorScheme::light);
    EXPECT_EQ(colorScheme(flat), ColorScheme::light);

    // The calls without a scheme must see the new palette at once, with no event processing in
    // between. 90.0 is past the 80.0 limit, and red differs between the schemes, so the result
    // shows which scheme was used.
    QApplication::setPalette(dark);
    EXPECT_EQ(currentColorScheme(), ColorScheme::dark);
    EXPECT_EQ(accentStrong(), accentStrong(ColorScheme::dark));
    EXPECT_EQ(cpuColor(90.0), red(ColorScheme::dark));
    QApplication::setPalette(light);
    EXPECT_EQ(currentColorScheme(), ColorScheme::light);
    EXPECT_EQ(cpuColor(90.0), red(ColorScheme::light));
    QApplication::setPalette(saved);
}
