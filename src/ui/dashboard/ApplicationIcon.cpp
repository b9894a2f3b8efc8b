#include "ui/dashboard/ApplicationIcon.h"

#include "base/RegularFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QXmlStreamReader>

#include <utility>

namespace tarnhalt {
namespace {

constexpr int kCacheLimit = 200;
// Icon files are some kilobytes; anything far larger is not one.
constexpr qint64 kMaxIconBytes = 4 << 20;
// What decoding one picture may take, in MiB: a 2048-pixel square.
constexpr int kMaxDecodedMiB = 16;

QHash<QString, QIcon>& cache()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

QIcon placeholder()
{
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
}

// A scalable picture (SVG) kept as its bytes and drawn anew at each size.
class ScalableIconEngine final : public QIconEngine {
public:
    ScalableIconEngine(QByteArray bytes, QByteArray format, QSize natural)
        : bytes_(std::move(bytes)), format_(std::move(format)), natural_(natural)
    {
    }

    QIconEngine* clone() const override { return new ScalableIconEngine(*this); }
    QString key() const override { return QStringLiteral("tarnhalt-scalable"); }
    bool isNull() override { return natural_.isEmpty(); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return natural_.isEmpty() ? QSize() : natural_.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        if (actual.isEmpty())
            return {};
        const quint64 key = quint64(actual.width()) << 32 | quint64(actual.height());
        QPixmap drawn = drawn_.value(key);
        if (drawn.isNull()) {
            QBuffer buffer(&bytes_);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, format_);
            reader.setScaledSize(actual);
            drawn = QPixmap::fromImage(reader.read());
            if (drawn_.size() >= 8)
                drawn_.clear();
            drawn_.insert(key, drawn);
        }
        // The style's look for a disabled or selected icon.
        return mode == QIcon::Normal || drawn.isNull() ? drawn : QIcon(drawn).pixmap(actual, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        const QSize shown = pm.deviceIndependentSize().toSize();
        painter->drawPixmap(QRect(QPoint(), shown).translated(rect.center() - QRect(QPoint(), shown).center()), pm);
    }

private:
    QByteArray bytes_;
    QByteArray format_;
    QSize natural_;
    QHash<quint64, QPixmap> drawn_;  // by width and height
};

// Whether an SVG document is one Qt's SVG reader draws from these bytes
// alone: an <image> that names a file has the reader open that file itself,
// and a FIFO there would hang it. Compressed documents (.svgz) cannot be
// looked into here.
bool isSelfContainedSvg(const QByteArray& svg)
{
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("image"))
            continue;
        for (const QXmlStreamAttribute& a : xml.attributes())
            if (a.name() == QLatin1String("href") && !a.value().trimmed().startsWith(QLatin1String("data:")))
                return false;
    }
    return !xml.hasError();
}

// An icon file's pictures, from its bytes (every size an .ico holds).
QIcon iconFromBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kMaxDecodedMiB);
    const QByteArray format = reader.format();
    if (format == "svg" || format == "svgz") {
        if (!isSelfContainedSvg(bytes))
            return {};
        const QSize natural = reader.size();
        buffer.close();
        if (natural.isEmpty())
            return {};
        return QIcon(new ScalableIconEngine(std::move(bytes), format, natural));
    }
    QIcon icon;
    QList<QSize> sizes;
    for (int i = 0; i < 16 && reader.canRead(); ++i) {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        if (!sizes.contains(image.size()))  // the frames of an animation: the first
            icon.addPixmap(QPixmap::fromImage(image));
        sizes.append(image.size());
    }
    return icon;
}

QIcon load(const QString& name)
{
    if (name.isEmpty())
        return placeholder();
    if (QFileInfo(name).isAbsolute()) {
        // The entry may name a FIFO, a device or a huge file: it is read
        // without blocking, and only when it is a small regular file.
        const RegularFileRead file = readRegularFile(name, kMaxIconBytes);
        const QIcon icon = file.ok() ? iconFromBytes(file.bytes) : QIcon();
        return icon.isNull() ? placeholder() : icon;
    }
    return QIcon::fromTheme(name, placeholder());
}

}  // namespace

QIcon applicationIcon(const std::optional<QString>& bundlePath, const QString& iconName)
{
    if (!bundlePath)
        return placeholder();
    // Two programs run by one interpreter share a bundle path, so the name
    // is part of the key.
    const QString key = *bundlePath + u'\n' + iconName;
    auto& icons = cache();
    if (const auto it = icons.constFind(key); it != icons.constEnd())
        return *it;
    const QIcon icon = load(iconName);
    if (icons.size() > kCacheLimit)
        icons.clear();
    icons.insert(key, icon);
    return icon;
}

int applicationIconCacheSize()
{
    return static_cast<int>(cache().size());
}

}  // namespace tarnhalt
