/*
 * Checks that icons are cached under the pair of bundle path and icon name, and that a full cache
 * is dropped whole, using image files of one solid colour to tell the results apart.
 */
#include "ui/ApplicationIcon.h"
#include "support/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace tarnhalt;
using tarnhalt::test::TempDir;

namespace {

QColor centre(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

}  // namespace

TEST(ApplicationIcon, CachedByBundlePathAndNameAndEmptiedAsAWhole)
{
    TempDir dir;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString red = dir.file("red.png");
    ASSERT_TRUE(image.save(red));
    image.fill(Qt::blue);
    const QString blue = dir.file("blue.png");
    ASSERT_TRUE(image.save(blue));

    // Without a bundle path there is no key, so nothing is stored.
    applicationIcon(std::nullopt, red);
    EXPECT_EQ(applicationIconCacheSize(), 0);

    EXPECT_EQ(centre(applicationIcon(QStringLiteral("/opt/Red"), red)), QColor(Qt::red));
    // Two scripts of one interpreter share a bundle path but not their icons.
    EXPECT_EQ(centre(applicationIcon(QStringLiteral("/usr/bin/python3"), red)), QColor(Qt::red));
    EXPECT_EQ(centre(applicationIcon(QStringLiteral("/usr/bin/python3"), blue)), QColor(Qt::blue));
    // Cached: the file is not read again.
    ASSERT_TRUE(QFile::remove(red));
    EXPECT_EQ(centre(applicationIcon(QStringLiteral("/opt/Red"), red)), QColor(Qt::red));

    // Three pairs are cached so far, so App0 to App197 bring the count to 201. The next new key
    // empties the cache and remains as its one entry.
    for (int i = 0; applicationIconCacheSize() < 201; ++i)
        applicationIcon(QStringLiteral("/opt/App%1").arg(i), QString());
    EXPECT_EQ(applicationIconCacheSize(), 201);
    applicationIcon(QStringLiteral("/opt/OneMore"), QString());
    EXPECT_EQ(applicationIconCacheSize(), 1);
}
