#include "ui/style/Symbols.h"

#include <gtest/gtest.h>

using namespace tarnhalt;

// A row redrawn on every sample asks for the same symbol again and again:
// it must get the one icon back, or Qt's pixmap cache fills with copies.
TEST(Symbols, TheSameLookIsTheSameIcon)
{
    const QIcon first = symbolIcon(Symbol::lockFill, 14, Qt::gray);
    EXPECT_EQ(symbolIcon(Symbol::lockFill, 14, Qt::gray).cacheKey(), first.cacheKey());
    EXPECT_NE(symbolIcon(Symbol::lockFill, 15, Qt::gray).cacheKey(), first.cacheKey());
    EXPECT_NE(symbolIcon(Symbol::lockFill, 14, Qt::black).cacheKey(), first.cacheKey());
    EXPECT_FALSE(first.pixmap(QSize(14, 14), 2.0).isNull());
}
