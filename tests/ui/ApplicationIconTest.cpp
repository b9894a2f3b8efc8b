#include "ui/ApplicationIcon.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace tarnhalt;
using tarnhalt::test::TempDir;

TEST(ApplicationIcon, CachedByBundlePathAndEmptiedAsAWhole)
{
    TempDir dir;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString file = dir.file("icon.png");
    ASSERT_TRUE(image.save(file));
    int lookups = 0;
    setIconNameLookup([&](const QString& path) {
        ++lookups;
        return path == "/opt/Red" ? file : QString();
    });

    applicationIcon(std::nullopt);
    EXPECT_EQ(applicationIconCacheSize(), 0);
    EXPECT_EQ(lookups, 0);

    const QIcon red = applicationIcon(QStringLiteral("/opt/Red"));
    EXPECT_FALSE(red.isNull());
    EXPECT_EQ(red.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    applicationIcon(QStringLiteral("/opt/Red"));
    EXPECT_EQ(lookups, 1);

    for (int i = 0; applicationIconCacheSize() < 201; ++i)
        applicationIcon(QStringLiteral("/opt/App%1").arg(i));
    EXPECT_EQ(applicationIconCacheSize(), 201);
    applicationIcon(QStringLiteral("/opt/OneMore"));
    EXPECT_EQ(applicationIconCacheSize(), 1);
}
