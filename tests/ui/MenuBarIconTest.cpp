#include "ui/MenuBarIcon.h"

#include <QImageReader>
#include <QPainter>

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

}  // namespace

// 18 x 18 at 1x, 36 x 36 at 2x, drawn at that size rather than blown up,
// in one colour that reads on light and dark panels alike.
TEST_P(MenuBarIconPicture, IsMonochromeAndDrawnForItsScale)
{
    const auto [frozen, scale] = GetParam();
    const MenuBarIcon icon{frozen};
    const QImage picture = icon.image(scale);
    ASSERT_EQ(picture.size(), QSize(18, 18) * scale);
    // Edge pixels unpremultiply to within a step or two of the ink.
    const std::set<QRgb> ink = inkColours(picture);
    ASSERT_FALSE(ink.empty());
    for (QRgb c : ink) {
        EXPECT_EQ(qRed(c), qGreen(c));
        EXPECT_EQ(qGreen(c), qBlue(c));
        EXPECT_NEAR(qGray(c), qGray(*ink.begin()), 4);
    }
    EXPECT_GT(qGray(*ink.begin()), 0x60);
    EXPECT_LT(qGray(*ink.begin()), 0xb0);
    if (scale == 2) {
        const QImage blownUp = icon.image(1).scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
    for (int scale : {1, 2})
        EXPECT_NE(MenuBarIcon{false}.image(scale), MenuBarIcon{true}.image(scale));
}

// The stored renditions serve where no SVG reader is installed: they must
// be the drawings as they are now.
TEST(MenuBarIcon, StoredRenditionsMatchTheDrawings)
{
    if (!QImageReader::supportedImageFormats().contains("svg"))
        GTEST_SKIP() << "no SVG image reader (Debian's libqt6svg6) to compare with";
    for (bool frozen : {false, true})
        for (int scale : {1, 2}) {
            const MenuBarIcon icon{frozen};
            EXPECT_TRUE(closeTo(icon.image(scale), icon.storedRendition(scale)))
                << icon.imageName().toStdString() << " at " << scale << "x";
        }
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
    const QIcon icon = paused.icon();
    for (qreal dpr : {1.0, 2.0}) {
        const QImage cell = paintedCell(icon, 24, dpr);
        const int scale = static_cast<int>(dpr);
        EXPECT_EQ(cell.copy(QRect(QPoint(3, 3) * scale, QSize(18, 18) * scale)), paused.image(scale)) << dpr;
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
    const QIcon icon = resting.icon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(18, 18), QSize(36, 36)}));
    EXPECT_EQ(icon.pixmap(QSize(18, 18), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              resting.image(1));
    EXPECT_EQ(icon.pixmap(QSize(36, 36), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              resting.image(2));
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 1.0).size(), QSize(16, 16));
}
