#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/receipt_builder.h"
#include "printer_standin.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace orvia;

namespace {

QByteArray gsk(const QByteArray& body) {
    QByteArray out("\x1d\x28\x6b", 3);
    out.append(char(body.size() & 0xFF));
    out.append(char((body.size() >> 8) & 0xFF));
    return out + body;
}

// A native QR as a printer is told to draw it; moduleSize or level 0 leaves the printer's default.
QByteArray nativeQr(const QByteArray& payload, int moduleSize, char level = 0) {
    QByteArray out("\x1b\x40", 2);
    if (moduleSize > 0)
        out += gsk(QByteArray("\x31\x43", 2) + char(moduleSize));
    if (level)
        out += gsk(QByteArray("\x31\x45", 2) + char(48 + QByteArray("LMQH").indexOf(level)));
    out += gsk(QByteArray("\x31\x50\x30", 3) + payload);
    out += gsk(QByteArray("\x31\x51\x30", 3));
    return out + '\n';
}

// A GS v 0 picture of the given width in dots (a multiple of 8), all black.
QByteArray raster(int widthDots, int height) {
    QByteArray out("\x1b\x40\x1d\x76\x30\x00", 6);
    const int stride = widthDots / 8;
    out.append(char(stride & 0xFF)).append(char(stride >> 8));
    out.append(char(height & 0xFF)).append(char(height >> 8));
    return out + QByteArray(stride * height, '\xff') + '\n';
}

// The width in dots of the first black run on the topmost black row: the top edge of a QR's
// top-left finder pattern, seven modules wide. 0 when the paper is blank.
int topFinderRun(const QImage& paper) {
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x) {
            if (qGray(paper.pixel(x, y)) >= 128)
                continue;
            int run = 0;
            while (x + run < paper.width() && qGray(paper.pixel(x + run, y)) < 128)
                ++run;
            return run;
        }
    return 0;
}

} // namespace

// The stand-in that the run command starts: a job sent to it shows up as text and as a picture.
class TestPrinterStandin : public QObject {
    Q_OBJECT
private slots:
    void savesEveryJobAsTextAndPicture();
    void paperShowsWhatThePrinterWouldDo_data();
    void paperShowsWhatThePrinterWouldDo();
};

void TestPrinterStandin::savesEveryJobAsTextAndPicture() {
    QTemporaryDir out;
    QProcess standin;
    standin.setProcessChannelMode(QProcess::MergedChannels);
    QString said;
    connect(&standin, &QProcess::readyRead, this, [&] { said += QString::fromUtf8(standin.readAll()); });
    // Port 0: the stand-in takes a free port and names it, so no other program can hold it meanwhile.
    standin.start(QStringLiteral(ORVIA_PRINTER_STANDIN),
                  {QStringLiteral("--out"), out.path(), QStringLiteral("0=caja")});
    QVERIFY(standin.waitForStarted());
    const QRegularExpression listening(QStringLiteral("Impresora caja en 127\\.0\\.0\\.1:(\\d+) "));
    QTRY_VERIFY_WITH_TIMEOUT(listening.match(said).hasMatch(), 60000);
    const quint16 port = quint16(listening.match(said).captured(1).toUInt());
    QVERIFY(port != 0);

    ReceiptBuilder b(42);
    b.init();
    QImage logo(40, 30, QImage::Format_RGB32);
    logo.fill(Qt::black);
    b.addRawBytes(EscPosBitmapEncoder().columnBitmap(logo));
    b.textCenter(QStringLiteral("Almacén Ñuble"), true);
    b.row2Cols(QStringLiteral("TOTAL:"), QStringLiteral("$ 2.500"), true);
    b.qrCode(QStringLiteral("https://example.cl/d?folio=9"), 5);
    b.cut();

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    QVERIFY(socket.waitForConnected(30000));
    socket.write(b.bytes);
    QVERIFY(socket.waitForBytesWritten(30000));
    socket.disconnectFromHost();

    // The stand-in names a job once all its files are in place.
    const QRegularExpression saved(QStringLiteral("Trabajo guardado: (.*-caja-001)\\.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(saved.match(said).hasMatch(), 60000);
    const QString base = saved.match(said).captured(1);
    QFile text(base + QStringLiteral(".txt"));
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(text.readAll());
    QVERIFY2(written.contains(QStringLiteral("Almacen Nuble")), qPrintable(written));
    QVERIFY(written.contains(QStringLiteral("[QR: https://example.cl/d?folio=9]")));
    QVERIFY(written.contains(QStringLiteral("[imagen 40x48]")));
    QVERIFY2(!written.contains(QStringLiteral("[aviso]")), qPrintable(written));
    const QImage paper(base + QStringLiteral(".png"));
    QCOMPARE(paper.width(), 576);
    QVERIFY(paper.height() > 100);
    QFile raw(base + QStringLiteral(".bin"));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QCOMPARE(raw.readAll(), b.bytes);
    // Only the final names: nothing half-written is left beside them.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 3);
    standin.kill();
    standin.waitForFinished();
}

void TestPrinterStandin::paperShowsWhatThePrinterWouldDo_data() {
    QTest::addColumn<QByteArray>("job");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("moduleDots"); // the QR drawn at this many dots per module; 0: no QR drawn
    QTest::addColumn<QString>("notice"); // empty: the printer prints it as sent
    const QByteArray url = "https://example.cl/d?folio=9";
    QTest::newRow("printer's default module size") << nativeQr(url, 0) << 42 << 3 << QString();
    QTest::newRow("module size asked for") << nativeQr(url, 5, 'M') << 42 << 5 << QString();
    QTest::newRow("smallest module") << nativeQr(url, 1, 'L') << 42 << 1 << QString();
    QTest::newRow("large module on 80 mm") << nativeQr(url, 16, 'L') << 42 << 16 << QString();
    QTest::newRow("large module wider than 58 mm")
        << nativeQr(url, 16, 'H') << 32 << 16
        << QStringLiteral("más ancho que el papel (384 puntos): https://example.cl/d?folio=9");
    QTest::newRow("more data than a QR holds")
        << nativeQr(QByteArray(3000, 'a'), 4, 'L') << 42 << 0
        << QStringLiteral("QR que la impresora no puede dibujar: 3000 bytes no caben en un QR de nivel L");
    QTest::newRow("much data at level L") << nativeQr(QByteArray(2500, 'a'), 1, 'L') << 42 << 1 << QString();
    QTest::newRow("the same data at level H") << nativeQr(QByteArray(2500, 'a'), 1, 'H') << 42 << 0
                                              << QStringLiteral("2500 bytes no caben en un QR de nivel H");
    QTest::newRow("QR without data") << nativeQr(QByteArray(), 4) << 42 << 0
                                     << QStringLiteral("QR sin datos");
    QTest::newRow("picture as wide as 80 mm paper") << raster(576, 8) << 42 << 0 << QString();
    QTest::newRow("picture wider than 80 mm paper")
        << raster(640, 8) << 42 << 0
        << QStringLiteral("imagen de 640x8 puntos más ancha que el papel (576 puntos)");
    QTest::newRow("80 mm picture on 58 mm paper")
        << raster(576, 8) << 32 << 0
        << QStringLiteral("imagen de 576x8 puntos más ancha que el papel (384 puntos)");
}

void TestPrinterStandin::paperShowsWhatThePrinterWouldDo() {
    QFETCH(QByteArray, job);
    QFETCH(int, columns);
    QFETCH(int, moduleDots);
    QFETCH(QString, notice);
    const EscPosPaper::Paper paper = EscPosPaper::render(job, columns);
    QCOMPARE(paper.image.width(), EscPosPaper::paperDots(columns));
    const QString notices = paper.notices.join(QLatin1Char('\n'));
    if (notice.isEmpty())
        QVERIFY2(paper.notices.isEmpty(), qPrintable(notices));
    else
        QVERIFY2(notices.contains(notice), qPrintable(notices));
    if (moduleDots > 0)
        QCOMPARE(topFinderRun(paper.image), 7 * moduleDots);
    else if (job.contains("\x31\x51"))
        QCOMPARE(topFinderRun(paper.image), 0); // nothing printed where the symbol would be
}

QTEST_MAIN(TestPrinterStandin)
#include "test_printer_standin.moc"
