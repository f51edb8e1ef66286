#include "data/services/bounded_picture.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QImageReader>
#include <algorithm>

namespace orvia {

namespace {

// The formats the back office sends, told by their first bytes: the reader is made for that format
// alone, so no other format's reader probes the bytes, and bytes of no such format are refused
// before any reader is made.
const char* formatOf(const QByteArray& bytes) {
    const QByteArrayView head = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 8));
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("\xFF\xD8"))
        return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    if (head.startsWith("BM"))
        return "bmp";
    if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6')
        return "ppm"; // and its grey and black-and-white kinds
    if (head.startsWith("/* XPM"))
        return "xpm";
    // Icons and X bitmaps, as a logo may come: read before, so still read.
    if (head.startsWith(QByteArrayView("\x00\x00\x01\x00", 4)))
        return "ico";
    if (head.startsWith("#define"))
        return "xbm";
    return nullptr;
}

struct PictureReader {
    QBuffer buffer;
    QImageReader reader;

    PictureReader(const QByteArray& bytes, const char* format) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(true);
    }
};

// The format to read the bytes as: the one asked for, else the one their first bytes tell.
const char* readAs(const QByteArray& bytes, const char* format) {
    return format ? format : formatOf(bytes);
}

} // namespace

QSize BoundedPicture::announcedSize(const QByteArray& bytes, const char* format) {
    const char* as = readAs(bytes, format);
    if (bytes.isEmpty() || !as)
        return {};
    PictureReader r(bytes, as);
    return r.reader.size();
}

bool BoundedPicture::withinLimits(QSize size, PictureLimits limits) {
    return size.isValid() && !size.isEmpty() && size.width() <= limits.side && size.height() <= limits.side &&
           qint64(size.width()) * size.height() <= limits.pixels;
}

QSize BoundedPicture::fitWithin(QSize size, QSize box) {
    if (size.isEmpty() || box.isEmpty())
        return {};
    const double scale = std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
    return {std::clamp(int(size.width() * scale + 0.5), 1, box.width()),
            std::clamp(int(size.height() * scale + 0.5), 1, box.height())};
}

QImage BoundedPicture::decode(const QByteArray& bytes, QSize scaledSize, const char* format, QString* error,
                              PictureLimits limits) {
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    const auto tooLarge = [&fail](QSize size) {
        return fail(QStringLiteral("imagen demasiado grande (%1x%2)").arg(size.width()).arg(size.height()));
    };
    if (bytes.isEmpty())
        return fail(QStringLiteral("imagen vacía"));
    const char* as = readAs(bytes, format);
    if (!as)
        return fail(QStringLiteral("formato de imagen no reconocido"));
    PictureReader r(bytes, as);
    const QSize size = r.reader.size();
    if (!size.isValid())
        return fail(QStringLiteral("formato de imagen no reconocido"));
    if (!withinLimits(size, limits))
        return tooLarge(size);
    const bool scaled = scaledSize.isValid() && !scaledSize.isEmpty();
    if (scaled && !withinLimits(scaledSize, limits))
        return tooLarge(scaledSize);
    if (scaled && scaledSize != size)
        r.reader.setScaledSize(scaledSize);
    // The header may announce less than the picture holds: the reader itself stops at the limits too,
    // at the deepest pixels it decodes into (8 bytes).
    r.reader.setAllocationLimit(int((limits.pixels * 8 + (1 << 20) - 1) >> 20));
    QImage img = r.reader.read();
    if (img.isNull())
        return fail(QStringLiteral("formato de imagen no reconocido"));
    if (!withinLimits(img.size(), limits))
        return tooLarge(img.size());
    // Some formats take the asked size only as a hint.
    if (scaled && img.size() != scaledSize)
        img = img.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

} // namespace orvia
