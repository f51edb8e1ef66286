#pragma once

// A receipt printer service pointed at a loopback printer, with a back office for the pictures and
// PDFs the documents download, and a fixed clock.

#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/fake_back_office.h"
#include "support/tcp_printer_fake.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QTest>
#include <memory>

namespace orvia::test {

inline const QDateTime kDocNow(QDate(2025, 3, 5), QTime(14, 7));

struct DocumentFixture {
    TempStorage storage;
    StorageService store{storage.path()};
    FakeBackOffice office;
    TcpPrinterFake printer;
    std::unique_ptr<PrinterService> service;

    explicit DocumentFixture(int paperWidth = 80, bool autoDrawer = true) {
        printer.start();
        service = std::make_unique<PrinterService>(&store, nullptr, nullptr, nullptr);
        orvia::test::waitFor(service->loadSettings());
        PrinterConfig c;
        c.connectionType = QStringLiteral("network");
        c.ip = TcpPrinterFake::host();
        c.port = printer.port();
        c.paperWidth = paperWidth;
        c.autoDrawer = autoDrawer;
        orvia::test::waitFor(service->saveSettings(c));
        // Bounds no busy machine reaches: a test about a bound shortens it itself.
        service->setTimings({.connectTimeoutMs = 60000, .settleMs = 5, .downloadTimeoutMs = 60000});
        service->setClock([] { return kDocNow; });
    }

    int width() const { return service->config().columns(); }

    // Shortens the bound on the documents' downloads.
    void setDownloadTimeout(int ms) {
        PrinterService::Timings t = service->timings();
        t.downloadTimeoutMs = ms;
        service->setTimings(t);
    }

    // The bytes of the one job the document sent.
    QByteArray job() {
        if (!printer.waitForJobs(1))
            return {};
        return printer.lastJob();
    }
    EscPosReader::Document read() { return EscPosReader::read(job()); }
};

// A shift closed with the cash counted exactly as expected.
inline TurnoModel closedShift() {
    TurnoModel t;
    t.id = 42;
    t.montoApertura = 50000;
    t.fechaApertura = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
    t.fechaCierre = QDateTime(QDate(2025, 3, 5), QTime(21, 30));
    t.totalVentasEfectivo = 120000;
    t.totalVentasTarjeta = 80000;
    t.totalVentasTransferencia = 15000;
    t.totalNeto = 180672;
    t.totalIva = 34328;
    t.totalPropinasEfectivo = 3000;
    t.totalPropinasTarjeta = 2000;
    t.totalPropinas = 5000;
    t.totalVentas = 220000;
    t.totalRetirosExtra = 10000;
    t.totalIngresosExtra = 5000;
    t.montoCierreSistema = 165000;
    t.montoCierreDeclarado = 165000;
    return t;
}

inline QString dashes(int n) {
    return QString(n, u'-');
}

// A product line as the paper shows it on 42 columns.
inline QString wideItem(const QString& qty, const QString& name, const QString& unit, const QString& total) {
    return qty.leftJustified(4, u' ') + name.leftJustified(20, u' ', true) + unit.rightJustified(9) +
           total.rightJustified(9);
}

// The product table's heading on 42 columns.
inline QString wideHeader() {
    return "CANT" + QStringLiteral("  DESCRIPCION").leftJustified(20) +
           QStringLiteral("PRECIO").rightJustified(9) + QStringLiteral("TOTAL").rightJustified(9);
}

// A two-column row as the paper shows it: right text flush right on the line.
inline QString row(const QString& left, const QString& right, int width) {
    return left + QString(qMax(1, width - int(left.size()) - int(right.size())), u' ') + right;
}

// The text lines read as running text: a text the printer spread over lines at its blanks reads back
// whole, while a word cut in two reads back with a blank inside it.
inline QString runningText(const QStringList& lines) {
    return lines.join(u' ').simplified();
}

// True when every expected line appears in lines, in this order (others may come between).
inline bool inOrder(const QStringList& lines, const QStringList& expected, QString* missing) {
    qsizetype at = 0;
    for (const QString& e : expected) {
        const qsizetype found = lines.indexOf(e, at);
        if (found < 0) {
            *missing = e;
            return false;
        }
        at = found + 1;
    }
    return true;
}

#define VERIFY_IN_ORDER(lines, expected)                                                                     \
    do {                                                                                                     \
        QString missing_;                                                                                    \
        QVERIFY2(orvia::test::inOrder((lines), (expected), &missing_),                                       \
                 qPrintable("missing or out of order: [" + missing_ + "]\n" + (lines).join(u'\n')));         \
    } while (false)

} // namespace orvia::test
