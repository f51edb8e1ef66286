#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace orvia {

// What the bitmap encoder may assume of the receipt printer.
struct EscPosProfile {
    QString name = QStringLiteral("default");
    int maxRasterRows = 256; // GS v 0 images go out in bands no taller than this
    int columnBandDots = 24; // ESC * mode 33 prints 24 dots per pass

    static EscPosProfile standard() { return {}; }
};

// Our ESC/POS picture encoder: pictures become black dots (dark pixels over white), centred.
class EscPosBitmapEncoder {
public:
    explicit EscPosBitmapEncoder(EscPosProfile profile = EscPosProfile::standard()) : m_profile(profile) {}

    // ESC * mode 33 (24-dot double density) bands with a 24-dot line spacing, restored after.
    QByteArray columnBitmap(const QImage& image) const;
    // GS v 0 mode 0, in bands of at most maxRasterRows rows.
    QByteArray rasterBitmap(const QImage& image) const;

    // One bit per pixel, rows padded to whole bytes, most significant bit leftmost; 1 is black.
    static QByteArray packRows(const QImage& image, int* bytesPerRow);
    static bool isDark(QRgb pixel);

private:
    EscPosProfile m_profile;
};

} // namespace orvia
