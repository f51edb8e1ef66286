#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/receipt_builder.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace orvia;

// The stand-in that the run command starts: a job sent to it shows up as text and as a picture.
class TestPrinterStandin : public QObject {
    Q_OBJECT
private slots:
    void savesEveryJobAsTextAndPicture();
};

void TestPrinterStandin::savesEveryJobAsTextAndPicture() {
    const QString program =
        QDir(QStringLiteral(ORVIA_SCREENSHOT_DIR))
            .absoluteFilePath(QStringLiteral("../tools/printer-standin/orvia-printer-standin"));
    if (!QFile::exists(program))
        QSKIP("orvia-printer-standin no está compilado");
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QTemporaryDir out;
    QProcess standin;
    standin.setProcessChannelMode(QProcess::MergedChannels);
    standin.start(program, {QStringLiteral("--out"), out.path(), QStringLiteral("%1=caja").arg(port)});
    QVERIFY(standin.waitForStarted());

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
    QTRY_VERIFY_WITH_TIMEOUT(
        (socket.connectToHost(QStringLiteral("127.0.0.1"), port), socket.waitForConnected(200)), 10000);
    socket.write(b.bytes);
    QVERIFY(socket.waitForBytesWritten(5000));
    socket.disconnectFromHost();

    QTRY_VERIFY_WITH_TIMEOUT(QDir(out.path()).entryList({QStringLiteral("*-caja-001.png")}).size() == 1,
                             10000);
    const QDir dir(out.path());
    QFile text(dir.filePath(dir.entryList({QStringLiteral("*-caja-001.txt")}).value(0)));
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(text.readAll());
    QVERIFY2(written.contains(QStringLiteral("Almacen Nuble")), qPrintable(written));
    QVERIFY(written.contains(QStringLiteral("[QR: https://example.cl/d?folio=9]")));
    QVERIFY(written.contains(QStringLiteral("[imagen 40x48]")));
    const QImage paper(dir.filePath(dir.entryList({QStringLiteral("*-caja-001.png")}).value(0)));
    QCOMPARE(paper.width(), 576);
    QVERIFY(paper.height() > 100);
    standin.kill();
    standin.waitForFinished();
}

QTEST_MAIN(TestPrinterStandin)
#include "test_printer_standin.moc"
