#include "data/services/qr_image.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <qrencode.h>

namespace orvia {

QImage QrImage::render(const QString& text, int moduleSize, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (text.isEmpty())
        return fail(QStringLiteral("texto vacío"));
    if (moduleSize < 1)
        return fail(QStringLiteral("tamaño de módulo inválido"));
    const QByteArray data = text.toUtf8();
    errno = 0;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return fail(QString::fromLocal8Bit(std::strerror(errno ? errno : EINVAL)));
    const int n = code->width;
    const int side = moduleSize * (n + 4);
    QImage img(side, side, QImage::Format_Grayscale8);
    img.fill(255);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (!(code->data[r * n + c] & 0x01))
                continue;
            for (int dy = 0; dy < moduleSize; ++dy) {
                uchar* line = img.scanLine(moduleSize * (r + 2) + dy);
                std::memset(line + moduleSize * (c + 2), 0, size_t(moduleSize));
            }
        }
    }
    return img;
}

} // namespace orvia
