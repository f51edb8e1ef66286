// The pictures of the documents: the logo, the tax stamp cut out of the PDF and the QR codes.

#include "data/services/document_pictures.h"

#include "core/utils/worker.h"
#include "data/services/bounded_picture.h"
#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/qr_image.h"

#include <QCoroFuture>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QUrl>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <numeric>
#include <vector>

namespace orvia {

DocumentPictures::DocumentPictures(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent), m_manager(manager) {}

QImage DocumentPictures::generateQrImage(const QString& text, int moduleSize) {
    if (text.isEmpty())
        return {};
    QString error;
    QImage img = QrImage::render(text, moduleSize, &error);
    if (img.isNull())
        qDebug().noquote() << QStringLiteral("Error al generar imagen de código QR: ") + error;
    return img;
}

std::optional<PrintedQr> DocumentPictures::chooseQr(const QStringList& texts, int maxModule,
                                                    int printableDots) {
    for (const QString& text : texts) {
        if (text.isEmpty())
            continue;
        const QrImage::Fitted fitted = QrImage::fit(text, maxModule, printableDots);
        switch (fitted.failure) {
        case QrImage::Failure::None:
            return PrintedQr{text, fitted.image};
        case QrImage::Failure::Encoder:
            // Not a matter of size: the printer may still draw it itself.
            qDebug().noquote() << QStringLiteral("Error al generar imagen de código QR: ") + fitted.error;
            return PrintedQr{text, QImage()};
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

QCoro::Task<std::optional<BoundedDownload::Result>> DocumentPictures::get(QString url) {
    QPointer self(this);
    BoundedDownload::Result r = co_await BoundedDownload::get(m_manager, QUrl(url), m_limits);
    if (!self)
        co_return std::nullopt;
    co_return r;
}

QCoro::Task<QImage> DocumentPictures::loadImageBytesFromUrl(QString url, PrinterConfig paper) {
    if (url.isEmpty())
        co_return QImage();
    const int width = paper.narrowPaper() ? 160 : 220;
    if (m_logo.url == url && m_logo.width == width && !m_logo.picture.isNull()) {
        // A copy: what co_return is given may be moved from.
        QImage kept = m_logo.picture;
        co_return kept;
    }
    QPointer self(this);
    const std::optional<BoundedDownload::Result> got = co_await get(url);
    if (!got)
        co_return QImage();
    const BoundedDownload::Result& d = *got;
    if (d.failed()) {
        qDebug().noquote() << QStringLiteral("No se pudo cargar o decodificar imagen del logo: ") + d.error;
        co_return QImage();
    }
    if (d.status != 200)
        co_return QImage();
    // The logo takes the paper's logo width, smaller ones enlarged, but never more than a few
    // centimetres of paper: a very tall picture is fitted to the height instead.
    const QSize size = BoundedPicture::announcedSize(d.bytes);
    QSize target;
    if (size.isValid() && !size.isEmpty()) {
        target =
            QSize(width, std::max(1, int((qint64(size.height()) * width + size.width() / 2) / size.width())));
        if (target.height() > kLogoMaxHeight)
            target = BoundedPicture::fitWithin(size, {width, kLogoMaxHeight});
    }
    // Decoded at the size it prints, off the screen's loop: a large logo takes a while.
    struct Decoded {
        QImage picture;
        QString error;
    };
    QFuture<Decoded> work = runOnWorker([bytes = d.bytes, target] {
        Decoded out;
        if (!target.isEmpty())
            out.picture = BoundedPicture::decode(bytes, target, nullptr, &out.error);
        return out;
    });
    const Decoded decoded = co_await work;
    if (!self)
        co_return QImage();
    if (decoded.picture.isNull()) {
        qDebug().noquote() << QStringLiteral("No se pudo cargar o decodificar imagen del logo: ") +
                                  (decoded.error.isEmpty() ? QStringLiteral("formato de imagen no reconocido")
                                                           : decoded.error);
        co_return QImage();
    }
    m_logo = {url, width, decoded.picture};
    co_return decoded.picture;
}

namespace {

// Whether each pixel of a row is dark, as the printer will print it. Written so that the compiler
// can take many pixels at once: a stamp may hold millions of them.
void darkRow(const QImage& picture, int y, std::vector<uchar>& out) {
    const int w = picture.width();
    uchar* __restrict dst = out.data();
    switch (picture.format()) {
    case QImage::Format_Grayscale8: {
        const uchar* __restrict src = picture.constScanLine(y);
        for (int x = 0; x < w; ++x)
            dst[x] = uchar(src[x] < 128);
        return;
    }
    case QImage::Format_RGB32: {
        // Opaque: the same test as for any pixel, without the alpha.
        const quint32* __restrict src = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        int x = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time, in the same whole numbers: blue, green and red times their weight.
        const __m128i weights = _mm_setr_epi16(114, 587, 299, 0, 114, 587, 299, 0);
        const __m128i limit = _mm_set1_epi32(128 * 1000);
        const __m128i zero = _mm_setzero_si128();
        const auto four = [&](const quint32* p) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128 lo = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(px, zero), weights));
            const __m128 hi = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(px, zero), weights));
            const __m128i lum =
                _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))),
                              _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))));
            return _mm_cmplt_epi32(lum, limit);
        };
        for (; x + 16 <= w; x += 16) {
            const __m128i dark = _mm_packs_epi16(_mm_packs_epi32(four(src + x), four(src + x + 4)),
                                                 _mm_packs_epi32(four(src + x + 8), four(src + x + 12)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_and_si128(dark, _mm_set1_epi8(1)));
        }
#endif
        for (; x < w; ++x) {
            const quint32 p = src[x];
            const quint32 lum = ((p >> 16) & 0xffu) * 299u + ((p >> 8) & 0xffu) * 587u + (p & 0xffu) * 114u;
            dst[x] = uchar(lum < 128u * 1000u);
        }
        return;
    }
    default: {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = EscPosBitmapEncoder::isDark(row[x]);
    }
    }
}

// The largest n by which every n x n block of the picture is one colour: the greatest common divisor
// of the width, the height and every place where a row turns from dark to light or back, or where a
// row differs from the one above it. One pass over the pixels; a result below least is answered as
// 1 as soon as it is known, since no factor of it would do.
int blockFactor(const QImage& picture, int least) {
    const int w = picture.width();
    const int h = picture.height();
    int g = std::gcd(w, h);
    const size_t width = static_cast<size_t>(w);
    std::vector<uchar> previous(width), current(width);
    const qsizetype rowBytes = qsizetype(w) * picture.depth() / 8;
    for (int y = 0; y < h && g >= least; ++y) {
        // A row whose bytes repeat the row above turns where that one did.
        if (y > 0 &&
            std::memcmp(picture.constScanLine(y), picture.constScanLine(y - 1), size_t(rowBytes)) == 0)
            continue;
        darkRow(picture, y, current);
        if (y > 0 && current == previous)
            continue;
        if (y > 0)
            g = std::gcd(g, y);
        for (int x = 1; x < w && g >= least; ++x)
            if (current[size_t(x)] != current[size_t(x) - 1] && x % g != 0)
                g = std::gcd(g, x);
        std::swap(previous, current);
    }
    return g >= least ? g : 1;
}

} // namespace

QImage DocumentPictures::scaleTimbre(const QImage& timbre, int maxWidth, int printableWidth, int maxHeight) {
    // A PDF417 stops decoding when its modules come out of unequal widths, so the stamp only grows or
    // shrinks by whole factors, dot for dot. Shrinking by n is only taken when every n x n block of the
    // picture is one colour, so that no module is lost.
    const int w = timbre.width();
    const int h = timbre.height();
    if (w <= 0 || h <= 0)
        return timbre;
    // The smallest shrink that could fit the paper at all: the pixels are only read when shrinking is
    // needed, and a picture whose blocks are smaller than that is known as soon as they show.
    int least = 2;
    while (least <= std::min(w, h) && (w / least > printableWidth || h / least > maxHeight))
        ++least;
    std::optional<int> factor; // of every block, once read
    const auto shrinkFits = [&](int n) {
        if (!factor) {
            const QImage::Format f = timbre.format();
            factor = f == QImage::Format_Grayscale8 || f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
                         ? blockFactor(timbre, least)
                         : blockFactor(timbre.convertToFormat(QImage::Format_ARGB32), least);
        }
        return *factor % n == 0;
    };
    // Candidate sizes, largest first: enlargements, the picture itself, then shrinks.
    const auto largest = [&](int widthLimit) -> std::optional<QSize> {
        for (int n = std::max(1, printableWidth / w); n >= 1; --n)
            if (qint64(w) * n <= widthLimit && qint64(h) * n <= maxHeight)
                return QSize(w * n, h * n);
        for (int n = least; n <= w && n <= h; ++n)
            if (w % n == 0 && h % n == 0 && w / n <= printableWidth && w / n <= widthLimit &&
                h / n <= maxHeight && shrinkFits(n))
                return QSize(w / n, h / n);
        return std::nullopt;
    };
    std::optional<QSize> chosen = largest(maxWidth);
    if (!chosen)
        chosen = largest(printableWidth);
    if (chosen)
        return *chosen == timbre.size()
                   ? timbre
                   : timbre.scaled(*chosen, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QSize fitted = BoundedPicture::fitWithin(timbre.size(), {maxWidth, maxHeight});
    qDebug().noquote() << QStringLiteral(
                              "[Timbre TED] El timbre (%1x%2) no cabe en el papel a una escala entera; "
                              "se ajusta a %3x%4 y puede no leerse.")
                              .arg(w)
                              .arg(h)
                              .arg(fitted.width())
                              .arg(fitted.height());
    return timbre.scaled(fitted, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QCoro::Task<QImage> DocumentPictures::fetchTimbreFromPdf(QString url, PrinterConfig paper) {
    qDebug().noquote() << QStringLiteral("[Timbre TED] Descargando PDF para extraer Timbre SII: ") + url;
    const std::optional<BoundedDownload::Result> got = co_await get(url);
    if (!got)
        co_return QImage();
    const BoundedDownload::Result& d = *got;
    if (d.failed()) {
        qDebug().noquote() << QStringLiteral("[Timbre TED] Error extrayendo Timbre SII del PDF: ") + d.error;
        co_return QImage();
    }
    if (d.status != 200 || d.bytes.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[Timbre TED] Error descargando PDF: HTTP ") +
                                  QString::number(d.status);
        co_return QImage();
    }
    const QImage timbre = timbreFromPdf(d.bytes);
    if (timbre.isNull())
        co_return QImage();
    co_return scaleTimbre(timbre, paper.narrowPaper() ? 360 : 512, paper.printableDots(), kTimbreMaxHeight);
}

QImage DocumentPictures::timbreFromPdf(const QByteArray& b) {
    const qsizetype n = b.size();
    qsizetype s = -1;
    for (qsizetype i = 0; i + 2 < n; ++i)
        if (uchar(b[i]) == 0xFF && uchar(b[i + 1]) == 0xD8 && uchar(b[i + 2]) == 0xFF) {
            s = i;
            break;
        }
    if (s < 0)
        return QImage();
    qsizetype e = -1;
    for (qsizetype i = n - 2; i > s; --i)
        if (uchar(b[i]) == 0xFF && uchar(b[i + 1]) == 0xD9) {
            e = i;
            break;
        }
    if (e < 0)
        return QImage();
    const QByteArray jpeg = b.mid(s, e + 2 - s);
    const QSize size = BoundedPicture::announcedSize(jpeg, "JPEG");
    if (size.isValid() &&
        (!BoundedPicture::withinLimits(size) || qint64(size.width()) * size.height() > kTimbreMaxPixels)) {
        qDebug().noquote()
            << QStringLiteral("[Timbre TED] Error extrayendo Timbre SII del PDF: ") +
                   QStringLiteral("imagen demasiado grande (%1x%2)").arg(size.width()).arg(size.height());
        return QImage();
    }
    const QImage img = BoundedPicture::decode(jpeg, {}, "JPEG");
    if (img.isNull()) {
        qDebug().noquote() << QStringLiteral("[Timbre TED] Error extrayendo Timbre SII del PDF: ") +
                                  QStringLiteral("la imagen JPEG no se pudo decodificar");
        return QImage();
    }
    qDebug().noquote() << QStringLiteral("[Timbre TED] ¡Timbre SII extraído exitosamente! (%1x%2)")
                              .arg(img.width())
                              .arg(img.height());
    return img;
}

} // namespace orvia
