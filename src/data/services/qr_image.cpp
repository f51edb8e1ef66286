#include "data/services/qr_image.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <qrencode.h>

namespace orvia {

namespace {

using Code = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

Code encode(const QByteArray& data) {
    errno = 0;
    return Code(QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                                  0, QR_ECLEVEL_M),
                &QRcode_free);
}

QImage paint(const QRcode& code, int moduleSize) {
    const int n = code.width;
    const int side = moduleSize * (n + 4);
    QImage img(side, side, QImage::Format_Grayscale8);
    img.fill(255);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (!(code.data[r * n + c] & 0x01))
                continue;
            for (int dy = 0; dy < moduleSize; ++dy) {
                uchar* line = img.scanLine(moduleSize * (r + 2) + dy);
                std::memset(line + moduleSize * (c + 2), 0, size_t(moduleSize));
            }
        }
    }
    return img;
}

} // namespace

QImage QrImage::render(const QString& text, int moduleSize, QString* error) {
    const Fitted f = fit(text, moduleSize, INT_MAX, moduleSize);
    if (error)
        *error = f.error;
    return f.image;
}

QrImage::Fitted QrImage::fit(const QString& text, int maxModule, int maxWidth, int minModule) {
    Fitted out;
    const auto fail = [&out](Failure why, const QString& error) {
        out.failure = why;
        out.error = error;
        return out;
    };
    if (text.isEmpty())
        return fail(Failure::Empty, QStringLiteral("texto vacío"));
    if (maxModule < 1 || minModule < 1 || minModule > maxModule)
        return fail(Failure::Encoder, QStringLiteral("tamaño de módulo inválido"));
    const QByteArray data = text.toUtf8();
    const Code code = encode(data);
    if (!code) {
        if (errno == ERANGE)
            return fail(Failure::TooLong,
                        QStringLiteral("%1 bytes exceden la capacidad de un código QR").arg(data.size()));
        return fail(Failure::Encoder, QString::fromLocal8Bit(std::strerror(errno ? errno : EINVAL)));
    }
    const int side = code->width + 4;
    const int module = std::min(maxModule, maxWidth / side);
    if (module < minModule)
        return fail(Failure::TooWide, QStringLiteral("%1 módulos no caben en %2 puntos con módulos de %3")
                                          .arg(side)
                                          .arg(maxWidth)
                                          .arg(minModule));
    out.moduleSize = module;
    out.image = paint(*code, module);
    return out;
}

} // namespace orvia
