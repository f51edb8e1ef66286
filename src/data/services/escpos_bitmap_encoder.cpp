/*
 * Turns a picture into the ESC/POS bytes that print it as centred black dots, in 24-row column
 * bands or in raster bands. Both routes convert to ARGB32 and let isDark settle each pixel, so
 * they agree on what is black. The raster route packs the whole picture once and slices the
 * result, while the column route reads the pixels band by band. A null picture gives no bytes, not
 * even the centring command.
 */
#include "data/services/escpos_bitmap_encoder.h"

#include "data/services/receipt_builder.h"

namespace orvia {

namespace {
QImage asArgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

bool EscPosBitmapEncoder::isDark(QRgb pixel) {
    // Transparent areas count as paper.
    const int a = qAlpha(pixel);
    const int lum = (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
    // Blends the grey over white by its alpha: black at alpha 128 gives 127 and prints, at alpha
    // 127 it gives 128 and stays paper.
    const int onWhite = (lum * a + 255 * (255 - a)) / 255;
    return onWhite < 128;
}

QByteArray EscPosBitmapEncoder::packRows(const QImage& image, int* bytesPerRow) {
    const QImage img = asArgb(image);
    const int w = img.width();
    const int h = img.height();
    const int stride = (w + 7) / 8;
    if (bytesPerRow)
        *bytesPerRow = stride;
    // Starting from zeros keeps the padding bits white: 10 pixels take 2 bytes, and pixel 9 sets
    // 0x40 in the second.
    QByteArray out(stride * h, '\0');
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        char* dst = out.data() + y * stride;
        for (int x = 0; x < w; ++x) {
            if (isDark(line[x]))
                dst[x / 8] = char(uchar(dst[x / 8]) | (0x80 >> (x % 8)));
        }
    }
    return out;
}

QByteArray EscPosBitmapEncoder::columnBitmap(const QImage& image) const {
    QByteArray out;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return out;
    const QImage img = asArgb(image);
    // The width travels in two bytes, so columns past 65535 are dropped.
    const int w = std::min(img.width(), 0xFFFF);
    const int h = img.height();
    const int band = 24;
    out.append(escpos::ESC).append(0x61).append(0x01);
    out.append(escpos::ESC).append(0x33).append(char(band));
    for (int top = 0; top < h; top += band) {
        out.append(escpos::ESC)
            .append(0x2A)
            .append(char(33))
            .append(char(w & 0xFF))
            .append(char((w >> 8) & 0xFF));
        for (int x = 0; x < w; ++x) {
            for (int slice = 0; slice < 3; ++slice) {
                uchar b = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int y = top + slice * 8 + bit;
                    // Rows below the picture stay white: 30 rows fill only 6 of the second band's
                    // 24.
                    if (y < h && isDark(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]))
                        b |= uchar(0x80 >> bit);
                }
                out.append(char(b));
            }
        }
        out.append('\n');
    }
    out.append(escpos::ESC).append(0x32);
    return out;
}

QByteArray EscPosBitmapEncoder::rasterBitmap(const QImage& image) const {
    QByteArray out;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return out;
    int stride = 0;
    const QByteArray rows = packRows(image, &stride);
    const int h = image.height();
    // At least one row, or the loop would never advance; 600 rows at 256 go out as 256, 256 and
    // 88.
    const int maxRows = std::max(1, m_profile.maxRasterRows);
    out.append(escpos::ESC).append(0x61).append(0x01);
    for (int top = 0; top < h; top += maxRows) {
        const int bandRows = std::min(maxRows, h - top);
        out.append(escpos::GS).append(0x76).append(0x30).append(char(0));
        out.append(char(stride & 0xFF)).append(char((stride >> 8) & 0xFF));
        out.append(char(bandRows & 0xFF)).append(char((bandRows >> 8) & 0xFF));
        out.append(rows.mid(top * stride, bandRows * stride));
    }
    return out;
}

} // namespace orvia
