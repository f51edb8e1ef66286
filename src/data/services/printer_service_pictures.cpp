// The pictures of the documents: the logo, the tax stamp cut out of the PDF and the QR codes.

#include "data/services/printer_service.h"

#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/qr_image.h"
#include "data/services/receipt_builder.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

namespace orvia {

// Fetches and prepares the images that go on a receipt and appends them to a ReceiptBuilder as
// printer bytes. Logos are downloaded, scaled and encoded as column bitmaps; QR codes become
// raster bitmaps, or are left to the printer's own command when there is no picture; the tax stamp
// is cut as a JPEG out of a PDF's raw bytes. A picture that cannot be had comes back as a null
// image, so the document can go on without it.
QImage PrinterService::generateQrImage(const QString& text, int moduleSize) {
    if (text.isEmpty())
        return {};
    QString error;
    QImage img = QrImage::render(text, moduleSize, &error);
    if (img.isNull())
        qDebug().noquote() << QStringLiteral("Error al generar imagen de código QR: ") + error;
    return img;
}

// False means only that the service was destroyed during the download, and the caller must stop; a
// missing or undecodable logo still gives true. b must outlive the await because it is held by
// reference.
QCoro::Task<bool> PrinterService::_appendLogo(ReceiptBuilder& b, std::optional<QString> logoUrl) {
    if (!logoUrl || logoUrl->isEmpty())
        co_return true;
    QPointer self(this);
    const QImage logo = co_await _loadImageBytesFromUrl(*logoUrl);
    if (!self)
        co_return false;
    if (!logo.isNull())
        b.addRawBytes(EscPosBitmapEncoder(co_await _getProfile()).columnBitmap(logo));
    co_return true;
}

// Tries the texts in order of preference and returns the first that can be used, its picture
// fitted to printableDots(). Given a link too long for a symbol and then a short text that fits,
// it returns the short text. nullopt means that none could be used.
std::optional<PrinterService::QrCode> PrinterService::chooseQr(const QStringList& texts,
                                                               int maxModule) const {
    const int dots = config.printableDots();
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        const QrImage::Fitted fitted = QrImage::fit(text, maxModule, dots);
        switch (fitted.failure) {
        case QrImage::Failure::None:
            return QrCode{text, fitted.image};
        case QrImage::Failure::Encoder:
            // Not a matter of size: the printer may still draw it itself.
            qDebug().noquote() << QStringLiteral("Error al generar imagen de código QR: ") + fitted.error;
            return QrCode{text, QImage()};
        case QrImage::Failure::TooLong:
        case QrImage::Failure::TooWide:
        case QrImage::Failure::Empty:
            // A printer cannot draw such a symbol either: the next code takes its place.
            qDebug().noquote()
                << QStringLiteral("Código QR no impreso (%1); se usa el siguiente código.").arg(fitted.error);
            break;
        }
    }
    return std::nullopt;
}

// A null picture marks the Encoder case of chooseQr, for which the printer draws the text itself
// with nativeModule as module size.
QCoro::Task<> PrinterService::_appendQr(ReceiptBuilder& b, QrCode code, int nativeModule) {
    if (!code.picture.isNull())
        b.addRawBytes(EscPosBitmapEncoder(co_await _getProfile()).rasterBitmap(code.picture));
    else
        b.qrCode(code.text, nativeModule);
}

QCoro::Task<QImage> PrinterService::_loadImageBytesFromUrl(QString url) {
    if (url.isEmpty())
        co_return QImage();
    QPointer self(this);
    const BoundedDownload::Result d = co_await BoundedDownload::get(m_nam, QUrl(url), downloadLimits());
    if (!self)
        co_return QImage();
    if (d.failed()) {
        qDebug().noquote() << QStringLiteral("No se pudo cargar o decodificar imagen del logo: ") + d.error;
        co_return QImage();
    }
    if (d.status != 200)
        co_return QImage();
    const QImage img = QImage::fromData(d.bytes);
    if (img.isNull()) {
        qDebug().noquote() << QStringLiteral("No se pudo cargar o decodificar imagen del logo: ") +
                                  QStringLiteral("formato de imagen no reconocido");
        co_return QImage();
    }
    // The height follows the width, so a 440 by 200 logo becomes 220 by 100 on wide paper;
    // narrower logos are enlarged.
    co_return img.scaledToWidth(config.narrowPaper() ? 160 : 220, Qt::SmoothTransformation);
}

QCoro::Task<QImage> PrinterService::_fetchTimbreFromPdf(QString url) {
    qDebug().noquote() << QStringLiteral("[Timbre TED] Descargando PDF para extraer Timbre SII: ") + url;
    QPointer self(this);
    const BoundedDownload::Result d = co_await BoundedDownload::get(m_nam, QUrl(url), downloadLimits());
    if (!self)
        co_return QImage();
    if (d.failed()) {
        qDebug().noquote() << QStringLiteral("[Timbre TED] Error extrayendo Timbre SII del PDF: ") + d.error;
        co_return QImage();
    }
    if (d.status != 200 || d.bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[Timbre TED] Error descargando PDF: HTTP ") +
                                  QString::number(d.status);
        co_return QImage();
    }
    // The stamp runs from the first JPEG start marker to the last JPEG end marker after it.
    const QByteArray& b = d.bytes;
    const qsizetype n = b.size();
    qsizetype s = -1;
    // The bound i + 2 < n keeps the three-byte test inside the data and, the index being signed,
    // skips the loop for fewer than three bytes. The uchar casts are needed because a signed char
    // holding 0xFF would compare as -1.
    for (qsizetype i = 0; i + 2 < n; ++i)
        if (uchar(b[i]) == 0xFF && uchar(b[i + 1]) == 0xD8 && uchar(b[i + 2]) == 0xFF) {
            s = i;
            break;
        }
    if (s < 0)
        co_return QImage();
    qsizetype e = -1;
    for (qsizetype i = n - 2; i > s; --i)
        if (uchar(b[i]) == 0xFF && uchar(b[i + 1]) == 0xD9) {
            e = i;
            break;
        }
    if (e < 0)
        co_return QImage();
    // The length takes in both bytes of the end marker: with s = 100 and e = 500, 402 bytes are
    // cut, up to index 501.
    const QImage img = QImage::fromData(b.mid(s, e + 2 - s), "JPEG");
    if (img.isNull()) {
        qDebug().noquote() << QStringLiteral("[Timbre TED] Error extrayendo Timbre SII del PDF: ") +
                                  QStringLiteral("la imagen JPEG no se pudo decodificar");
        co_return QImage();
    }
    qDebug().noquote() << QStringLiteral("[Timbre TED] ¡Timbre SII extraído exitosamente! (%1x%2)")
                              .arg(img.width())
                              .arg(img.height());
    co_return img;
}

} // namespace orvia
