/*
 * Checks formatBytes and formatPercent around the values where the rounding or the unit changes.
 */
#include "base/TextFormatting.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarnhalt;

TEST(Formatting, Bytes)
{
    // Units step by 1000, not 1024: 17179869184 is 17.2 GB. A decimal of zero is dropped, so 9950
    // reads 10 KB, and the unit changes early: 999499 is still 999.5 KB, but 999500 is 1 MB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},           {1, "1 bytes"},
        {999, "999 bytes"},       {1000, "1 KB"},
        {1049, "1 KB"},           {1050, "1.1 KB"},
        {1500, "1.5 KB"},         {9950, "10 KB"},
        {999499, "999.5 KB"},     {999500, "1 MB"},
        {1234567890, "1.2 GB"},   {16000000000, "16 GB"},
        {17179869184, "17.2 GB"}, {std::numeric_limits<std::uint64_t>::max(), "18446.7 PB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatBytes(bytes), text) << bytes;
}

TEST(Formatting, Percent)
{
    // The value before rounding decides on the decimal: 9.96 keeps it and reads 10.0%, while 10
    // reads 10%.
    const std::pair<double, const char*> cases[] = {
        {4.54, "4.5%"}, {0, "0.0%"}, {9.96, "10.0%"}, {10, "10%"}, {100, "100%"}, {250.3, "250%"}, {12.5, "12%"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatPercent(value), text) << value;
    EXPECT_EQ(kMissingValue, QString::fromUtf8("\xe2\x80\x94"));
}
