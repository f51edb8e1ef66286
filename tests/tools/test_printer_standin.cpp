#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/qr_image.h"
#include "data/services/receipt_builder.h"
#include "support/missing_tool.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace orvia;

namespace {

QByteArray job(const std::function<void(ReceiptBuilder&)>& body) {
    ReceiptBuilder b(42);
    b.init();
    body(b);
    b.cut();
    return b.bytes;
}

// Columns of the paper's picture that hold a black dot.
std::pair<int, int> inkColumns(const QImage& paper) {
    // Both bounds start inverted, so the first black pixel sets them both. A blank picture 576
    // wide gives {576, -1}, a span of -576 that no real symbol matches.
    int first = paper.width(), last = -1;
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            if (qGray(paper.pixel(x, y)) < 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

} // namespace

// The stand-in that the run command starts: a job sent to it shows up as text and as a picture.
class TestPrinterStandin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void savesEveryJobAsTextAndPicture();
    void nativeQrAtTheModuleSizeAsked_data();
    void nativeQrAtTheModuleSizeAsked();
    void notesWhatAPrinterCouldNotPrint_data();
    void notesWhatAPrinterCouldNotPrint();
    void refusesAJobNoReceiptCouldBe();

private:
    // Sends a job and answers the base path of its files once all of them are written.
    QString print(const QByteArray& bytes);
    QString readText(const QString& base) const;

    // Declared before the process: members are destroyed in reverse order, so the directory
    // outlives the program writing into it.
    QTemporaryDir m_out;
    QProcess m_standin;
    quint16 m_port = 0;
    // Append-only: clearing it would break the before and after counts.
    QByteArray m_said; // what the stand-in has written on its console
};

void TestPrinterStandin::initTestCase() {
    const QString program =
        QDir(QStringLiteral(ORVIA_SCREENSHOT_DIR))
            .absoluteFilePath(QStringLiteral("../tools/printer-standin/orvia-printer-standin"));
    if (!QFile::exists(program))
        ORVIA_MISSING_TOOL("orvia-printer-standin no está compilado");
    // Port 0: the stand-in takes a free port itself and names it, so no other program can take it
    // in between.
    m_standin.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_standin, &QProcess::readyRead, this, [this] { m_said += m_standin.readAll(); });
    // The name after the equals sign comes back in the start-up line, the file names and the
    // refusal message.
    m_standin.start(program, {QStringLiteral("--out"), m_out.path(), QStringLiteral("0=caja")});
    QVERIFY(m_standin.waitForStarted());
    static const QRegularExpression started(QStringLiteral("Impresora caja en 127\\.0\\.0\\.1:(\\d+)"));
    QTRY_VERIFY_WITH_TIMEOUT(started.match(QString::fromUtf8(m_said)).hasMatch(), 20000);
    m_port = quint16(started.match(QString::fromUtf8(m_said)).captured(1).toUInt());
    QVERIFY(m_port != 0);
}

void TestPrinterStandin::cleanupTestCase() {
    m_standin.kill();
    m_standin.waitForFinished();
}

QString TestPrinterStandin::print(const QByteArray& bytes) {
    // Counted before connecting, so a notice that arrives early still registers as new.
    const int before = int(m_said.count("Trabajo guardado: "));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(20000))
        return {};
    socket.write(bytes);
    socket.waitForBytesWritten(20000);
    // Pending bytes are still sent before the socket closes, unlike with abort().
    socket.disconnectFromHost();
    if (!QTest::qWaitFor([&] { return m_said.count("Trabajo guardado: ") > before; }, 20000))
        return {};
    static const QRegularExpression saved(QStringLiteral("Trabajo guardado: (.*)\\.txt / \\.png"));
    QString last;
    // Matches come in console order and jobs go one at a time, so the last match belongs to this
    // job. The capture stops before ".txt", leaving a base to which callers add an extension.
    for (const QRegularExpressionMatch& m : saved.globalMatch(QString::fromUtf8(m_said)))
        last = m.captured(1);
    return last;
}

// A file that can't be opened reads as an empty string, so the caller's contains() check fails.
QString TestPrinterStandin::readText(const QString& base) const {
    QFile text(base + QStringLiteral(".txt"));
    return text.open(QIODevice::ReadOnly) ? QString::fromUtf8(text.readAll()) : QString();
}

void TestPrinterStandin::savesEveryJobAsTextAndPicture() {
    const QByteArray bytes = job([](ReceiptBuilder& b) {
        QImage logo(40, 30, QImage::Format_RGB32);
        logo.fill(Qt::black);
        b.addRawBytes(EscPosBitmapEncoder().columnBitmap(logo));
        b.textCenter(QStringLiteral("Almacén Ñuble"), true);
        b.row2Cols(QStringLiteral("TOTAL:"), QStringLiteral("$ 2.500"), true);
        b.qrCode(QStringLiteral("https://example.cl/d?folio=9"), 5);
    });
    const QString base = print(bytes);
    // Expects number 001, so this must stay the first job sent; Qt Test runs slots in declaration
    // order.
    QVERIFY2(base.endsWith(QStringLiteral("-caja-001")), qPrintable(QString::fromUtf8(m_said)));
    const QString written = readText(base);
    QVERIFY2(written.contains(QStringLiteral("Almacen Nuble")), qPrintable(written));
    QVERIFY(written.contains(QStringLiteral("[QR: https://example.cl/d?folio=9]")));
    // The logo has 30 rows but 48 are reported: column mode prints bands of 24 dots, and 30 rows
    // need two, 2 × 24 = 48.
    QVERIFY(written.contains(QStringLiteral("[imagen 40x48]")));
    QVERIFY(!written.contains(QStringLiteral("[aviso]")));
    const QImage paper(base + QStringLiteral(".png"));
    QCOMPARE(paper.width(), 576);
    QVERIFY(paper.height() > 100);
    QFile raw(base + QStringLiteral(".bin"));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QCOMPARE(raw.readAll(), bytes);
}

void TestPrinterStandin::nativeQrAtTheModuleSizeAsked_data() {
    QTest::addColumn<int>("module");
    QTest::newRow("3 dots") << 3;
    QTest::newRow("6 dots") << 6;
}

void TestPrinterStandin::nativeQrAtTheModuleSizeAsked() {
    QFETCH(int, module);
    const QString text = QStringLiteral("https://example.cl/consultas?folio=1234&tipo=39");
    const QString base = print(job([&](ReceiptBuilder& b) { b.qrCode(text, module); }));
    QVERIFY(!base.isEmpty());
    const QImage paper(base + QStringLiteral(".png"));
    QVERIFY(!paper.isNull());
    // The symbol's dark modules span its width less the quiet zone.
    const int modules = QrImage::render(text, 1).width() - 4;
    const auto [first, last] = inkColumns(paper);
    QCOMPARE(last - first + 1, modules * module);
}

void TestPrinterStandin::notesWhatAPrinterCouldNotPrint_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note");
    QImage wide(800, 24, QImage::Format_RGB32);
    wide.fill(Qt::black);
    QTest::newRow("picture wider than the paper")
        << job([&](ReceiptBuilder& b) { b.addRawBytes(EscPosBitmapEncoder().rasterBitmap(wide)); })
        << QStringLiteral("[aviso] Imagen de 800 puntos, más ancha que el papel (576 puntos)");
    // 600 bytes need at least 85 modules even at the lowest error correction, and 85 × 8 = 680
    // dots exceeds 576. The note is matched only up to the width, which depends on the symbol
    // chosen.
    QTest::newRow("printer's QR wider than the paper")
        << job([](ReceiptBuilder& b) { b.qrCode(QString(600, u'x'), 8); })
        << QStringLiteral("[aviso] Código QR de la impresora de ");
    // The largest QR symbol holds 2953 bytes, so 3000 fit at no module size.
    QTest::newRow("text too long for any QR")
        << job([](ReceiptBuilder& b) { b.qrCode(QString(3000, u'x'), 4); })
        << QStringLiteral("[aviso] Código QR de la impresora imposible de dibujar: 3000 bytes exceden la "
                          "capacidad de un código QR");
}

void TestPrinterStandin::notesWhatAPrinterCouldNotPrint() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    const QString base = print(bytes);
    QVERIFY(!base.isEmpty());
    const QString written = readText(base);
    QVERIFY2(written.contains(note), qPrintable(written));
}

// A job larger than any receipt (the stand-in takes up to 8 MB) is dropped unwritten; the next job
// prints as usual.
void TestPrinterStandin::refusesAJobNoReceiptCouldBe() {
    const int before = int(m_said.count("Trabajo rechazado: "));
    const int files = int(QDir(m_out.path()).entryList(QDir::Files).size());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    QVERIFY(socket.waitForConnected(20000));
    // 4096 bytes over the limit of 8 × 1024 × 1024 = 8388608 that the message quotes. write() only
    // queues the data; the event loop in the wait below sends it while the connection stays open.
    socket.write(QByteArray(8 * 1024 * 1024 + 4096, 'x'));
    QTRY_VERIFY_WITH_TIMEOUT(m_said.count("Trabajo rechazado: ") > before, 20000);
    QVERIFY2(m_said.contains("caja: trabajo de más de 8388608 bytes descartado"), m_said.constData());
    // Drops whatever is still queued instead of waiting to send it.
    socket.abort();
    QCOMPARE(int(QDir(m_out.path()).entryList(QDir::Files).size()), files);

    // Shows that the refusal left the same process able to accept and save another job.
    const QString base =
        print(job([](ReceiptBuilder& b) { b.textCenter(QStringLiteral("Siguiente"), true); }));
    QVERIFY(!base.isEmpty());
    QVERIFY(readText(base).contains(QStringLiteral("Siguiente")));
}

QTEST_MAIN(TestPrinterStandin)
#include "test_printer_standin.moc"
