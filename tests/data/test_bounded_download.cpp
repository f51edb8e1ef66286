/*
 * Runs bounded HTTP downloads against test servers that reply by route, send prepared raw bytes,
 * drip a body slowly or flood the reader. Table rows state the expected status, bytes and start of
 * the error, and one test body picks the server for each row. The other tests cover refused
 * addresses, a network manager destroyed during the transfer and a peer that outruns the reader.
 * Waiting on the download's task brings it to its result, so servers and manager must outlive that
 * wait, except where the manager's end is the thing tested.
 */
#include "compressed_bodies.h"
#include "data/services/bounded_download.h"
#include "fake_back_office.h"
#include "flooding_server.h"
#include "raw_http_server.h"
#include "trickling_server.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>
#include <memory>

using namespace orvia;
using namespace orvia::test;

namespace {

// Each header passed in must end in its own CRLF, because the CRLF added after them is the blank
// line that closes the header block. The status is fixed at 200; rows that need another one
// replace that text in the finished bytes.
QByteArray answer(const QByteArray& headers, const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + headers + "\r\n" + body;
}

} // namespace

class TestBoundedDownload : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void onlyWebAddresses_data();
    void onlyWebAddresses();
    void managerGoneMidway();
    void limitStopsTheReadOfAFastPeer();
};

void TestBoundedDownload::outcomes_data() {
    QTest::addColumn<QByteArray>("raw"); // an answer as sent on the wire; empty: the fake back office
    QTest::addColumn<int>("trickleMs");  // > 0: the body comes one byte each so many milliseconds
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // start of the reason; empty: a whole answer
    const QByteArray body(1000, 'p');
    QTest::newRow("whole answer") << QByteArray() << 0 << 200 << body << QString();
    QTest::newRow("an answer that is not 2xx keeps its status and body")
        << answer("Content-Length: 9\r\n", "no existe").replace("200 OK", "404 Not Found") << 0 << 404
        << QByteArray("no existe") << QString();
    // Ten bytes arrive where 1000 were announced. The one-letter reason only marks the row as a
    // failure: its text is the toolkit's, so outcomes() does not compare it.
    QTest::newRow("body cut short") << answer("Content-Length: 1000\r\n", body.left(10)) << 0 << 0
                                    << QByteArray() << QString("R");
    QTest::newRow("a body the toolkit could not inflate")
        << answer("Content-Encoding: gzip\r\nContent-Length: 1000\r\n", body) << 0 << 0 << QByteArray()
        << QString("D");
    // Asked for as it is: a compressed body may stop short inside a whole answer, or inflate for the
    // whole transfer's time.
    const QByteArray half = gzipHeader() + rawDeflate(QByteArray(3000, 'p')).chopped(20);
    QTest::newRow("a gzip stream cut short inside a whole body")
        << answer("Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(half.size()) + "\r\n",
                  half)
        << 0 << 0 << QByteArray()
        << QStringLiteral("la respuesta llegó con una codificación no admitida (gzip)");
    // 1 << 30 is 1073741824 zero bytes once inflated, far over the 2000-byte limit. The expected
    // error names the encoding and not the size, so the refusal must come before the body is
    // inflated and counted.
    const QByteArray bomb = gzipHeader() + deflatedZeros(qint64(1) << 30);
    QTest::newRow("a gzip stream of a gigabyte")
        << answer("Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(bomb.size()) + "\r\n",
                  bomb)
        << 0 << 0 << QByteArray()
        << QStringLiteral("la respuesta llegó con una codificación no admitida (gzip)");
    QTest::newRow("a refusal that is whole keeps its status")
        << answer("Content-Length: 5\r\n", "lejos").replace("200 OK", "418 Teapot") << 0 << 418
        << QByteArray("lejos") << QString();
    QTest::newRow("announced larger than the limit")
        << answer("Content-Length: 5000\r\n", QByteArray(5000, 'g')) << 0 << 0 << QByteArray()
        << QStringLiteral("la respuesta supera el límite de 2000 bytes");
    // With no Content-Length the body ends when the connection closes, so the limit can only be
    // noticed by counting the bytes as they come.
    QTest::newRow("larger than the limit without saying so")
        << answer("Connection: close\r\n", QByteArray(5000, 'g')) << 0 << 0 << QByteArray()
        << QStringLiteral("la respuesta supera el límite de 2000 bytes");
    // 1000 bytes at one per 20 ms would take about 20 seconds. No single gap comes near 300 ms, so
    // a timeout that restarted with each byte would never fire; the limit has to cover the
    // transfer as a whole.
    QTest::newRow("steady but slower than the whole-transfer limit")
        << QByteArray() << 20 << 0 << QByteArray() << QStringLiteral("tiempo de espera agotado (300 ms)");
}

// The three servers are built for every row, but only the one whose address ends up in base is
// asked: raw bytes win, then a trickle interval above zero, then the fake back office.
void TestBoundedDownload::outcomes() {
    QFETCH(QByteArray, raw);
    QFETCH(int, trickleMs);
    QFETCH(int, status);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    FakeBackOffice office;
    office.on("GET", "/doc", Reply::text(QByteArray(1000, 'p'), 200, "application/pdf"));
    RawHttpServer rawServer(raw);
    TricklingServer slow(QByteArray(1000, 'p'), "application/pdf", trickleMs);
    const QString base = !raw.isEmpty()  ? rawServer.baseUrl()
                         : trickleMs > 0 ? slow.baseUrl()
                                         : office.baseUrl();

    QNetworkAccessManager nam;
    // The limit of 2000 lies between the 1000-byte bodies that pass and the 5000-byte ones that do
    // not. Rows other than the trickle get a full minute, so a slow machine does not turn their
    // outcome into a timeout.
    const BoundedDownload::Result r = orvia::test::waitFor(BoundedDownload::get(
        &nam, QUrl(base + "/doc"), {.timeoutMs = trickleMs > 0 ? 300 : 60000, .maxBytes = 2000}));
    QCOMPARE(r.status, status);
    QCOMPARE(r.bytes, bytes);
    if (error.isEmpty()) {
        QVERIFY2(!r.failed(), qPrintable(r.error));
    } else {
        QVERIFY(r.failed());
        // A connection's own failure comes in the toolkit's words; ours in Spanish.
        if (error.size() > 1)
            QVERIFY2(r.error.startsWith(error), qPrintable(r.error));
    }
    // A whole 404 or 418 is neither failed nor ok: failed() reports a transfer that gave no
    // complete answer, while ok() also depends on the status.
    QCOMPARE(r.ok(), status == 200);
}

void TestBoundedDownload::onlyWebAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << "";
    QTest::newRow("local file") << "file:///etc/hostname";
    QTest::newRow("other scheme") << "ftp://127.0.0.1/x.pdf";
    QTest::newRow("no scheme") << "img/logos/a.png";
}

// No server is started, since each address must be refused before any request. Status 0 means that
// no answer was received.
void TestBoundedDownload::onlyWebAddresses() {
    QFETCH(QString, url);
    QNetworkAccessManager nam;
    const BoundedDownload::Result r = orvia::test::waitFor(BoundedDownload::get(&nam, QUrl(url)));
    QVERIFY(r.error.startsWith(QStringLiteral("dirección no válida: ")));
    QCOMPARE(r.status, 0);
    QVERIFY(!r.ok());
}

// The owner of the request goes away while it runs: the download ends, as failed, instead of waiting
// for an answer that can no longer come.
void TestBoundedDownload::managerGoneMidway() {
    FakeBackOffice office;
    Reply slow = Reply::text("tarde", 200);
    slow.delayMs = 2000;
    office.on("GET", "/slow", slow);
    auto nam = std::make_unique<QNetworkAccessManager>();
    auto task = BoundedDownload::get(nam.get(), QUrl(office.baseUrl() + "/slow"),
                                     {.timeoutMs = 60000, .maxBytes = 2000});
    // The request must have reached the server before the manager goes, or the test would cover a
    // download that never started. The 2000 ms delay keeps the answer pending meanwhile.
    QVERIFY(office.waitForRequests("/slow"));
    // Destroying the manager also destroys the replies it owns, so the waiting download has to
    // notice that its reply is gone.
    nam.reset();
    const BoundedDownload::Result r = orvia::test::waitFor(std::move(task));
    QVERIFY(r.failed());
    QCOMPARE(r.status, 0);
}

// However fast the peer sends, even while the event loop is busy, the limit stops the read within one
// buffer and the connection is closed.
void TestBoundedDownload::limitStopsTheReadOfAFastPeer() {
    // The limit is 1 MiB, far is 48 MiB and the peer has 96 MiB to give, so it cannot run out of
    // data before the check on far. The ten-minute timeout leaves the size limit as the expected
    // end.
    const qint64 limit = 1024 * 1024;
    const qint64 far = 48 * limit;
    FloodingServer peer("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n\r\n", 2 * far);
    QNetworkAccessManager nam;
    QCoro::Task<BoundedDownload::Result> pending =
        BoundedDownload::get(&nam, QUrl(peer.baseUrl() + "/doc"), {.timeoutMs = 600000, .maxBytes = limit});
    QTRY_VERIFY(peer.bytesSent() > 0);
    peer.holdWhileItSends(far);
    const BoundedDownload::Result r = orvia::test::waitFor(std::move(pending));
    QCOMPARE(r.error, QStringLiteral("la respuesta supera el límite de 1048576 bytes"));
    QVERIFY(r.bytes.isEmpty());
    // The count may pass 1 MiB, because bytes already handed to the sockets' buffers are included.
    // Staying under 48 MiB shows that the reader stopped taking data instead of storing it all and
    // refusing it afterwards.
    QVERIFY2(peer.bytesSent() < far, qPrintable(QString::number(peer.bytesSent())));
    QTRY_VERIFY(peer.closedByTheTill());
}

QTEST_GUILESS_MAIN(TestBoundedDownload)
#include "test_bounded_download.moc"
