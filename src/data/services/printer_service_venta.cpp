// The sale document and the pictures every document shares (logo, QR, tax stamp).

#include "data/services/printer_service.h"

#include "core/utils/app_formatters.h"
#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/print_document_support.h"
#include "data/services/qr_image.h"
#include "data/services/receipt_builder.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

namespace orvia {

namespace {

// Composes the sale receipt as one ESC/POS byte list and sends it. imprimirVenta appends sections
// to a ReceiptBuilder in the order they appear on paper, from the header through items, totals and
// payment to the tax stamp or QR code and the cut. It waits for up to two downloads, the logo and
// the stamp's PDF, and stops if the service is gone after either. Nothing is sent until the end,
// so a receipt abandoned on the way leaves no partial print. A picture that cannot be had is
// replaced or left out.
const QByteArray kDrawerPin2("\x1B\x70\x00\x32\x32", 5);

// 35 characters is the length of the VENTA ANULADA line, so the rules above and below it match its
// width.
QString banner35(char c) {
    return QString(35, QLatin1Char(c));
}

// Codes outside 1 to 6 print OTRO. Code 1, cash, is also what imprimirVenta tests for the drawer
// pulse and the change lines.
QString medioPagoTexto(int medio) {
    switch (medio) {
    case 1:
        return QStringLiteral("EFECTIVO");
    case 2:
        return QStringLiteral("TARJETA");
    case 3:
        return QStringLiteral("TRANSFERENCIA");
    case 4:
        return QStringLiteral("A CUENTA / FIADO");
    case 5:
        return QStringLiteral("CHEQUE");
    case 6:
        return QStringLiteral("CORTESIA DE LA CASA");
    default:
        return QStringLiteral("OTRO");
    }
}

bool present(const std::optional<QString>& s) {
    return s && !s->isEmpty();
}

} // namespace

QImage PrinterService::generateQrImage(const QString& text, int moduleSize) {
    if (text.isEmpty())
        return {};
    QString error;
    QImage img = QrImage::render(text, moduleSize, &error);
    if (img.isNull())
        qDebug().noquote() << QStringLiteral("Error al generar imagen de código QR: ") + error;
    return img;
}

// Returns false only if the service was destroyed during the download; without a logo, or with one
// that failed to load, the answer is true and nothing is appended. b refers into the caller's
// frame, which must stay alive while this runs.
QCoro::Task<bool> PrinterService::_appendLogo(ReceiptBuilder& b, std::optional<QString> logoUrl) {
    if (!present(logoUrl))
        co_return true;
    QPointer self(this);
    const QImage logo = co_await _loadImageBytesFromUrl(*logoUrl);
    if (!self)
        co_return false;
    if (!logo.isNull())
        b.addRawBytes(EscPosBitmapEncoder(co_await _getProfile()).columnBitmap(logo));
    co_return true;
}

// Prefers a picture drawn here with moduleSize; when that comes back null, the printer's own
// command draws the code with fallbackModuleSize.
QCoro::Task<> PrinterService::_appendQr(ReceiptBuilder& b, QString text, int moduleSize,
                                        int fallbackModuleSize) {
    const QImage img = generateQrImage(text, moduleSize);
    if (!img.isNull())
        b.addRawBytes(EscPosBitmapEncoder(co_await _getProfile()).rasterBitmap(img));
    else
        b.qrCode(text, fallbackModuleSize);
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
    // Scales to a fixed width and lets the height follow, enlarging small logos too: 440 by 200
    // becomes 220 by 100, or about 160 by 73 when paperWidth is 58.
    co_return img.scaledToWidth(config.paperWidth == 58 ? 160 : 220, Qt::SmoothTransformation);
}

// Finds the stamp by scanning the PDF's raw bytes for JPEG markers, without parsing the PDF. This
// works only for an image stored as plain JPEG data; otherwise the result is null and the caller
// turns to its QR branch.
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
    for (qsizetype i = 0; i + 2 < n; ++i)
        if (uchar(b[i]) == 0xFF && uchar(b[i + 1]) == 0xD8 && uchar(b[i + 2]) == 0xFF) {
            s = i;
            break;
        }
    if (s < 0)
        co_return QImage();
    qsizetype e = -1;
    // Searching backwards finds the last end marker, so that of a thumbnail nested in the JPEG
    // does not cut it short. Starting at n - 2 leaves room for the marker's second byte.
    for (qsizetype i = n - 2; i > s; --i)
        if (uchar(b[i]) == 0xFF && uchar(b[i + 1]) == 0xD9) {
            e = i;
            break;
        }
    if (e < 0)
        co_return QImage();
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

QCoro::Task<bool> PrinterService::imprimirVenta(QString ciudad, QString direccion,
                                                std::optional<QString> folio, QList<CartItemModel> items,
                                                std::optional<QString> logoUrl, double iva, double neto,
                                                double propina, double total, int medioPago, QString cajero,
                                                QString empresaNombre, std::optional<QString> linkPdf,
                                                QString empresaRut, int tipoDte,
                                                std::optional<qint64> ventaId, VentaOpciones o) {
    QPointer self(this);
    const bool angosto = config.paperWidth == 58;
    ReceiptBuilder b(config.columns());
    b.init();

    // Only cash opens the drawer, and not through the one gateway excluded here. The pulse
    // precedes the logo in the job and goes out only with the whole receipt. kDrawerPin2 states
    // its length of 5 because its zero byte would otherwise end the string after two bytes.
    if (medioPago == 1 && config.autoDrawer &&
        o.gateway.value_or(QString()) != QLatin1String("prosegur_cash"))
        b.addRawBytes(kDrawerPin2);

    if (!co_await _appendLogo(b, logoUrl))
        co_return false;

    // Fixed once, after the logo download, so the header and the QR text carry the same date. A
    // given fechaCustom is printed as it stands; otherwise the injected clock is used, or the
    // system's when none is set.
    const QString fecha = present(o.fechaCustom)
                              ? *o.fechaCustom
                              : AppFormatters::formatDateTime(now ? now() : QDateTime::currentDateTime());

    b.textCenter(empresaNombre.toUpper(), true);
    if (!empresaRut.isEmpty())
        b.textCenter(QStringLiteral("RUT: ") + empresaRut);
    if (!direccion.isEmpty())
        b.textCenter(QStringLiteral("Direccion: ") + direccion);
    if (!ciudad.isEmpty())
        b.textCenter(ciudad);
    b.textLine(QStringLiteral("Fecha emision: ") + fecha);
    b.textLine(QStringLiteral("Cajero: ") + cajero);
    b.divider();

    // A voided sale takes precedence: with both flags set, only VENTA ANULADA is printed.
    if (o.esAnulada) {
        b.textCenter(banner35('*'), true);
        b.textCenter(QStringLiteral("***      VENTA ANULADA          ***"), true);
        b.textCenter(banner35('*'), true);
        b.feed(1);
    } else if (o.esReimpresion) {
        b.textCenter(banner35('-'));
        b.textCenter(QStringLiteral("*** COPIA / REIMPRESION ***"), true);
        b.textCenter(banner35('-'));
        b.feed(1);
    }

    QString titulo = QStringLiteral("TICKET DE VENTA"), etiqueta = QStringLiteral("Folio Nro:");
    switch (tipoDte) {
    case 39:
        titulo = QStringLiteral("BOLETA ELECTRONICA");
        etiqueta = QStringLiteral("Boleta Nro:");
        break;
    case 33:
        titulo = QStringLiteral("FACTURA ELECTRONICA");
        etiqueta = QStringLiteral("Factura Nro:");
        break;
    case 41:
        titulo = QStringLiteral("BOLETA EXENTA");
        etiqueta = QStringLiteral("Boleta Nro:");
        break;
    case 34:
        titulo = QStringLiteral("FACTURA EXENTA");
        etiqueta = QStringLiteral("Factura Nro:");
        break;
    default:
        break;
    }
    b.textCenter(QStringLiteral("*** ") + titulo + QStringLiteral(" ***"), true);
    if (present(folio))
        b.textCenter(etiqueta + u' ' + *folio, true);
    if (ventaId)
        b.textCenter(QStringLiteral("TICKET Nro: ") + QString::number(*ventaId), true);
    b.divider();

    // The type is tested before the fields are read, so a value that is not an object, like an
    // empty object, drops the whole section.
    if (o.receptorFactura && o.receptorFactura->is_object() && !o.receptorFactura->empty()) {
        const Json& r = *o.receptorFactura;
        b.textLine(QStringLiteral("DATOS RECEPTOR:"), true);
        b.textLine(QStringLiteral("R.U.T.: ") + json::text(r, {"rut"}));
        b.textLine(QStringLiteral("Razon Social: ") + json::text(r, {"razon_social"}));
        b.textLine(QStringLiteral("Giro: ") + json::text(r, {"giro"}));
        b.textLine(QStringLiteral("Direccion: ") + json::text(r, {"direccion"}));
        b.textLine(QStringLiteral("Comuna: ") + json::text(r, {"comuna"}));
        b.divider();
    }

    if (!items.isEmpty()) {
        b.productHeader();
        b.divider();
        for (const CartItemModel& item : items) {
            // The printed unit price is the one the line total comes from (wholesale and offers).
            const double unitario = item.precioUnitarioEfectivo();
            b.productRow(item.cantidad(), item.nombre(), unitario, unitario * item.cantidad());
            // A value that is not an array is replaced by an empty one, so the loop body is
            // skipped; entries that yield no text leave no blank line.
            for (const Json& c : item.cambios().is_array() ? item.cambios() : Json::array()) {
                const QString t = printdoc::saleModifierText(c);
                if (!t.isEmpty())
                    b.textLine(QStringLiteral("  * Mod: ") + t);
            }
            for (const Json& a : item.adicionales().is_array() ? item.adicionales() : Json::array()) {
                const QString t = printdoc::additionText(a, true);
                if (!t.isEmpty())
                    b.textLine(QStringLiteral("  + ") + t);
            }
            if (present(item.indicaciones()))
                b.textLine(QStringLiteral("  Obs: ") + *item.indicaciones());
        }
        b.divider();
    }

    // An amount of zero or less is derived from the total, taken to include 19% tax: 11900 / 1.19
    // gives 10000 net and leaves 1900 of tax. Taking the tax as the remainder makes the two add up
    // to the total despite rounding.
    const double netoImpreso = neto > 0 ? neto : double(AppFormatters::roundPesos(total / 1.19));
    const double ivaImpreso = iva > 0 ? iva : total - netoImpreso;
    b.row2Cols(QStringLiteral("  Monto Neto:"), AppFormatters::formatCurrency(netoImpreso));
    b.row2Cols(QStringLiteral("  I.V.A. (19%):"), AppFormatters::formatCurrency(ivaImpreso));
    b.row2Cols(QStringLiteral("TOTAL CONSUMO:"), AppFormatters::formatCurrency(total), true);

    if (propina > 0) {
        b.divider();
        b.row2Cols(QStringLiteral("PROPINA VOLUNTARIA:"), AppFormatters::formatCurrency(propina), true);
        b.textLine(QStringLiteral("(Propina exenta de IVA)"));
    }
    // The tip stays outside the tax figures and enters only here: 11900 plus 1000 gives 12900.
    const double pagado = total + propina;
    b.divider();
    b.row2Cols(QStringLiteral("TOTAL PAGADO:"), AppFormatters::formatCurrency(pagado), true);
    b.divider();
    b.row2Cols(QStringLiteral("MEDIO DE PAGO:"), medioPagoTexto(medioPago), true);

    // The match ignores case and accepts a longer name containing the text. Each line below
    // depends on its own field, so the heading can stand alone.
    if (o.gateway && o.gateway->contains(QLatin1String("bci"), Qt::CaseInsensitive)) {
        b.divider();
        b.textCenter(QStringLiteral("*** COMPROBANTE BCI PAGOS ***"), true);
        if (present(o.numeroOperacion))
            b.row2Cols(QStringLiteral("N° OPERACION:"), *o.numeroOperacion, true);
        if (present(o.codigoAutorizacion))
            b.row2Cols(QStringLiteral("COD. AUTORIZACION:"), *o.codigoAutorizacion, true);
        if (present(o.tarjetaTipo))
            b.row2Cols(QStringLiteral("TIPO TARJETA:"), *o.tarjetaTipo);
        if (present(o.ultimosDigitos))
            b.row2Cols(QStringLiteral("TARJETA:"), QStringLiteral("**** **** **** ") + *o.ultimosDigitos);
        b.divider();
    }

    // The amount handed over falls back to the amount due when it is not positive. The change is
    // printed as given, not computed: for 12900 due, a montoPagado of 15000 and a vuelto of 2100
    // are printed as they came.
    if (medioPago == 1) {
        b.row2Cols(QStringLiteral("PAGADO:"),
                   AppFormatters::formatCurrency(o.montoPagado > 0 ? o.montoPagado : pagado));
        if (o.vuelto > 0)
            b.row2Cols(QStringLiteral("VUELTO:"), AppFormatters::formatCurrency(o.vuelto), true);
    }

    // Stays null unless the mode asks for the stamp and the PDF yields one; null leads to the QR
    // branch below.
    QImage timbre;
    if (o.modoImpresionDte == QLatin1String("timbre_ted") && present(linkPdf)) {
        timbre = co_await _fetchTimbreFromPdf(*linkPdf);
        if (!self)
            co_return false;
    }
    const QString siiWeb = documentSettings.siiWebUrl;
    if (!timbre.isNull()) {
        b.feed(1);
        const EscPosProfile profile = co_await _getProfile();
        // The stamp is only ever reduced: 600 dots wide becomes 360 when paperWidth is 58 and 512
        // otherwise, while 300 stays as it is.
        const int maxAncho = config.paperWidth == 58 ? 360 : 512;
        if (timbre.width() > maxAncho)
            timbre = timbre.scaledToWidth(maxAncho, Qt::SmoothTransformation);
        b.addRawBytes(EscPosBitmapEncoder(profile).rasterBitmap(timbre));
        b.feed(1);
        b.textCenter(QStringLiteral("Timbre Electronico SII"), true);
        b.textCenter(QStringLiteral("Res. No 80 de 2014 - Verifique en:"));
        b.textCenter(siiWeb);
    } else {
        // The QR content is the first available of the PDF's link, a query address built from the
        // folio, and a plain text summary. It stays empty only for a sale with no link, no folio,
        // a tipoDte below 1 and no ventaId, and then the QR block is skipped.
        QString qr;
        // Decimals are cut off, not rounded: 12900.75 becomes 12900. The tip is included.
        const qint64 pagadoEntero = qint64(std::trunc(pagado));
        if (present(linkPdf)) {
            qr = *linkPdf;
        } else if (present(folio)) {
            QUrl url(documentSettings.consultaDteBaseUrl + QStringLiteral("/consultas"));
            QUrlQuery q;
            // The percent sign must be replaced first: "A+1%" becomes "A%2B1%25", whereas the
            // other order would turn the new %2B into %252B.
            auto add = [&q](const QString& key, const QString& value) {
                // A "+" would read back as a blank, so it goes percent-encoded like the rest.
                q.addQueryItem(
                    key,
                    QString(value).replace(u'%', QStringLiteral("%25")).replace(u'+', QStringLiteral("%2B")));
            };
            add(QStringLiteral("folio"), *folio);
            add(QStringLiteral("tipo"), QString::number(tipoDte));
            add(QStringLiteral("rut"), empresaRut);
            add(QStringLiteral("monto"), QString::number(pagadoEntero));
            url.setQuery(q);
            qr = url.toString(QUrl::FullyEncoded);
        } else if (tipoDte < 1) {
            if (ventaId)
                qr = QStringLiteral("ORVIA POS TICKET #") + QString::number(*ventaId) +
                     QStringLiteral(" | FECHA: ") + fecha + QStringLiteral(" | TOTAL: ") +
                     AppFormatters::formatCurrency(pagado);
        } else {
            qr = QStringLiteral("RUT: ") + empresaRut + QStringLiteral(" | DTE: ") +
                 QString::number(tipoDte) + QStringLiteral(" | FOLIO: ") +
                 (folio ? *folio : QStringLiteral("S/F")) + QStringLiteral(" | TOTAL: ") +
                 QString::number(pagadoEntero) + QStringLiteral(" | FECHA: ") + fecha;
        }
        if (!qr.isEmpty()) {
            b.feed(1);
            b.textCenter(QStringLiteral("Consulte su documento digital aqui:"));
            b.feed(1);
            const int modulo = angosto ? 4 : 5;
            co_await _appendQr(b, qr, modulo, modulo);
            b.feed(1);
        }
        if (tipoDte > 0) {
            b.feed(1);
            b.textCenter(QStringLiteral("Timbre Electronico SII"));
            b.textCenter(QStringLiteral("Res. No 80 de 2014 - Verifique en:"));
            b.textCenter(siiWeb);
        }
    }

    b.feed(1);
    b.textCenter(QStringLiteral("GRACIAS POR SU COMPRA"), true);
    b.cut();
    // sendRawBytes reads members, so self is checked once more before the call.
    if (!self)
        co_return false;
    co_return co_await sendRawBytes(b.bytes);
}

} // namespace orvia
