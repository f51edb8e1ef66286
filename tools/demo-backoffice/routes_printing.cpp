/*
 * Seeds the shared state with each branch's kitchen printers and queued print jobs, records the
 * results that terminals report, and draws the ticket logo and a one-picture PDF on request.
 * Registration fills state["auth"]["impresoras"] and state["printing"], and a demo route can queue
 * the same jobs again later. Printers and test jobs both come from the one port list, so they
 * agree by position. Pictures go through a common encoder, and the JPEG bytes are embedded as they
 * are in a PDF written by hand.
 */
#include "demo_printing.h"
#include "route_helpers.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace orvia::demo {

using namespace routes;

// Reads the environment on each call and keeps the ports in the order given, duplicates included.
// Bad parts are dropped: "9101, x, 70000, 9103" gives 9101 and 9103.
QList<quint16> demoKitchenPorts() {
    QString portList = qEnvironmentVariable("ORVIA_DEMO_KITCHEN_PORTS");
    // The default covers just an unset or blank variable. Text with no valid port, such as "abc",
    // gives an empty list and so no printers.
    if (portList.trimmed().isEmpty())
        portList = QStringLiteral("9101,9102");
    QList<quint16> ports;
    for (const QString& part : portList.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint p = part.trimmed().toUInt(&ok);
        // The range check comes before the cast, which would otherwise wrap 65537 to 1.
        if (ok && p > 0 && p < 65536)
            ports.append(quint16(p));
    }
    return ports;
}

// A quality of -1 leaves the choice to Qt's writer for the format.
static QByteArray encodeImage(const QImage& img, const char* format, int quality = -1) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, quality);
    return out;
}

// RGB32 has no alpha and yields a three-channel JPEG, which is what the PDF declares as DeviceRGB.
// The height should be at least 56, or the bars have no height left: (56 - 20) / 12 = 3, less the
// gap of 2.
QByteArray demoStampJpeg(int width, int height) {
    // A stamp-like pattern of bars; fixed seed so every PDF carries the same picture.
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QRandomGenerator rng(5);
    const int rows = 12;
    // Integer division: a height of 160 gives rows of 11, so bars of 9 with a gap of 2.
    const int rowH = (height - 20) / rows;
    for (int r = 0; r < rows; ++r)
        for (int x = 10; x < width - 10;) {
            // Widths run from 2 to 7. The last step starts at most at width - 11, so even the
            // widest bar ends inside the image.
            const int w = 2 + int(rng.bounded(6));
            // Decides between a bar and a gap of the same width. Adding or removing a draw from
            // rng changes the rest of the pattern.
            if (rng.bounded(2))
                p.drawRect(x, 10 + r * rowH, w, rowH - 2);
            x += w;
        }
    p.end();
    return encodeImage(img, "JPEG", 90);
}

QByteArray demoLogoPng() {
    QImage img(240, 96, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRect(8, 8, 80, 80));
    p.setBrush(Qt::white);
    // Painted over the black disc, so it leaves a ring 20 pixels thick; the order of the two
    // matters.
    p.drawEllipse(QRect(28, 28, 40, 40));
    p.setBrush(Qt::black);
    p.drawRect(100, 20, 130, 16);
    p.drawRect(100, 44, 100, 12);
    p.drawRect(100, 64, 120, 12);
    p.end();
    return encodeImage(img, "PNG");
}

// The width and height must be those of the JPEG itself, since they are declared in the image
// object. They also set the page: 420 by 160 gives 492 by 232, with a margin of 36 on each side.
QByteArray buildPdfWithJpeg(const QByteArray& jpeg, int width, int height) {
    // The bytes above 127 mark the file as binary, so that tools do not treat it as text.
    QByteArray pdf("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets;
    auto object = [&](const QByteArray& head, const QByteArray& stream = {}, bool hasStream = false) {
        // The offset is noted before the object is written, and the count gives its number.
        // Objects are therefore numbered in call order, and references such as "4 0 R" below break
        // if the calls are reordered.
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + head;
        if (hasStream)
            pdf += "\nstream\n" + stream + "\nendstream";
        pdf += "\nendobj\n";
    };
    const QByteArray w = QByteArray::number(width), h = QByteArray::number(height);
    // An image fills a unit square, so the matrix scales it to full size and moves it to (36, 36).
    const QByteArray content = "q " + w + " 0 0 " + h + " 36 36 cm /Im1 Do Q";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width + 72) + " " +
           QByteArray::number(height + 72) +
           "] /Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>");
    object("<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
               " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " +
               QByteArray::number(jpeg.size()) + " >>",
           jpeg, true);
    object("<< /Length " + QByteArray::number(content.size()) + " >>", content, true);
    // Taken before the table is appended, because startxref must point at the table's first byte.
    const qsizetype xref = pdf.size();
    // The count includes the free entry 0, so five objects make six entries.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    // Entries must be exactly 20 bytes, hence the padding and the space before the line end. The
    // first object starts at byte 15, written as 0000000015.
    for (qsizetype off : offsets)
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Lists every port, where the test jobs stop at two. Names repeat after the fourth: a fifth
// printer is "Cocina Caliente" again, with id 5.
static Json demoKitchenPrinters(qint64 sucursalId) {
    static const char* const kNames[] = {"Cocina Caliente", "Barra", "Cocina Fría", "Postres"};
    Json list = Json::array();
    const QList<quint16> ports = demoKitchenPorts();
    for (int i = 0; i < ports.size(); ++i) {
        list.push_back(Json{{"id_cocina", i + 1},
                            {"direccion_ip", "127.0.0.1"},
                            {"puerto", ports[i]},
                            {"id_sucursal", sucursalId},
                            {"cocina", Json{{"nombre", kNames[i % 4]}, {"sucursal_id", sucursalId}}}});
    }
    return list;
}

// Replaces whatever the branch still had queued instead of adding to it. The test jobs ask nextId
// for a number each time, while the kitchen order keeps venta_id 5001. Its items point to kitchens
// 1 and 2, the first two printers.
void queueDemoPrintJobs(DemoServer& s, qint64 sucursalId) {
    const std::string sid = std::to_string(sucursalId);
    Json tests = Json::array();
    const QList<quint16> ports = demoKitchenPorts();
    for (int i = 0; i < ports.size() && i < 2; ++i)
        tests.push_back(Json{{"job_id", "demo-test-" + sid + "-" + std::to_string(s.nextId("printer_test"))},
                             {"direccion_ip", "127.0.0.1"},
                             {"puerto", ports[i]},
                             {"estacion", i == 0 ? "Cocina Caliente" : "Barra"},
                             {"sucursal_nombre", "Casa Matriz"}});
    s.state["printing"]["printer_tests"][sid] = tests;
    s.state["printing"]["kitchen_prints"][sid] = Json::array({Json{
        {"venta_id", 5001},
        {"cajero", "Tienda Web"},
        {"comprador", "María José Pérez"},
        {"servir_llevar", 1},
        {"items",
         Json::array({Json{{"nombre", "Lomo a lo pobre"},
                           {"cantidad", 1},
                           {"cocina_id", 1},
                           {"cambios", Json::array({Json{{"nombre", "Punto"}, {"cambio", "Tres cuartos"}}})},
                           {"indicaciones", "sin cebolla"}},
                      Json{{"nombre", "Limonada menta jengibre"}, {"cantidad", "2"}, {"cocina_id", 2}}})}}});
}

// Prepares branches 1 and 2 before the routes are used. The handlers keep a reference to the
// server, which must outlive them.
void registerPrintingRoutes(DemoServer& s) {
    // The heartbeat of the auth area hands out the printers per branch and each queued job once.
    for (qint64 sid : {1, 2}) {
        s.state["auth"]["impresoras"][std::to_string(sid)] = demoKitchenPrinters(sid);
        queueDemoPrintJobs(s, sid);
    }
    s.state["printing"]["test_results"] = Json::array();
    // A test's report carries no token: the terminal is known by its UUID, as in the heartbeat. Only
    // the latest reports are kept, each with its texts cut to a sane length, whatever was sent.
    s.route("POST", QStringLiteral("/api/dispositivos/printer-test-result"), [&s](const Request& req) {
        const Json body = bodyOf(req);
        // The cut comes before the lookup, so an identifier over the limit is matched by its
        // shortened form.
        const std::string uuid = textAt(body, "device_uuid").left(kMaxReportText).toStdString();
        if (uuid.empty() || !s.state["auth"]["devices"].contains(uuid))
            return refused(404, "Dispositivo no registrado.");
        const auto cut = [&body](const char* key, qsizetype n) {
            return textAt(body, key).left(n).toStdString();
        };
        // Only a JSON true counts as success; "true" or 1 is stored as false. The type is tested
        // first because get<bool> throws on other types.
        const Json success = valueAt(body, "success");
        Json& results = s.state["printing"]["test_results"];
        results.push_back(Json{{"job_id", cut("job_id", kMaxReportText)},
                               {"success", success.is_boolean() && success.get<bool>()},
                               {"device_uuid", uuid},
                               {"device_nombre", cut("device_nombre", kMaxReportText)},
                               {"message", cut("message", kMaxReportMessage)},
                               {"recibido", now()}});
        // Drops from the front, where the oldest report is, until the limit holds.
        while (results.size() > kKeptTestResults)
            results.erase(results.begin());
        return Reply::json(Json{{"success", true}});
    });
    // The rest of the path is ignored, so every document gets the same PDF. The 420 and 160 must
    // match the size demoStampJpeg uses by default.
    s.routePrefix("GET", QStringLiteral("/dte/pdf/"), [](const Request&) {
        const QByteArray jpeg = demoStampJpeg();
        return Reply::text(buildPdfWithJpeg(jpeg, 420, 160), 200, "application/pdf");
    });
    // Queues the demo's remote printer tests and web kitchen order again for a branch.
    s.route("POST", QStringLiteral("/demo/print-jobs"), [&s](const Request& req) {
        // A missing or unusable sucursal_id means branch 1. Another id gets a queue under its own
        // key.
        const qint64 sid = wholeAt(bodyOf(req), "sucursal_id").value_or(1);
        queueDemoPrintJobs(s, sid);
        return Reply::json(Json{{"success", true}});
    });
    s.route("GET", QStringLiteral("/img/ticket/logo.png"),
            [](const Request&) { return Reply::text(demoLogoPng(), 200, "image/png"); });
}

} // namespace orvia::demo
