#include "ui/dashboard/ApplicationIcon.h"
#include "support/TempDir.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // The cache is the process's, and earlier tests may have filled it: a
    // full cache is emptied by the next miss, leaving that one entry.
    for (int i = 0; applicationIconCacheSize() < 201; ++i)
        applicationIcon(QStringLiteral("/opt/Earlier%1").arg(i), QString());
    applicationIcon(QStringLiteral("/opt/Start"), QString());
    ASSERT_EQ(applicationIconCacheSize(), 1);
    applicationIcon(std::nullopt, red);
    EXPECT_EQ(applicationIconCacheSize(), 1);

    EXPECT_EQ(centre(applicationIcon(QStringLiteral("/opt/Red"), red)), QColor(Qt::red));
    // Two scripts of one interpreter share a bundle path but not their icons.
    EXPECT_EQ(centre(applicationIcon(QStringLiteral("/usr/bin/python3"), red)), QColor(Qt::red));
    EXPECT_EQ(centre(applicationIcon(QStringLiteral("/usr/bin/python3"), blue)), QColor(Qt::blue));
    // Cached: the file is not read again.
    ASSERT_TRUE(QFile::remove(red));
    EXPECT_EQ(centre(applicationIcon(QStringLiteral("/opt/Red"), red)), QColor(Qt::red));

    for (int i = 0; applicationIconCacheSize() < 201; ++i)
        applicationIcon(QStringLiteral("/opt/App%1").arg(i), QString());
    EXPECT_EQ(applicationIconCacheSize(), 201);
    applicationIcon(QStringLiteral("/opt/OneMore"), QString());
    EXPECT_EQ(applicationIconCacheSize(), 1);
}

// A scalable icon file is drawn at each size it is asked for.
TEST(ApplicationIcon, AnSvgFileIsDrawnAtEverySize)
{
    TempDir dir;
    const QString svg = dir.write("green.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                                               "<rect width='16' height='16' fill='#00ff00'/></svg>");
    const QIcon icon = applicationIcon(QStringLiteral("/opt/Green"), svg);
    ASSERT_FALSE(icon.isNull());
    for (int side : {16, 64, 256}) {
        const QImage image = icon.pixmap(side, side).toImage();
        EXPECT_EQ(image.size(), QSize(side, side));
        EXPECT_EQ(image.pixelColor(side / 2, side / 2), QColor(Qt::green)) << side;
    }
}

// Whatever an entry names as its icon file, drawing its row never blocks on
// it: a FIFO, a device, a folder, a file too large for an icon or a picture
// that has another file read gives the placeholder.
TEST(ApplicationIcon, AnIconFileThatIsNoSmallRegularFileGivesThePlaceholder)
{
    TempDir dir;
    const QString fifo = dir.file("fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.file("zero.png");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString folder = dir.file("folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A real picture with 64 MiB of zeros after it.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString huge = dir.file("huge.png");
    ASSERT_TRUE(image.save(huge));
    ASSERT_TRUE(QFile(huge).resize(qint64(64) << 20));
    const QString linking =
        dir.write("linking.svg", "<svg xmlns='http://www.w3.org/2000/svg' "
                                 "xmlns:xlink='http://www.w3.org/1999/xlink' width='16' height='16'>"
                                 "<image width='16' height='16' xlink:href='" +
                                     fifo.toUtf8() + "'/></svg>");

    // Opening a FIFO for reading waits for a writer. Should the icon wait,
    // a writer comes after a while to set it free, and the test fails.
    std::atomic<bool> done = false, freed = false;
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                freed = true;
                ::close(fd);
            }
        }
    });
    const QImage placeholder = applicationIcon(QStringLiteral("/opt/None"), QString()).pixmap(16, 16).toImage();
    int n = 0;
    for (const QString& path : {fifo, zero, folder, huge, linking}) {
        const QIcon icon = applicationIcon(QStringLiteral("/opt/Hostile%1").arg(n++), path);
        EXPECT_EQ(icon.pixmap(16, 16).toImage(), placeholder) << path.toStdString();
    }
    done = true;
    writer.join();
    EXPECT_FALSE(freed) << "the icon waited for a writer on the FIFO";
}
