#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace orvia {

// How large a picture may be, announced or decoded.
struct PictureLimits {
    qint64 pixels = 16'000'000; // a little over 4000 x 4000
    int side = 8192;
};

// Pictures that come from outside (logos, tax stamps, product pictures). A few hundred bytes of PNG can
// announce a picture of many gigabytes once decoded or scaled, so the size in the header is read first
// and anything beyond the limits is refused before a single row is decoded. The formats read are those
// the back office sends, told by their first bytes: PNG, JPEG, GIF, BMP, PPM (PGM, PBM), XPM, ICO and
// XBM; any other bytes are no picture.
class BoundedPicture {
public:
    BoundedPicture() = delete;

    static constexpr qint64 kMaxPixels = PictureLimits{}.pixels;
    static constexpr int kMaxSide = PictureLimits{}.side;

    // The picture decoded at scaledSize (its own size when empty), whatever size its format gives; a
    // null picture, with the reason in error, when the bytes are no picture or one beyond the limits,
    // announced or decoded. format may be null.
    static QImage decode(const QByteArray& bytes, QSize scaledSize = {}, const char* format = nullptr,
                         QString* error = nullptr, PictureLimits limits = {});
    // The size in the picture's header; invalid when the bytes are no readable picture.
    static QSize announcedSize(const QByteArray& bytes, const char* format = nullptr);
    // Whether a picture of this size may be decoded at all.
    static bool withinLimits(QSize size, PictureLimits limits = {});
    // size scaled to fit box, keeping its proportions, never below one pixel a side.
    static QSize fitWithin(QSize size, QSize box);
};

} // namespace orvia
