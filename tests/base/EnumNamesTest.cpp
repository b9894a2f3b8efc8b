/*
 * Checks enumName and enumFromName on a Q_ENUM whose values have gaps and go below zero. One test
 * goes from value to name and back, the other gives the reader near misses of a name.
 */
#include "base/EnumNames.h"
#include "support/QtPrinters.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace tarnhalt;

namespace {

// Values with gaps and below zero, as a kernel's levels may be.
struct Levels {
    // Q_ENUM needs this macro in the enclosing class. The meta-object comes from the .moc include
    // at the end of the file, because the struct is declared in a .cpp file.
    Q_GADGET
public:
    enum class Level {
        below = -1,
        low = 1,
        high = 4,
    };
    Q_ENUM(Level)
};
using Level = Levels::Level;

}  // namespace

TEST(EnumNames, EveryEnumeratorRoundTripsAndOthersHaveNoName)
{
    for (const auto& [level, name] : {std::pair{Level::below, "below"}, {Level::low, "low"}, {Level::high, "high"}}) {
        EXPECT_EQ(enumName(level), name);
        EXPECT_EQ(enumFromName<Level>(name), level) << name;
    }
    // Both numbers lie inside the enum's range but in its gaps: 2 between low and high, 0 between
    // below and low.
    EXPECT_TRUE(enumName(static_cast<Level>(2)).isEmpty());
    EXPECT_TRUE(enumName(static_cast<Level>(0)).isEmpty());
}

// Stored text is read back only when it is exactly a name.
TEST(EnumNames, OnlyTheExactNameIsRead)
{
    const QString near[] = {
        "",
        "Low",
        "LOW",
        "lo",
        "lowest",
        " low",
        "low ",
        "Level::low",
        "Levels::Level::low",
        "(anonymous namespace)::Levels::Level::low",
        QString::fromUtf8("l\xc3\xb3w"),
        QString("low") + QChar(u'\0'),
        QString(QChar(u'\0')) + "low",
        "1",
        "low|high",
    };
    for (const QString& text : near)
        EXPECT_EQ(enumFromName<Level>(text), std::nullopt) << text.toStdString();
}

#include "EnumNamesTest.moc"
