#include "data/services/bounded_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>

namespace orvia {

namespace {

struct PictureReader {
    QBuffer buffer;
    QImageReader reader;

    PictureReader(const QByteArray& bytes, const char* format) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        if (format)
            reader.setFormat(format);
        reader.setAutoTransform(true);
    }
};

} // namespace

QSize BoundedPicture::announcedSize(const QByteArray& bytes, const char* format) {
    if (bytes.isEmpty())
        return {};
    PictureReader r(bytes, format);
    return r.reader.size();
}

bool BoundedPicture::withinLimits(QSize size) {
    return size.isValid() && !size.isEmpty() && size.width() <= kMaxSide && size.height() <= kMaxSide &&
           qint64(size.width()) * size.height() <= kMaxPixels;
}

QSize BoundedPicture::fitWithin(QSize size, QSize box) {
    if (size.isEmpty() || box.isEmpty())
        return {};
    const double scale = std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
    return {std::clamp(int(size.width() * scale + 0.5), 1, box.width()),
            std::clamp(int(size.height() * scale + 0.5), 1, box.height())};
}

QImage BoundedPicture::decode(const QByteArray& bytes, QSize scaledSize, const char* format, QString* error) {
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
    PictureReader r(bytes, format);
    const QSize size = r.reader.size();
    if (!size.isValid())
        return fail(QStringLiteral("formato de imagen no reconocido"));
    if (!withinLimits(size))
        return tooLarge(size);
    const bool scaled = scaledSize.isValid() && !scaledSize.isEmpty();
    if (scaled && !withinLimits(scaledSize))
        return tooLarge(scaledSize);
    if (scaled && scaledSize != size)
        r.reader.setScaledSize(scaledSize);
    // The header may announce less than the picture holds: the reader itself stops at the limits too,
    // at the deepest pixels it decodes into (8 bytes).
    r.reader.setAllocationLimit(int((kMaxPixels * 8 + (1 << 20) - 1) >> 20));
    QImage img = r.reader.read();
    if (img.isNull())
        return fail(QStringLiteral("formato de imagen no reconocido"));
    if (!withinLimits(img.size()))
        return tooLarge(img.size());
    // Some formats take the asked size only as a hint.
    if (scaled && img.size() != scaledSize)
        img = img.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

} // namespace orvia
