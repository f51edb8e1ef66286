/*
 * Runs the controller behind the screen shown after a sale against a real PrinterService, with a
 * loopback receipt printer, a faked PDF printer and a faked back office around it. A test builds
 * its own Printing, takes a sale from sale(), may change it, and hands it to controller(). It then
 * awaits imprimirTicket() and reads the captured jobs back as text. The order of the jobs matters,
 * since the tests tell ticket, voucher and copy apart by index. The official PDF goes to its own
 * fake, so it adds a call there and no job on the loopback printer.
 */
#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/fake_back_office.h"
#include "support/fake_platform.h"
#include "support/tcp_printer_fake.h"
#include "support/test_env.h"
#include "viewmodels/checkout/ticket_success_controller.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace orvia;
using namespace orvia::test;

namespace {

// Served by the back office as the official document. The tests count calls to the faked PDF
// printer and do not look at how these bytes are rendered.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";

// The name is decoded as UTF-8 because the sale uses an accented one. The price goes both to the
// product and to the line, and both ids are fixed at 1.
CartItemModel linea(const char* nombre, double precio, double cantidad) {
    ProductoModel p(1, QString::fromUtf8(nombre), precio);
    return CartItemModel(QStringLiteral("1"), p, cantidad, precio);
}

// Joins the texts of one job with line breaks so that a single contains() can search all of it. A
// phrase the printer splits over two texts would not match.
QString textOf(const QByteArray& job) {
    return EscPosReader::read(job).nonEmptyTexts().join(QLatin1Char('\n'));
}

// A receipt printer on loopback, the official PDF's printer program faked, and the PDF served.
struct Printing {
    // Member order matters. The store is built from this path and the service keeps working on the
    // store, so the service is declared last and is destroyed first.
    TempStorage storage;
    StorageService store{storage.path()};
    FakeBackOffice office;
    TcpPrinterFake printer;
    std::shared_ptr<FakeSpooler> spooler = std::make_shared<FakeSpooler>();
    std::shared_ptr<FakePdfPrinter> pdf = std::make_shared<FakePdfPrinter>();
    std::unique_ptr<PrinterService> service;

    // Refuse is for the test of a printer that cannot be reached; the other tests keep the
    // accepting default.
    explicit Printing(TcpPrinterFake::Mode mode = TcpPrinterFake::Mode::Accept) : printer(mode) {
        // Must start before the configuration below reads its port.
        printer.start();
        service = std::make_unique<PrinterService>(&store, std::make_shared<FakeUsbPort>(), pdf, spooler);
        // waitFor runs the load to its end, so it cannot overlap with the save further down.
        orvia::test::waitFor(service->loadSettings());
        PrinterConfig c;
        c.connectionType = QStringLiteral("network");
        c.ip = TcpPrinterFake::host();
        c.port = printer.port();
        c.usbDeviceId = QStringLiteral("Caja POS"); // where the official PDF goes
        // Off here, so automaticPrint can switch it on and see the difference.
        c.autoPrint = false;
        orvia::test::waitFor(service->saveSettings(c));
        // The connection and download limits are a minute each, so a slow machine does not turn
        // into a false failure, while the settling pause is cut to 5 ms to keep the tests quick.
        service->setTimings(
            {.connectTimeoutMs = 60000, .settleMs = 5, .downloadTimeoutMs = 60000, .pdfFileKeepMs = 200});
        office.on("GET", QStringLiteral("/dte/39/8841.pdf"), Reply::text(kPdf, 200, "application/pdf"));
    }
    // The path has to match the one registered in the constructor.
    QString link() const { return office.baseUrl() + QStringLiteral("/dte/39/8841.pdf"); }

    // The figures agree with each other: 8403 net plus 1597 tax is 10000, and with the 1000 tip
    // the customer pays 11000. Without withLink the PDF link keeps its default, which is how a
    // sale without an official document to download is set up.
    TicketSuccessArgs sale(const QString& modo, bool withLink) const {
        TicketSuccessArgs a;
        a.venta.success = true;
        a.venta.ventaId = 501;
        a.venta.tipoDte = TipoDte::Boleta;
        a.venta.folioDte = QStringLiteral("8841");
        a.venta.modoImpresionDte = modo;
        if (withLink)
            a.venta.linkPdf = link();
        a.medio = MedioPago::Tarjeta;
        a.subtotal = 10000;
        a.neto = 8403;
        a.iva = 1597;
        a.propina = 1000;
        a.montoPagado = 11000;
        a.valorConsumo = 10000;
        a.items = {linea("Sándwich mechada", 10000, 1)};
        return a;
    }

    // The controller gets a plain pointer to the service, so it must not outlive this Printing. In
    // the tests it is declared after it and so is destroyed before it. The issuer comes from a
    // callback, not as a ready value.
    std::unique_ptr<TicketSuccessController> controller(TicketSuccessArgs a) {
        return std::make_unique<TicketSuccessController>(std::move(a), service.get(), [] {
            TicketIssuer t;
            t.nombre = QStringLiteral("Café Centro SpA");
            t.rut = QStringLiteral("76123456-0");
            t.cajero = QStringLiteral("Ana Cajera");
            return t;
        });
    }
};

} // namespace

class TestTicketSuccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        // On Unix, Qt takes its temporary directory from TMPDIR. Setting it before the first test
        // puts temporary files in a directory that goes away with this object.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }

    // The official PDF, then the BCI voucher with what the card was charged, then the terminal's text.
    void pdfWithVouchers() {
        Printing p;
        TicketSuccessArgs a = p.sale(QStringLiteral("pdf_dtemite"), true);
        a.gateway = QStringLiteral("bci_pagos");
        a.numeroOperacion = QStringLiteral("000123");
        a.codigoAutorizacion = QStringLiteral("A77812");
        a.ultimosDigitos = QStringLiteral("4242");
        a.tarjetaTipo = QStringLiteral("CREDITO");
        a.voucher = QStringLiteral("COMPROBANTE TERMINAL\nAPROBADO");
        auto c = p.controller(a);
        // The result has three cases: true for printed, false for failed, and empty for a press
        // that was ignored.
        QCOMPARE(orvia::test::waitFor(c->imprimirTicket()), std::optional(true));
        QCOMPARE(p.pdf->calls.size(), 1);
        // The PDF does not pass through this printer, so its two jobs are the voucher at 0 and the
        // terminal's text at 1.
        QVERIFY(p.printer.waitForJobs(2));
        const QString bci = textOf(p.printer.jobs().at(0));
        // The voucher must carry 11.000, the amount paid with the tip, and not the 10.000 of the
        // consumption.
        QVERIFY2(bci.contains(QStringLiteral("$ 11.000")), qPrintable(bci));
        QVERIFY(bci.contains(QStringLiteral("A77812")));
        QVERIFY(textOf(p.printer.jobs().at(1)).contains(QStringLiteral("COMPROBANTE TERMINAL")));
        QCOMPARE(p.printer.jobs().size(), 2);
        QVERIFY(!c->imprimiendo());
    }

    // pdfPrints sets the faked PDF printer's answer and pdfCalls is how often it must be asked.
    // Where 0 calls are expected it would have succeeded, so the zero shows that the path was not
    // tried. The failing row still counts 1, for the attempt.
    void localTicketPaths_data() {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<bool>("pdfPrints");
        QTest::addColumn<int>("pdfCalls");
        QTest::newRow("PDF fails: fallback to the local ticket") << "pdf_dtemite" << true << false << 1;
        QTest::newRow("PDF mode without link: local ticket directly") << "pdf_dtemite" << false << true << 0;
        QTest::newRow("stamp mode prints locally") << "timbre_ted" << false << true << 0;
        QTest::newRow("local ticket") << "ticket_local" << true << true << 0;
    }
    void localTicketPaths() {
        QFETCH(QString, modo);
        QFETCH(bool, withLink);
        QFETCH(bool, pdfPrints);
        QFETCH(int, pdfCalls);
        Printing p;
        if (!pdfPrints)
            p.pdf->answer = {.outcome = OfficialPdfPrinter::Outcome::Failed,
                             .detail = QStringLiteral("detalle")};
        TicketSuccessArgs a = p.sale(modo, withLink);
        a.voucher = QStringLiteral("COMPROBANTE TERMINAL");
        auto c = p.controller(a);
        QCOMPARE(orvia::test::waitFor(c->imprimirTicket()), std::optional(true));
        QCOMPARE(p.pdf->calls.size(), pdfCalls);
        // No gateway is set on this sale, so there is no card voucher in between: job 0 is the
        // ticket and job 1 the terminal's text.
        QVERIFY(p.printer.waitForJobs(2));
        const QString ticket = textOf(p.printer.jobs().at(0));
        // The issuer was given as "Café Centro SpA"; the ticket prints it in capitals without the
        // accent, while the cashier's name keeps its case.
        QVERIFY2(ticket.contains(QStringLiteral("CAFE CENTRO SPA")), qPrintable(ticket));
        QVERIFY(ticket.contains(QStringLiteral("Ana Cajera")));
        // A ticket printed because the PDF failed is still the first print, not a copy.
        QVERIFY(!ticket.contains(QStringLiteral("COPIA")));
        QVERIFY(textOf(p.printer.jobs().at(1)).contains(QStringLiteral("COMPROBANTE TERMINAL")));
    }

    void printFailure() {
        Printing p(TcpPrinterFake::Mode::Refuse);
        auto c = p.controller(p.sale(QStringLiteral("ticket_local"), false));
        // A failed print gives false, not the empty result of an ignored press, and it does not
        // count as a print.
        QCOMPARE(orvia::test::waitFor(c->imprimirTicket()), std::optional(false));
        QVERIFY(!c->imprimiendo());
        QCOMPARE(c->impresiones(), 0);
    }

    // Every print after the first is marked as a copy, also after an official PDF.
    void copies_data() {
        QTest::addColumn<QString>("modo");
        QTest::newRow("local ticket") << "ticket_local";
        QTest::newRow("official PDF first") << "pdf_dtemite";
    }
    void copies() {
        QFETCH(QString, modo);
        Printing p;
        auto c = p.controller(p.sale(modo, true));
        QCOMPARE(orvia::test::waitFor(c->imprimirTicket()), std::optional(true));
        // The number of loopback jobs the first print leaves. A local ticket gives 1, so the
        // copies are jobs 1 and 2; an official PDF gives 0, so the copies are jobs 0 and 1.
        const int before = modo == QLatin1String("pdf_dtemite") ? 0 : 1;
        if (before)
            QVERIFY(p.printer.waitForJobs(1));
        QCOMPARE(orvia::test::waitFor(c->imprimirTicket()), std::optional(true));
        QCOMPARE(orvia::test::waitFor(c->imprimirTicket()), std::optional(true));
        QVERIFY(p.printer.waitForJobs(before + 2));
        if (before)
            QVERIFY(!textOf(p.printer.jobs().at(0)).contains(QStringLiteral("COPIA / REIMPRESION")));
        for (int i = before; i < before + 2; ++i)
            QVERIFY(textOf(p.printer.jobs().at(i)).contains(QStringLiteral("COPIA / REIMPRESION")));
        // The official PDF is printed once; both later prints come out as local tickets.
        QCOMPARE(p.pdf->calls.size(), modo == QLatin1String("pdf_dtemite") ? 1 : 0);
    }

    void pressWhilePrintingIsIgnored() {
        Printing p;
        auto c = p.controller(p.sale(QStringLiteral("ticket_local"), false));
        // The coroutine runs up to its first wait as soon as it is called, so the controller is
        // already busy on the next line.
        auto first = c->imprimirTicket();
        QVERIFY(c->imprimiendo());
        QCOMPARE(orvia::test::waitFor(c->imprimirTicket()), std::nullopt);
        // A task can be moved but not copied, hence the move into waitFor.
        QCOMPARE(orvia::test::waitFor(std::move(first)), std::optional(true));
        QVERIFY(p.printer.waitForJobs(1));
        QCOMPARE(p.printer.jobs().size(), 1);
    }

    void automaticPrint() {
        Printing p;
        auto c = p.controller(p.sale(QStringLiteral("ticket_local"), false));
        QVERIFY(!c->imprimeSolo());
        PrinterConfig config = p.service->config();
        config.autoPrint = true;
        QVERIFY(orvia::test::waitFor(p.service->saveSettings(config)));
        // The same controller answers differently after the save, so it reads the current settings
        // at each call. Automatic printing needs both autoPrint and enabled.
        QVERIFY(c->imprimeSolo());
        config.enabled = false;
        QVERIFY(orvia::test::waitFor(p.service->saveSettings(config)));
        QVERIFY(!c->imprimeSolo());
    }

    // The labels are compared in order, leading spaces and bullets included. Payment in cash adds
    // the received and change rows, and type 34 leaves out the net and tax rows.
    void summaryRows_data() {
        QTest::addColumn<int>("medio");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("cash boleta") << 1 << 39 << "¡VENTA COMPLETADA!"
                                     << QStringList{"Documento Emitido:", "Boleta Nro:",
                                                    "Total Consumo:",     "  • Monto Neto (19%):",
                                                    "  • I.V.A. (19%):",  "Propina Voluntaria:",
                                                    "Total Pagado:",      "Medio de Pago:",
                                                    "Monto Recibido:",    "Vuelto Entregado:"};
        QTest::newRow("card, type 34")
            << 2 << 34 << "¡VENTA COMPLETADA!"
            << QStringList{"Documento Emitido:",  "Factura Nro:",  "Total Consumo:",
                           "Propina Voluntaria:", "Total Pagado:", "Medio de Pago:"};
        QTest::newRow("courtesy") << 6 << 0 << "¡CORTESÍA REGISTRADA!"
                                  << QStringList{"Documento Emitido:",        "Boleta Nro:",
                                                 "Valorización Consumo:",     "Bonificación Cortesía:",
                                                 "Total Cobrado al Cliente:", "Medio de Pago:"};
    }
    void summaryRows() {
        QFETCH(int, medio);
        QFETCH(int, tipo);
        QFETCH(QString, titulo);
        QFETCH(QStringList, labels);
        Printing p;
        TicketSuccessArgs a = p.sale(QStringLiteral("ticket_local"), false);
        a.medio = medioPagoDeCodigo(medio);
        a.venta.tipoDte = tipoDteDeCodigo(tipo);
        // A courtesy charges nothing, but valorConsumo stays at 10000. That is where the value row
        // and the equal discount of "- $ 10.000" come from.
        if (medio == 6) {
            a.subtotal = a.neto = a.iva = a.propina = a.montoPagado = 0;
        }
        auto c = p.controller(a);
        QCOMPARE(c->titulo(), titulo);
        QStringList got;
        QHash<QString, QString> values;
        for (const auto& f : c->filas())
            if (!f.divider) {
                got << f.label;
                values.insert(f.label, f.value);
            }
        QCOMPARE(got, labels);
        if (medio == 6) {
            QCOMPARE(c->documento(), QStringLiteral("Ticket Cortesía (No Fiscal)"));
            QCOMPARE(values.value(QStringLiteral("Valorización Consumo:")), QStringLiteral("$ 10.000"));
            QCOMPARE(values.value(QStringLiteral("Bonificación Cortesía:")), QStringLiteral("- $ 10.000"));
            QCOMPARE(values.value(QStringLiteral("Medio de Pago:")), QStringLiteral("Cortesía de la Casa"));
        } else if (tipo == 34) {
            QCOMPARE(c->documento(), QStringLiteral("Comprobante Interno"));
        } else {
            QCOMPARE(values.value(QStringLiteral("Total Pagado:")), QStringLiteral("$ 11.000"));
        }
        // Without a sale number the subtitle keeps its "#" with nothing after it. The controller
        // made above got its own copy of the arguments and is not affected.
        a.venta.ventaId.reset();
        QCOMPARE(p.controller(a)->subtitulo(),
                 medio == 6 ? QStringLiteral("Salida de productos registrada sin cargo")
                            : QStringLiteral("Venta # registrada con éxito"));
    }

private:
    QTemporaryDir m_tmp;
};

QTEST_GUILESS_MAIN(TestTicketSuccess)
#include "test_ticket_success.moc"
