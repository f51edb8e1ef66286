// Receipt building: a 200-line sale ticket with a logo and a QR raster, composed alone and as the
// whole sale document sent to a printer on 127.0.0.1 that reads and discards; and the tax stamp's
// scaling to the paper.

#include "core/utils/app_formatters.h"
#include "data/services/document_pictures.h"
#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/printer_service.h"
#include "data/services/receipt_builder.h"
#include "data/services/storage_service.h"
#include "support_qt_main.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace orvia;

namespace {

// Both the composed ticket and the printed sale document carry this many lines, so their times can
// be set side by side.
constexpr int kLines = 200;

QList<CartItemModel> saleLines() {
    QList<CartItemModel> items;
    for (int i = 0; i < kLines; ++i) {
        ProductoModel p(i + 1, QStringLiteral("Producto de góndola número %1").arg(i + 1), 990 + 10 * i);
        CartItemModel::Opciones o;
        if (i % 5 == 0) {
            o.cambios = Json::array({Json{{"nombre", "Tamaño"}, {"cambio", "Grande"}, {"precio", 500}}});
            o.adicionales = Json::array({"Extra queso"});
            o.indicaciones = QStringLiteral("sin cebolla");
        }
        items.append(CartItemModel(QString::number(i), p, 1 + i % 3, p.precio, o));
    }
    return items;
}

// The fill comes first because a QImage made from a size starts with undefined pixels. The three
// black bars then leave both empty and inked areas for the column encoder.
QImage logo() {
    QImage img(220, 90, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.fillRect(10, 10, 70, 70, Qt::black);
    p.fillRect(100, 20, 110, 14, Qt::black);
    p.fillRect(100, 50, 80, 10, Qt::black);
    return img;
}

// The lines and the logo are made before the loop and stay out of the time. Encoding the logo and
// generating the QR picture happen on each pass, so both count.
void BM_BuildSaleTicket(benchmark::State& state) {
    const QList<CartItemModel> items = saleLines();
    const QImage pic = logo();
    const QString qr = QStringLiteral(
        "https://consulta.example.cl/consultas?folio=123456&tipo=39&rut=76.543.210-K&monto=1234567");
    qsizetype size = 0;
    for (auto _ : state) {
        // A new builder per pass keeps bytes to a single ticket. A builder shared by the passes
        // would go on appending, and the size reported below would grow with the iterations.
        ReceiptBuilder b(42);
        b.init();
        b.addRawBytes(EscPosBitmapEncoder().columnBitmap(pic));
        b.textCenter(QStringLiteral("ORVIA DEMO SPA"), true);
        b.textLine(QStringLiteral("Fecha emision: 05/03/2025 14:07"));
        b.divider();
        b.productHeader();
        b.divider();
        for (const CartItemModel& item : items) {
            const double unit = item.precioUnitarioEfectivo();
            b.productRow(item.cantidad(), item.nombre(), unit, unit * item.cantidad());
            // The note is optional and is read only after this test. With the lines above it adds
            // 40 text lines to the 200 product rows.
            if (item.indicaciones())
                b.textLine(QStringLiteral("  Obs: ") + *item.indicaciones());
        }
        b.divider();
        b.row2Cols(QStringLiteral("TOTAL CONSUMO:"), AppFormatters::formatCurrency(1234567), true);
        b.addRawBytes(EscPosBitmapEncoder().rasterBitmap(DocumentPictures::generateQrImage(qr, 5)));
        b.cut();
        size = b.bytes.size();
        // Hands the buffer to the benchmark library as used, so the compiler cannot drop the
        // composing as work without a result.
        benchmark::DoNotOptimize(b.bytes.data());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BuildSaleTicket)->Unit(benchmark::kMillisecond);

// The whole sale document (lines, modifiers, totals, QR raster) delivered to a loopback printer.
void BM_ImprimirVentaLoopback(benchmark::State& state) {
    // Declared before the storage service that works in it, so the directory is removed only after
    // the service is gone.
    QTemporaryDir dir;
    StorageService storage(dir.path());
    QTcpServer sink;
    // Port 0 lets the system pick a free port, which serverPort() gives back for the printer's
    // settings. A fixed port could be taken on the machine that runs this.
    sink.listen(QHostAddress::LocalHost, 0);
    // The sink lives in the benchmark's own thread. Its slots run because QCoro::waitFor spins an
    // event loop while the print is pending; a plain blocking wait would leave the connection
    // unserved.
    QObject::connect(&sink, &QTcpServer::newConnection, [&sink] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* s = sink.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
            // The socket is deleted from the event loop, not here, because it is still emitting
            // its own signal.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    PrinterService service(&storage, nullptr, nullptr, nullptr);
    QCoro::waitFor(service.loadSettings());
    PrinterConfig c;
    c.connectionType = QStringLiteral("network");
    c.ip = QStringLiteral("127.0.0.1");
    c.port = sink.serverPort();
    QCoro::waitFor(service.saveSettings(c));
    service.setTimings({.settleMs = 0});
    PrinterService::VentaArgs venta;
    venta.ciudad = QStringLiteral("Santiago");
    venta.direccion = QStringLiteral("Av. Providencia 1234");
    venta.folio = QStringLiteral("123456");
    venta.items = saleLines();
    venta.propina = 1000;
    // A fixed figure, not the sum of the lines above; change it apart from them.
    venta.total = 1234567;
    venta.medioPago = MedioPago::Tarjeta;
    venta.cajero = QStringLiteral("Ana");
    venta.empresaNombre = QStringLiteral("Orvia Demo SpA");
    venta.empresaRut = QStringLiteral("76.543.210-K");
    venta.tipoDte = TipoDte::Boleta;
    venta.ventaId = 77;
    for (auto _ : state) {
        // The pass ends when the coroutine answers, so composing and delivery are timed together.
        // A false answer marks the run as failed, which keeps the time of a refused ticket from
        // passing for a result.
        const bool ok = QCoro::waitFor(service.imprimirVenta(venta));
        if (!ok)
            state.SkipWithError("the loopback printer did not take the ticket");
    }
}
BENCHMARK(BM_ImprimirVentaLoopback)->Unit(benchmark::kMillisecond);

// A 5040 x 2520 stamp picture, as a PDF may hold one: of one colour (arg 0); of 10-pixel bars in
// 30-pixel rows (arg 1), which shrink by ten to fit 80 mm paper; the same bars with every pixel a
// little off its colour, as a JPEG decodes them (arg 2), so that no two rows are alike byte for byte.
QImage bigStamp(int kind) {
    // Four bytes a pixel make this about 51 MB, which is why the callers build it once, outside
    // the timed loop.
    QImage img(5040, 2520, QImage::Format_RGB32);
    img.fill(Qt::white);
    if (kind == 0)
        return img;
    for (int y = 0; y < img.height(); ++y) {
        // The cast holds because RGB32 stores each pixel as one QRgb. Going through scanLine row
        // by row also respects any padding at a row's end.
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // The divisions are whole-number ones, so the pattern changes every 10 pixels across
            // and every 30 down, with two blocks in five dark. In the first row of blocks the
            // values for blocks 0 to 4 are 0, 2, 4, 1, 3, so blocks 0 and 3 are dark; in the next
            // row they are blocks 1 and 4.
            const bool dark = (x / 10 * 7 + y / 30 * 3) % 5 < 2;
            // The offset runs from 0 to 8, so dark pixels stay within 0 to 8 and light ones within
            // 247 to 255, and neither leaves the range of a byte. At x = 1, y = 0 it is 31 % 9 =
            // 4, giving 4 or 251.
            const int off = kind == 2 ? (x * 31 + y * 17) % 9 : 0;
            const int v = dark ? off : 255 - off;
            row[x] = qRgb(v, v, v);
        }
    }
    return img;
}

void BM_ScaleTimbre(benchmark::State& state) {
    const QImage stamp = bigStamp(int(state.range(0)));
    QSize size;
    for (auto _ : state) {
        const QImage scaled =
            DocumentPictures::scaleTimbre(stamp, 512, 576, DocumentPictures::kTimbreMaxHeight);
        // Kept from the last pass for the counters, so a change in time can be read against the
        // size that was produced.
        size = scaled.size();
        benchmark::DoNotOptimize(scaled.constBits());
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}
BENCHMARK(BM_ScaleTimbre)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

// A core application is enough, since the pictures are painted into QImage and no widget is made.
// The loopback benchmark needs it for its sockets' events.
int main(int argc, char** argv) {
    return bench::runInQtApplication(argc, argv);
}
