#include "ui/tray/MenuBarIcon.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace tarnhalt;

namespace {

class MenuBarIconPicture : public ::testing::TestWithParam<std::tuple<bool, int>> {};

// The colours of the pixels that are not transparent, unpremultiplied.
std::set<QRgb> inkColours(const QImage& image)
{
    std::set<QRgb> colours;
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (qAlpha(plain.pixel(x, y)) > 64)
                colours.insert(plain.pixel(x, y) & 0xffffff);
    return colours;
}

bool closeTo(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qAlpha(p) - qAlpha(q)) > 2 || std::abs(qGray(p) - qGray(q)) > 2)
                return false;
        }
    return true;
}

const QColor kInks[] = {QColor(0x2e, 0x34, 0x36), QColor(0xee, 0xee, 0xec), QColor(0xe0, 0x40, 0x20)};

}  // namespace

// 18 x 18 at 1x, 36 x 36 at 2x, drawn at that size rather than blown up,
// in the one colour it is given: the tray's.
TEST_P(MenuBarIconPicture, IsDrawnInItsInkForItsScale)
{
    const auto [frozen, scale] = GetParam();
    const MenuBarIcon icon{frozen};
    for (const QColor& ink : kInks) {
        const QImage picture = icon.image(scale, ink);
        ASSERT_EQ(picture.size(), QSize(18, 18) * scale);
        // Edge pixels unpremultiply to within a step or two of the ink.
        const std::set<QRgb> colours = inkColours(picture);
        ASSERT_FALSE(colours.empty());
        for (QRgb c : colours) {
            EXPECT_NEAR(qRed(c), ink.red(), 4) << ink.name().toStdString();
            EXPECT_NEAR(qGreen(c), ink.green(), 4) << ink.name().toStdString();
            EXPECT_NEAR(qBlue(c), ink.blue(), 4) << ink.name().toStdString();
        }
    }
    if (scale == 2) {
        const QImage picture = icon.image(2, kInks[0]);
        const QImage blownUp =
            icon.image(1, kInks[0]).scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_FALSE(closeTo(picture, blownUp));
    }
}

INSTANTIATE_TEST_SUITE_P(Both, MenuBarIconPicture, ::testing::Combine(::testing::Bool(), ::testing::Values(1, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "paused" : "resting") + "At" +
                                    std::to_string(std::get<1>(info.param)) + "x";
                         });

TEST(MenuBarIcon, RestingAndPausedDifferAndNameTheirImages)
{
    EXPECT_EQ(MenuBarIcon{false}.imageName(), QStringLiteral("MenuBarIcon"));
    EXPECT_EQ(MenuBarIcon{true}.imageName(), QStringLiteral("MenuBarIconActive"));
    EXPECT_EQ(MenuBarIcon{false}.themeName(), QStringLiteral("org.tarnhalt.Tarnhalt-symbolic"));
    EXPECT_EQ(MenuBarIcon{true}.themeName(), QStringLiteral("org.tarnhalt.Tarnhalt-frozen-symbolic"));
    for (int scale : {1, 2})
        EXPECT_NE(MenuBarIcon{false}.image(scale, kInks[0]), MenuBarIcon{true}.image(scale, kInks[0]));
}

// The stored renditions serve where no SVG reader is installed: they must
// be the drawings as they are now, in the drawings' own colour.
TEST(MenuBarIcon, StoredRenditionsMatchTheDrawings)
{
    if (!QImageReader::supportedImageFormats().contains("svg"))
        GTEST_SKIP() << "no SVG image reader (Debian's libqt6svg6) to compare with";
    for (bool frozen : {false, true})
        for (int scale : {1, 2}) {
            const MenuBarIcon icon{frozen};
            EXPECT_TRUE(closeTo(icon.image(scale, kInks[0]), icon.storedRendition(scale)))
                << icon.imageName().toStdString() << " at " << scale << "x";
        }
}

// The icon names its symbolic theme icon only where the theme has it: a
// status notifier host that cannot find a name shows nothing of it, so
// without the installed icons it gets the pictures alone.
TEST(MenuBarIcon, CarriesItsThemeNameWhereTheThemeHasIt)
{
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QIcon::setThemeSearchPaths({root.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    for (bool frozen : {false, true})
        EXPECT_EQ(MenuBarIcon{frozen}.icon(kInks[0]).name(), QString()) << frozen;

    // The files as the build installs them into the hicolor theme.
    QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("hicolor/symbolic/apps")));
    QFile index(dir.filePath(QStringLiteral("hicolor/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
                "[symbolic/apps]\nMinSize=8\nSize=16\nMaxSize=512\nContext=Applications\nType=Scalable\n");
    index.close();
    for (bool frozen : {false, true}) {
        const QString name = MenuBarIcon{frozen}.themeName() + QStringLiteral(".svg");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARNHALT_ICON_SOURCES "/") + name,
                                dir.filePath(QStringLiteral("hicolor/symbolic/apps/") + name)))
            << name.toStdString();
    }
    QIcon::setThemeSearchPaths({root.path()});
    for (bool frozen : {false, true})
        EXPECT_EQ(MenuBarIcon{frozen}.icon(kInks[0]).name(), MenuBarIcon{frozen}.themeName()) << frozen;

    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
}

namespace {

// Paints the icon into a tray cell of `cell` logical pixels at `dpr`.
QImage paintedCell(const QIcon& icon, int cell, qreal dpr)
{
    QImage canvas(QSize(cell, cell) * dpr, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, QRect(0, 0, cell, cell));
    painter.end();
    return canvas;
}

}  // namespace

// In a tray cell larger than the picture, the picture keeps its 18 x 18
// frame in the middle and is drawn for the cell's pixel density.
TEST(MenuBarIcon, PaintedIntoATrayCellKeepsItsFrameAndSharpness)
{
    const MenuBarIcon paused{true};
    const QColor ink(0x2e, 0x34, 0x36);
    const QIcon icon = paused.icon(ink);
    for (qreal dpr : {1.0, 2.0}) {
        const QImage cell = paintedCell(icon, 24, dpr);
        const int scale = static_cast<int>(dpr);
        EXPECT_EQ(cell.copy(QRect(QPoint(3, 3) * scale, QSize(18, 18) * scale)), paused.image(scale, ink)) << dpr;
        // Nothing outside the frame.
        const QRect frame(QPoint(3, 3) * scale, QSize(18, 18) * scale);
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x) {
                if (!frame.contains(x, y)) {
                    ASSERT_EQ(qAlpha(cell.pixel(x, y)), 0) << x << "," << y << " at " << dpr;
                }
            }
    }
}

// A status notifier host gets pictures that fill each size it is sent.
TEST(MenuBarIcon, PixmapsFillTheirSize)
{
    const MenuBarIcon resting{false};
    const QColor ink(0xee, 0xee, 0xec);
    const QIcon icon = resting.icon(ink);
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(18, 18), QSize(36, 36)}));
    EXPECT_EQ(icon.pixmap(QSize(18, 18), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              resting.image(1, ink));
    EXPECT_EQ(icon.pixmap(QSize(36, 36), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              resting.image(2, ink));
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 1.0).size(), QSize(16, 16));
}
