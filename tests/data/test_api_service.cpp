/*
 * Checks the REST client over real local sockets: which answers count as success, what text a
 * failure carries, when a post's outcome stays open, where the token may travel, how large or deep
 * an answer may be, and what reaches the log. The client tests declare the storage and the address
 * before the ApiService, which works through pointers to both, and waitFor drives a call's
 * coroutine to its end. FakeBackOffice gives routed answers and records requests, while
 * RawHttpServer and FloodingServer send bytes that a proper server would not. The log mask and the
 * building of addresses are also tested directly.
 */
#include "compressed_bodies.h"
#include "core/config/app_config.h"
#include "core/utils/log_mask.h"
#include "data/repositories/auth_repository.h"
#include "data/services/api_service.h"
#include "data/services/storage_service.h"
#include "fake_back_office.h"
#include "flooding_server.h"
#include "raw_http_server.h"
#include "tcp_printer_fake.h"
#include "test_env.h"
#include "wait_for.h"

#include <QTest>
#include <memory>
#include <optional>

using namespace orvia;
using orvia::test::deflatedZeros;
using orvia::test::FakeBackOffice;
using orvia::test::FloodingServer;
using orvia::test::gzipHeader;
using orvia::test::LogCapture;
using orvia::test::rawDeflate;
using orvia::test::RawHttpServer;
using orvia::test::Reply;
using orvia::test::TcpPrinterFake;
using orvia::test::TempStorage;

// Reply travels through the test table inside a QVariant, so addColumn<Reply> and QFETCH need it
// as a meta type. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(orvia::test::Reply)

class ApiServiceTest : public QObject {
    Q_OBJECT

    static Reply make(int status, const QByteArray& body, const QByteArray& type, int delay = 0) {
        // The body is passed as raw bytes, so a row can hold text in another encoding than UTF-8.
        // The delay is in milliseconds and is what pushes a row past the time-out.
        Reply r = Reply::text(body, status, type);
        r.delayMs = delay;
        return r;
    }

    // The tests below name full addresses: the server's own is never joined to.
    const AppConfig m_address;

private slots:
    // The rows fix the order in which an error text is chosen: a usable message, then a usable
    // error, then a general text with the status. The data column shows that a refused answer
    // still hands over its body.
    void answers_data() {
        QTest::addColumn<bool>("isPost");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("data"); // dump of the data, "<absent>" when none

        const QByteArray json = "application/json";
        QTest::newRow("200 json") << true << make(200, R"({"ok":1})", json) << true << ""
                                  << R"({"ok":1})";
        // A body that is not JSON becomes a JSON string, hence the quotes in the expected dump.
        QTest::newRow("200 plain text") << true << make(200, "hola", "text/plain") << true << ""
                                        << R"("hola")";
        QTest::newRow("422 message") << true << make(422, R"({"message":"Stock insuficiente"})", json)
                                     << false << "Stock insuficiente"
                                     << R"({"message":"Stock insuficiente"})";
        QTest::newRow("422 error") << true << make(422, R"({"error":"Inválido"})", json) << false
                                   << "Inválido"
                                   << R"({"error":"Inválido"})";
        QTest::newRow("422 both") << true << make(422, R"({"error":"e","message":"m"})", json) << false << "m"
                                  << R"({"error":"e","message":"m"})";
        // A null message counts as absent, so the error member supplies the text; in the next row
        // both are null and the general text steps in.
        QTest::newRow("422 null message, error")
            << true << make(422, R"({"message":null,"error":"Sin stock"})", json) << false << "Sin stock"
            << R"({"message":null,"error":"Sin stock"})";
        QTest::newRow("422 null members") << true << make(422, R"({"message":null,"error":null})", json)
                                          << false << "Error en el servidor (422)"
                                          << R"({"message":null,"error":null})";
        // The page is kept as data but does not become the error shown, which falls back to the
        // status.
        QTest::newRow("422 html") << true << make(422, "<html>x</html>", "text/html") << false
                                  << "Error en el servidor (422)"
                                  << R"("<html>x</html>")";
        // An empty body still is an answer: the data is an empty string, not "<absent>" as in the
        // time-out rows below.
        QTest::newRow("500 empty") << true << make(500, "", json) << false << "Error en el servidor (500)"
                                   << R"("")";
        // Bytes F1 and E9 are ñ and é in Latin-1 and are not valid UTF-8 here, so plain text
        // without a charset must be read as Latin-1. The literal is split because \xf1 would
        // otherwise swallow the following "a" as another hex digit.
        QTest::newRow("latin1 without charset") << true
                                                << make(200,
                                                        QByteArray("Pe\xf1"
                                                                   "alol\xe9n"),
                                                        "text/plain")
                                                << true << "" << QStringLiteral("\"Peñalolén\"");
        // JSON without a charset is read as UTF-8, unlike the plain text above.
        QTest::newRow("utf8 json without charset")
            << false << make(200, QByteArray("{\"c\":\"Peñalolén\"}"), json) << true << ""
            << QStringLiteral(R"({"c":"Peñalolén"})");
        // A charset that is given wins over the JSON default: the single byte E9 comes out as é.
        QTest::newRow("explicit charset")
            << false << make(200, QByteArray("\"a\xe9\""), "application/json; charset=ISO-8859-1") << true
            << "" << QStringLiteral("\"aé\"");
        // The answer waits 1500 ms against a time-out of 300 ms, so the call ends first, with the
        // connection text and no data at all.
        QTest::newRow("slow post") << true << make(200, "{}", json, 1500) << false
                                   << ApiService::kConnectionError << "<absent>";
        QTest::newRow("slow get") << false << make(200, "{}", json, 1500) << false
                                  << ApiService::kConnectionError << "<absent>";
    }
    void answers() {
        QFETCH(bool, isPost);
        QFETCH(Reply, reply);
        QFETCH(bool, success);
        QFETCH(QString, error);
        QFETCH(QString, data);

        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice server;
        ApiService api(&storage, &m_address);
        // Only the slow rows meet the time-out; the others get one no busy machine reaches.
        const bool slow = reply.delayMs > 0;
        api.timings.postTimeoutMs = slow ? 300 : 60000;
        api.timings.getTimeoutMs = slow ? 300 : 60000;
        server.on(isPost ? "POST" : "GET", QStringLiteral("/api/x"), reply);

        const QString url = server.baseUrl() + QStringLiteral("/api/x");
        ApiResponse r =
            isPost ? orvia::test::waitFor(api.post(url, Json{{"a", 1}})) : orvia::test::waitFor(api.get(url));
        QCOMPARE(r.success, success);
        QCOMPARE(r.error.value_or(QString()), error);
        // Comparing the dump tells no data apart from an empty string, which dumps as two quotes.
        QCOMPARE(r.data ? QString::fromUtf8(json::dump(*r.data)) : QStringLiteral("<absent>"), data);
    }

    void refusedConnection() {
        TempStorage dir;
        StorageService storage(dir.path());
        ApiService api(&storage, &m_address);
        TcpPrinterFake refusing(TcpPrinterFake::Mode::Refuse); // holds the port, never listens
        const quint16 port = refusing.start();
        // A call to port 0 would fail as well, so this keeps the test from passing without a
        // refused connection.
        QVERIFY(port != 0);
        LogCapture log;
        const QString url = QStringLiteral("http://127.0.0.1:%1/api/x").arg(port);
        ApiResponse p = orvia::test::waitFor(api.post(url, Json::object()));
        ApiResponse g = orvia::test::waitFor(api.get(url));
        for (const auto& r : {p, g}) {
            QVERIFY(!r.success);
            QVERIFY(!r.data);
            QCOMPARE(*r.error, ApiService::kConnectionError);
            // Nothing went out: the server did nothing.
            QVERIFY(r.notSent());
            QVERIFY(!r.outcomeUnknown);
        }
        // Post and get log their failures under different prefixes, so both lines must be there.
        QVERIFY(log.contains(QStringLiteral("API Service Error: ")));
        QVERIFY(log.contains(QStringLiteral("API Service GET Error: ")));
    }

    // A redirect to another port is another server: it gets neither the token nor the login body,
    // and the call fails as a lost connection.
    void redirectToAnotherOriginIsRefused_data() {
        QTest::addColumn<bool>("isPost");
        QTest::addColumn<int>("status");
        // A 307 repeats method and body, so following it would hand the password to the other
        // server. A 302 usually turns a post into a get, where the token would be what leaks.
        QTest::newRow("login POST, 307 keeps method and body") << true << 307;
        QTest::newRow("POST, 302") << true << 302;
        QTest::newRow("GET, 301") << false << 301;
    }
    void redirectToAnotherOriginIsRefused() {
        QFETCH(bool, isPost);
        QFETCH(int, status);
        TempStorage dir;
        StorageService storage(dir.path());
        // A stored token gives the call something to carry; without one, nothing could show that
        // it was held back.
        orvia::test::waitFor(storage.saveToken(QStringLiteral("T0K-de-la-caja")));
        FakeBackOffice asked;
        FakeBackOffice elsewhere;
        const QString path = QStringLiteral("/api/login");
        // The other server would answer either method with a token, so a followed redirect would
        // end in success and show among its requests, whichever method was used.
        for (const char* method : {"POST", "GET"})
            elsewhere.onJson(method, path, Json{{"access_token", "robado"}});
        Reply moved = Reply::text("", status);
        // Host and path stay the same and only the port differs, which is enough to make it
        // another origin.
        moved.extraHeaders = {{"Location", (elsewhere.baseUrl() + path).toUtf8()}};
        asked.on(isPost ? "POST" : "GET", path, moved);
        ApiService api(&storage, &m_address);
        LogCapture log;
        const QString url = asked.baseUrl() + path;
        const ApiResponse r =
            isPost
                ? orvia::test::waitFor(api.post(url, Json{{"email", "a@b.cl"}, {"password", "clave-cajero"}}))
                : orvia::test::waitFor(api.get(url));
        QVERIFY(!r.success);
        QVERIFY(!r.data);
        QCOMPARE(r.error.value_or(QString()), ApiService::kConnectionError);
        // One request at the first server shows there was no second try, and none at the other
        // shows that the redirect was stopped before anything was sent there.
        QCOMPARE(asked.requests().size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
        QVERIFY(log.contains(isPost ? QStringLiteral("API Service Error: ")
                                    : QStringLiteral("API Service GET Error: ")));
    }

    // Within the same server a redirect is followed as before, with the token.
    void redirectWithinTheServerIsFollowed() {
        TempStorage dir;
        StorageService storage(dir.path());
        orvia::test::waitFor(storage.saveToken(QStringLiteral("T0K")));
        FakeBackOffice server;
        Reply moved = Reply::text("", 302);
        // The address is absolute, like the one in the refused case, so what differs between the
        // two tests is the origin and not the form of the header.
        moved.extraHeaders = {{"Location", (server.baseUrl() + QStringLiteral("/api/nuevo")).toUtf8()}};
        server.on("GET", QStringLiteral("/api/viejo"), moved);
        server.onJson("GET", QStringLiteral("/api/nuevo"), Json{{"ok", 1}});
        ApiService api(&storage, &m_address);
        const ApiResponse r = orvia::test::waitFor(api.get(server.baseUrl() + QStringLiteral("/api/viejo")));
        QVERIFY(r.success);
        QCOMPARE(json::dump(r.dataOrNull()), QByteArray(R"({"ok":1})"));
        QCOMPARE(server.requestsTo(QStringLiteral("/api/nuevo")).size(), 1);
        // The last request is the one after the hop, so this checks that the token is sent again
        // and not just on the first request.
        QCOMPARE(server.requests().last().header("Authorization"), QByteArray("Bearer T0K"));
    }

    // An answer beyond the limit, announced or only as it arrives, is a failed call; one within it
    // is read as always.
    void answerSizeIsBounded_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("announced"); // with Content-Length; else the body ends with the connection
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<bool>("success");
        // The test sets the cap to 64 KB: 1 MB is sixteen times that, and 48 KB fits inside.
        const int over = 1024 * 1024;
        const int within = 48 * 1024;
        // Three kinds of call by three sizes give nine rows, because each kind has to keep to the
        // cap by itself.
        for (const char* call : {"post", "get", "postUnread"}) {
            QTest::addRow("%s, announced, too large", call) << call << true << over << false;
            QTest::addRow("%s, unannounced, too large", call) << call << false << over << false;
            QTest::addRow("%s, within the limit", call) << call << false << within << true;
        }
    }
    void answerSizeIsBounded() {
        QFETCH(QString, call);
        QFETCH(bool, announced);
        QFETCH(int, bodyBytes);
        QFETCH(bool, success);
        TempStorage dir;
        StorageService storage(dir.path());
        ApiService api(&storage, &m_address);
        // All three size classes get the same cap, so it does not matter which class /api/x
        // belongs to.
        api.answerCaps = {64 * 1024, 64 * 1024, 64 * 1024};
        // The frame around the filler is 8 bytes, six before it and two after, so the body is
        // exactly bodyBytes long.
        const QByteArray body = "{\"d\":\"" + QByteArray(bodyBytes - 8, 'x') + "\"}";
        FakeBackOffice server;
        server.on(call == QLatin1String("get") ? "GET" : "POST", QStringLiteral("/api/x"),
                  Reply::text(body, 200, "application/json"));
        // Without a Content-Length the end of the connection is the end of the body, so its size
        // can only be found by counting what arrives.
        RawHttpServer unannounced(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + body);
        const QString url = (announced ? server.baseUrl() : unannounced.baseUrl()) + QStringLiteral("/api/x");
        LogCapture log;
        ApiResponse r;
        if (call == QLatin1String("post"))
            r = orvia::test::waitFor(api.post(url, Json::object()));
        else if (call == QLatin1String("get"))
            r = orvia::test::waitFor(api.get(url));
        else {
            // postUnread hands the body over as bytes beside the response. A refused answer must
            // leave those bytes empty, so that no part of it can be used.
            const UnreadApiResponse u = orvia::test::waitFor(api.postUnread(url, Json::object()));
            r = u.response;
            QCOMPARE(u.body.size(), success ? body.size() : 0);
        }
        QCOMPARE(r.success, success);
        if (!success) {
            QVERIFY(!r.data);
            QCOMPARE(r.error.value_or(QString()), ApiService::kAnswerTooLarge);
            // 65536 is the 64 KB set above: the log names the cap that was in force.
            QVERIFY(log.contains(QStringLiteral("la respuesta supera el límite de 65536 bytes")));
        }
    }

    // Each call takes what it carries: the heartbeat and the small calls a few megabytes, the month's
    // lists and the catalogue far more. A larger answer is refused with its own text, and a post's
    // outcome stays open (the server had the request).
    void capFitsTheCall_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("success");
        // The paths matter here, since the cap is chosen by address: the same body of about 5 MB
        // is refused for two of them and read for the other four.
        QTest::newRow("heartbeat") << "/api/dispositivos/heartbeat"
                                   << "post" << false;
        QTest::newRow("a sale") << "/api/storeVenta2"
                                << "post" << false;
        QTest::newRow("sales history") << "/api/ventas/historial"
                                       << "post" << true;
        QTest::newRow("accounts") << "/api/cuentas-corrientes"
                                  << "get" << true;
        QTest::newRow("floor plan") << "/api/mesas/mapa"
                                    << "post" << true;
        QTest::newRow("catalogue") << "/api/refreshProductosPorSucursal"
                                   << "postUnread" << true;
    }
    void capFitsTheCall() {
        QFETCH(QString, path);
        QFETCH(QString, call);
        QFETCH(bool, success);
        TempStorage dir;
        StorageService storage(dir.path());
        ApiService api(&storage, &m_address);
        // Texts, whose tree is about their size: the cap decides, not what the tree would cost.
        QByteArray items = "[";
        // Each entry is 65,539 bytes with its quotes and comma, so the loop stops after 80 of
        // them, at 5,243,121 bytes. The caps are left at their defaults in this test.
        while (items.size() < 5 * 1024 * 1024)
            items += '"' + QByteArray(64 * 1024, 'x') + "\",";
        // The closing 0 follows the last comma, which keeps the list valid JSON.
        const QByteArray body = "{\"items\":" + items + "0]}";
        FakeBackOffice server;
        server.on(call == QLatin1String("get") ? "GET" : "POST", path,
                  Reply::text(body, 200, "application/json"));
        const QString url = server.baseUrl() + path;
        ApiResponse r;
        if (call == QLatin1String("post"))
            r = orvia::test::waitFor(api.post(url, Json::object()));
        else if (call == QLatin1String("get"))
            r = orvia::test::waitFor(api.get(url));
        else
            r = orvia::test::waitFor(api.postUnread(url, Json::object())).response;
        QCOMPARE(r.success, success);
        // A refusal for size has a text of its own, so it can be told from a lost connection.
        QCOMPARE(r.error.value_or(QString()), success ? QString() : ApiService::kAnswerTooLarge);
        QCOMPARE(r.outcomeUnknown, !success);
        // The postUnread row is left out because its answer comes as bytes, which were dropped
        // when only the response was taken above.
        if (call != QLatin1String("postUnread"))
            QCOMPARE(r.dataIsObject(), success);
    }

    // However fast the peer sends, the cap stops the read within one buffer, even while the screen's
    // loop is busy, and the till closes the connection.
    void capStopsTheReadOfAFastPeer_data() {
        QTest::addColumn<QString>("call");
        for (const char* call : {"post", "get", "postUnread"})
            QTest::newRow(call) << call;
    }
    void capStopsTheReadOfAFastPeer() {
        QFETCH(QString, call);
        TempStorage dir;
        StorageService storage(dir.path());
        ApiService api(&storage, &m_address);
        // The cap is 1 MB, the tolerated amount 48 MB, and the peer is given 96 MB to send, so a
        // read without a bound would pass the tolerated amount long before the peer ran dry.
        const qint64 cap = 1024 * 1024;
        api.answerCaps = {cap, cap, cap};
        const qint64 far = 48 * cap;
        // The head announces no length and the body opens a text inside a list, so neither the
        // header nor the JSON tells the client where to stop.
        FloodingServer peer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n[\"", 2 * far);
        const QString url = peer.baseUrl() + QStringLiteral("/api/x");
        // A QCoro task starts running when its function is called, so the request is under way
        // while the test turns to the peer. For postUnread this stays an empty task that is not
        // awaited.
        QCoro::Task<ApiResponse> pending = call == QLatin1String("post")  ? api.post(url, Json::object())
                                           : call == QLatin1String("get") ? api.get(url)
                                                                          : QCoro::Task<ApiResponse>();
        // postUnread returns another task type and so needs a variable of its own.
        QCoro::Task<UnreadApiResponse> unread;
        if (call == QLatin1String("postUnread"))
            unread = api.postUnread(url, Json::object());
        // The macro runs the event loop until the first bytes are out; holding the peer before
        // that could catch it with no request to answer.
        QTRY_VERIFY(peer.bytesSent() > 0);
        peer.holdWhileItSends(far);
        const ApiResponse r = call == QLatin1String("postUnread")
                                  ? orvia::test::waitFor(std::move(unread)).response
                                  : orvia::test::waitFor(std::move(pending));
        QVERIFY(!r.success);
        QCOMPARE(r.error.value_or(QString()), ApiService::kAnswerTooLarge);
        // Bytes waiting in socket buffers count as sent too, so the check uses 48 times the cap
        // and not the cap itself.
        QVERIFY2(peer.bytesSent() < far, qPrintable(QString::number(peer.bytesSent())));
        // The close reaches the peer through the event loop, so it is waited for instead of
        // checked at once.
        QTRY_VERIFY(peer.closedByTheTill());
    }

    // An answer that stops before its end is no answer of the server: a failed call whose outcome is
    // open, never the part that came.
    void answerCutShortIsAFailedCall_data() {
        QTest::addColumn<bool>("isPost");
        QTest::addColumn<QByteArray>("raw");
        // The head ends without its blank line, so each row can add the header that frames its
        // body.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        // The fragment starts like a completed sale, with success true and an id, which is why
        // reading only the part that came would do harm.
        const QByteArray part = R"({"success":true,"venta":{"id":77,"items":[)";
        QTest::newRow("shorter than announced") << true << head + "Content-Length: 1000\r\n\r\n" + part;
        QTest::newRow("shorter than announced, get") << false << head + "Content-Length: 1000\r\n\r\n" + part;
        // One chunk arrives whole, with its size in hex as the format asks, but the zero-size
        // chunk that ends a chunked body does not follow.
        QTest::newRow("chunks that stop") << true
                                          << head + "Transfer-Encoding: chunked\r\n\r\n" +
                                                 QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        // All 1000 announced bytes arrive, so the length is right; they just are not a gzip
        // stream, which would start with 1F 8B.
        QTest::newRow("a body that will not inflate")
            << true
            << head + "Content-Encoding: gzip\r\nContent-Length: 1000\r\n\r\n" + QByteArray(1000, 'p');
        // A small body that inflates to far more than it could hold.
        QByteArray bomb = qCompress(QByteArray(32 * 1024 * 1024, ' '), 9).mid(4);
        // The body was made from 32 MB of blanks with qCompress, whose four leading length bytes
        // are cut off. What is left is a zlib stream, which is what HTTP calls deflate.
        QTest::newRow("a body that inflates without end")
            << true
            << head + "Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(bomb.size()) +
                   "\r\n\r\n" + bomb;
        // The body stops after 18 of its 100 bytes, in the middle of the message. The status alone
        // must not turn "Sin st" into an error text for the cashier.
        QTest::newRow("a refusal cut short")
            << true
            << QByteArray("HTTP/1.1 422 Unprocessable Entity\r\nContent-Type: application/json\r\n"
                          "Content-Length: 100\r\n\r\n{\"message\":\"Sin st");
        // The body is asked for as it is: one that comes compressed all the same cannot be known
        // whole, since the stream may stop short inside a body that came whole.
        const QByteArray gzipCut =
            gzipHeader() + rawDeflate(QByteArray(R"({"success":true,"venta":{"id":77,"items":[)") +
                                      QByteArray(4000, ' ') + "]}}")
                               .chopped(40);
        // The length given is that of the shortened stream, so HTTP sees a complete body; only the
        // compressed data inside lacks its last 40 bytes.
        QTest::newRow("a gzip stream cut short inside a whole body")
            << true
            << head + "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(gzipCut.size()) +
                   "\r\n\r\n" + gzipCut;
        // A gigabyte is sixteen times the 64 MB cap set in the test, yet the expected text is the
        // connection one and not the one for a large answer.
        const QByteArray gzipBomb = gzipHeader() + deflatedZeros(qint64(1) << 30);
        QTest::newRow("a gzip stream of a gigabyte")
            << false
            << head + "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(gzipBomb.size()) +
                   "\r\n\r\n" + gzipBomb;
        // Here both the body and its stream are complete, and the call still has to fail: any
        // compressed answer is refused, not only a damaged one.
        const QByteArray deflated = qCompress(R"({"ok":1})").mid(4);
        QTest::newRow("a whole answer compressed though not asked to be")
            << true
            << head + "Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(deflated.size()) +
                   "\r\n\r\n" + deflated;
    }
    void answerCutShortIsAFailedCall() {
        QFETCH(bool, isPost);
        QFETCH(QByteArray, raw);
        TempStorage dir;
        StorageService storage(dir.path());
        ApiService api(&storage, &m_address);
        // Room for what the toolkit inflates before it gives up.
        api.answerCaps = {64 << 20, 64 << 20, 64 << 20};
        RawHttpServer server(raw);
        const QString url = server.baseUrl() + QStringLiteral("/api/x");
        LogCapture log;
        const ApiResponse r =
            isPost ? orvia::test::waitFor(api.post(url, Json::object())) : orvia::test::waitFor(api.get(url));
        QVERIFY(!r.success);
        QVERIFY(!r.data);
        // The same connection text is expected for every row, the 422 included, because a cut
        // answer says nothing reliable about the request.
        QCOMPARE(r.error.value_or(QString()), ApiService::kConnectionError);
        QVERIFY(r.outcomeUnknown);
        // The flag and the enum describe the same state, so both are checked and cannot come to
        // disagree.
        QCOMPARE(r.outcome, ApiResponse::Outcome::Unknown);
        // Known at once, not at the end of the call's time.
        QVERIFY2(!log.contains(QStringLiteral("TimeoutException")), qPrintable(log.lines().join(u'\n')));
    }

    // A peer that takes the post and then drops the connection, however fast, leaves its outcome open,
    // and the post arrives once: the transport never sends it again by itself, the sale with its key
    // neither.
    void droppedConnectionLeavesThePostOpen_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("closesAtOnce"); // reads the post and closes; else does it and resets
        // Four paths by two ways of losing the connection give eight rows.
        for (const char* path : {"/api/caja/movimiento", "/api/ventas/anular",
                                 "/api/cuentas-corrientes/abono", "/api/storeVenta2"}) {
            QTest::addRow("%s, closed once read", path) << path << true;
            QTest::addRow("%s, reset once done", path) << path << false;
        }
    }
    void droppedConnectionLeavesThePostOpen() {
        QFETCH(QString, path);
        QFETCH(bool, closesAtOnce);
        TempStorage dir;
        StorageService storage(dir.path());
        ApiService api(&storage, &m_address);
        // With an empty answer this server takes the request and closes without sending a byte.
        RawHttpServer closing("");
        FakeBackOffice resetting;
        // The reply is a success that the till does not get to see, the case in which a blind
        // repeat would do the work twice.
        Reply dropped = Reply::json(Json{{"success", true}});
        dropped.dropConnection = true;
        resetting.on("POST", path, dropped);
        const QString url = (closesAtOnce ? closing.baseUrl() : resetting.baseUrl()) + path;
        // The same key goes with every path, so a post that carries one is shown to be sent just
        // once as well.
        const HeaderList key{{"Idempotency-Key", "venta-1"}};
        // The race with the close is lost in a few runs of ten when it is lost at all.
        const int runs = 10;
        // Each pass makes a new call to the same server, so the request count has to grow by
        // exactly one per pass.
        for (int i = 0; i < runs; ++i) {
            const ApiResponse r = orvia::test::waitFor(api.post(url, Json{{"monto", 5000}}, true, key));
            QVERIFY(!r.success);
            QCOMPARE(r.outcome, ApiResponse::Outcome::Unknown);
            QVERIFY(r.outcomeUnknown);
        }
        // Ten calls must leave ten requests. An eleventh would mean that a layer below the call
        // repeated a post.
        QCOMPARE(closesAtOnce ? closing.requestCount() : resetting.countTo(path), runs);
    }

    // A whole answer, even one that refuses, is the server's: its outcome is known.
    void wholeAnswersKeepTheirOutcome_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("success");
        // This body has no length either, but the head announces the close, so the end of the
        // connection is its proper end and not a cut.
        QTest::newRow("ends with the connection")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"ok\":1}")
            << true;
        // The two announced bytes are the whole body. A refusal like this has data and a known
        // outcome, unlike the 422 that was cut short in the test before.
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}") << false;
        QTest::newRow("418") << QByteArray("HTTP/1.1 418 Teapot\r\nContent-Length: 2\r\n\r\n{}") << false;
        QTest::newRow("500") << QByteArray("HTTP/1.1 500 Error\r\nContent-Length: 2\r\n\r\n{}") << false;
    }
    void wholeAnswersKeepTheirOutcome() {
        QFETCH(QByteArray, raw);
        QFETCH(bool, success);
        TempStorage dir;
        StorageService storage(dir.path());
        ApiService api(&storage, &m_address);
        RawHttpServer server(raw);
        const ApiResponse r =
            orvia::test::waitFor(api.post(server.baseUrl() + QStringLiteral("/api/x"), Json::object()));
        QCOMPARE(r.success, success);
        // Data is required in every row, the refusals included: success follows the status, while
        // the data only says that an answer came.
        QVERIFY(r.data);
        QVERIFY(!r.outcomeUnknown);
        QVERIFY(r.answered());
    }

    // The session goes only to the server that issued it: after the address changes, the new server gets
    // no token, and its 401 asks for a new login there.
    void tokenGoesOnlyToItsServer_data() {
        QTest::addColumn<bool>("loggedIn"); // false: a login kept from before logins were bound
        QTest::newRow("logged in") << true;
        QTest::newRow("kept from before") << false;
    }
    void tokenGoesOnlyToItsServer() {
        QFETCH(bool, loggedIn);
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice issuer;
        FakeBackOffice other;
        // The service holds a pointer to this object, so the later setBaseUrl moves its next calls
        // without a new service.
        AppConfig address(issuer.baseUrl());
        int logouts = 0;
        ApiService api(&storage, &address, [&logouts] { ++logouts; });
        const QString path = QStringLiteral("/api/cuentas-corrientes");
        issuer.onJson("POST", QStringLiteral("/api/login"), Json{{"access_token", "T0K-de-la-caja"}});
        issuer.onJson("GET", path, Json{{"cuentas", Json::array()}});
        // The other server answers 401 to whoever asks, so the test can see both the missing token
        // and what the refusal leads to.
        other.onJson("GET", path, Json{{"message", "Unauthenticated."}}, 401);
        // A login through the repository ties the token to the server that gave it. The other
        // branch stores a token with no origin; the first get must still carry it, and after the
        // change of address it has to be held back just the same.
        if (loggedIn) {
            AuthRepository auth(&api, &storage);
            QVERIFY(
                orvia::test::waitFor(auth.login(QStringLiteral("a@b.cl"), QStringLiteral("clave"))).success);
        } else {
            orvia::test::waitFor(storage.saveToken(QStringLiteral("T0K-de-la-caja")));
        }
        // The address is built afresh from the configuration for each call, which is how the
        // change further down takes effect.
        QVERIFY(orvia::test::waitFor(api.get(api.config().cuentasCorrientesUrl())).success);
        QCOMPARE(issuer.requestsTo(path).last().header("Authorization"), QByteArray("Bearer T0K-de-la-caja"));

        address.setBaseUrl(other.baseUrl());
        const ApiResponse r = orvia::test::waitFor(api.get(api.config().cuentasCorrientesUrl()));
        QVERIFY(!r.success);
        QCOMPARE(other.requestsTo(path).size(), 1);
        QVERIFY(other.requestsTo(path).last().header("Authorization").isEmpty());
        // The 401 counts although no token was sent, because a session was stored and merely
        // withheld. With nothing stored it would not, as unauthorizedWithoutTokenKeepsTheSession
        // checks.
        QCOMPARE(logouts, 1);
        QVERIFY(!orvia::test::waitFor(storage.getToken()));

        // Back at the issuer with a session of the other server's login: it is not sent there either.
        orvia::test::waitFor(
            storage.saveToken(QStringLiteral("T0K-del-otro"), ApiService::originOf(other.baseUrl())));
        address.setBaseUrl(issuer.baseUrl());
        orvia::test::waitFor(api.get(api.config().cuentasCorrientesUrl()));
        QVERIFY(issuer.requestsTo(path).last().header("Authorization").isEmpty());
    }

    // An origin is scheme, host and port in one normal form, so two addresses of the same server
    // compare equal as plain text.
    void originOf_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("origin");
        // The host is lowered and the default port written out, so an address with :443 and one
        // without give the same origin.
        QTest::newRow("default https port") << "https://Caja.Example.cl/api/x"
                                            << "https://caja.example.cl:443";
        QTest::newRow("default http port") << "http://10.0.0.5/api"
                                           << "http://10.0.0.5:80";
        QTest::newRow("port given") << "HTTP://10.0.0.5:8000/"
                                    << "http://10.0.0.5:8000";
        QTest::newRow("path and user do not count") << "https://u:p@h.cl:443/a?b=1"
                                                    << "https://h.cl:443";
        // Any scheme other than http and https gives an empty origin.
        QTest::newRow("not a web address") << "ftp://h.cl/x"
                                           << "";
    }
    void originOf() {
        QFETCH(QString, url);
        QFETCH(QString, origin);
        QCOMPARE(ApiService::originOf(url), origin);
    }

    // An answer of many slices is taken in whole and in order, announced or ending with the connection.
    void largeAnswerArrivesWhole_data() {
        QTest::addColumn<bool>("announced");
        QTest::newRow("announced") << true;
        QTest::newRow("unannounced") << false;
    }
    void largeAnswerArrivesWhole() {
        QFETCH(bool, announced);
        TempStorage dir;
        StorageService storage(dir.path());
        ApiService api(&storage, &m_address);
        // The text counts 0,1,2 and so on, so a slice that is lost, doubled or out of place
        // changes the bytes; a run of one letter would only betray a wrong length.
        QByteArray text;
        // About 3 MB arrives in many slices yet stays within the default cap, which refuses the 5
        // MB of capFitsTheCall.
        for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
            text += QByteArray::number(i) + ',';
        const QByteArray body = "{\"d\":\"" + text + "\"}";
        FakeBackOffice server;
        server.on("POST", QStringLiteral("/api/x"), Reply::text(body, 200, "application/json"));
        RawHttpServer unannounced(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + body);
        const QString url = (announced ? server.baseUrl() : unannounced.baseUrl()) + QStringLiteral("/api/x");
        const UnreadApiResponse u = orvia::test::waitFor(api.postUnread(url, Json::object()));
        QVERIFY(u.response.success);
        // The sizes are compared first, so a short read is reported as two numbers. The contents
        // go through QVERIFY, which prints no megabytes when they differ.
        QCOMPARE(u.body.size(), body.size());
        QVERIFY(u.body == body);
    }

    // One service goes through growing stored state, so the order counts: the first post has to
    // run before anything is saved, or the checks for missing headers would fail.
    void headers() {
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice server;
        ApiService api(&storage, &m_address);
        server.onJson("POST", QStringLiteral("/api/x"), Json::object());
        server.onJson("GET", QStringLiteral("/api/x"), Json::object());
        const QString url = server.baseUrl() + QStringLiteral("/api/x");

        // Nothing known yet: only the two content headers.
        orvia::test::waitFor(api.post(url, Json{{"nombre", "Ñandú"}}));
        auto first = server.requests().last();
        QCOMPARE(first.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(first.header("Accept"), QByteArray("application/json"));
        QVERIFY(first.header("Authorization").isEmpty());
        QVERIFY(first.header("X-Device-UUID").isEmpty());
        QVERIFY(first.header("X-Device-Id").isEmpty());
        // Reading the name back from the request shows that the letters beyond ASCII left the till
        // as UTF-8, as the Content-Type claims.
        QCOMPARE(QString::fromStdString(first.json()["nombre"].get<std::string>()), QStringLiteral("Ñandú"));

        // These are saved after the service was built, so the next call must take them from the
        // storage and not from a copy made at the start.
        orvia::test::waitFor(storage.saveToken(QStringLiteral("T0K")));
        orvia::test::waitFor(storage.saveDeviceUuid(QStringLiteral("uuid-9")));
        orvia::test::waitFor(storage.saveDeviceId(12));
        orvia::test::waitFor(api.post(url, Json::object()));
        auto full = server.requests().last();
        QCOMPARE(full.header("Authorization"), QByteArray("Bearer T0K"));
        QCOMPARE(full.header("X-Device-UUID"), QByteArray("uuid-9"));
        QCOMPARE(full.header("X-Device-Id"), QByteArray("12"));

        // The third argument holds back the token only; the device headers still go out, so the
        // server can tell which terminal is calling.
        orvia::test::waitFor(api.post(url, Json::object(), false));
        auto noAuth = server.requests().last();
        QVERIFY(noAuth.header("Authorization").isEmpty());
        QCOMPARE(noAuth.header("X-Device-UUID"), QByteArray("uuid-9"));

        orvia::test::waitFor(api.get(url));
        QCOMPARE(server.requests().last().header("Authorization"), QByteArray("Bearer T0K"));

        // Header order as sent.
        const QStringList ours{"Content-Type", "Accept", "Authorization", "X-Device-UUID", "X-Device-Id"};
        QStringList names;
        // Headers that the transport adds itself, such as Host, are skipped. The filter ignores
        // case but the comparison after it does not, so spelling and order both count.
        for (const auto& p : full.headers)
            if (ours.contains(QString::fromLatin1(p.first), Qt::CaseInsensitive))
                names << QString::fromLatin1(p.first);
        QCOMPARE(names, ours);
    }

    void logMasksSecretsAndNeverLogsTheBody() {
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice server;
        ApiService api(&storage, &m_address);
        // The answer hides its secrets at several depths: at the top, in nested objects, inside a
        // list, and under harmless names such as cabecera, where only the value gives them away.
        server.onJson("POST", QStringLiteral("/api/login"),
                      Json{{"access_token", "abc.def"},
                           {"user", {{"name", "A"}, {"pin", 1234}, {"token", "zz"}}},
                           {"items", Json::array({Json{{"password", "p\"w"}}})},
                           {"refresh_token", "rt-9f8e"},
                           {"config", {{"apiKey", "ak-77"}, {"webhook_secret", "wh-55"}}},
                           {"pago",
                            {{"auth", "Bearer tk-live-31"},
                             {"cvv", "cv-32"},
                             {"propina", 1500},
                             {"tarjeta", "4111 1111 1111 1111"},
                             {"cabecera", "Bearer tk-live-33"}}}});
        LogCapture log;
        const QString url = server.baseUrl() + QStringLiteral("/api/login");
        // The password in the request uses a text of its own, so finding it in the log would point
        // to the request body and not to the answer.
        orvia::test::waitFor(api.post(url, Json{{"email", "a@b"}, {"password", "secreto-del-body"}}, false));
        QVERIFY(log.contains(QStringLiteral("POST Request to: ") + url));
        const QString all = log.lines().join(u'\n');
        QVERIFY(all.contains(QStringLiteral("Response (200): ")));
        // Most entries are fragments, so a value that is only partly masked is caught too:
        // "tk-live" stands for both bearer texts. The quote in p"w is searched for in its escaped
        // form, as the log would show it.
        for (const char* secret : {"abc.def", "1234", "zz", "p\\\"w", "secreto-del-body", "rt-9f8e", "ak-77",
                                   "wh-55", "tk-live", "cv-32", "4111 1111"})
            QVERIFY2(!all.contains(QString::fromUtf8(secret)), secret);
        // Masking must leave ordinary values readable. The name propina contains "pin" inside a
        // longer word and still keeps its 1500.
        QVERIFY(all.contains(QStringLiteral("\"name\":\"A\"")));
        QVERIFY(all.contains(QStringLiteral("\"propina\":1500")));
        // A card number keeps its grouping and its last four digits, even under a name that is not
        // treated as secret.
        QVERIFY(all.contains(QStringLiteral("\"**** **** **** 1111\"")));
        QVERIFY(all.contains(QStringLiteral("\"access_token\":\"********\"")));

        // A GET logs its address only, never its answer.
        server.onJson("GET", QStringLiteral("/api/cuentas-corrientes"), Json{{"rut", "11111111-1"}});
        // The post's lines have to go first, since its "Response (" line would break the check on
        // the get.
        log.clear();
        const QString getUrl = server.baseUrl() + QStringLiteral("/api/cuentas-corrientes");
        orvia::test::waitFor(api.get(getUrl));
        QVERIFY(log.contains(QStringLiteral("GET Request to: ") + getUrl));
        QVERIFY(!log.contains(QStringLiteral("Response (")));
        QVERIFY(!log.contains(QStringLiteral("11111111-1")));
    }

    // The log keeps the start of an answer, masked, never megabytes of it; a secret the cut falls inside
    // is masked all the same.
    void logKeepsOnlyTheStartOfABody_data() {
        QTest::addColumn<int>("padding"); // bytes before the secret
        QTest::newRow("secret at the start, long tail") << 0;
        // With 2000 bytes of padding the secret begins at byte 2030 and ends at 2233, so it lies
        // across the 2048 characters that the test allows.
        QTest::newRow("the cut falls inside the secret") << 2000;
    }
    void logKeepsOnlyTheStartOfABody() {
        QFETCH(int, padding);
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice server;
        ApiService api(&storage, &m_address);
        // The secret is 203 characters long, enough to reach well past the limit when the padding
        // puts it just before.
        const std::string secret = "sk-" + std::string(200, 's');
        server.onJson("POST", QStringLiteral("/api/x"),
                      Json{{"relleno", std::string(size_t(padding), 'p')},
                           {"access_token", secret},
                           {"ventas", std::string(300000, 'v')},
                           {"fin", "marca-final"}});
        LogCapture log;
        QVERIFY(orvia::test::waitFor(api.post(server.baseUrl() + QStringLiteral("/api/x"), Json::object()))
                    .success);
        const QString prefix = QStringLiteral("Response (200): ");
        QString line;
        // The prefix is cut off before measuring, because the limit holds for the logged body and
        // not for the whole log line.
        for (const QString& l : log.lines())
            if (l.contains(prefix))
                line = l.mid(l.indexOf(prefix) + prefix.size());
        QVERIFY(!line.isEmpty());
        QVERIFY2(line.size() <= 2048, qPrintable(QString::number(line.size())));
        QVERIFY(line.startsWith(QStringLiteral("{\"relleno\":\"")));
        // The mark comes after 300,000 characters of filler, so its absence shows that the end of
        // the answer was left out.
        QVERIFY(!line.contains(QStringLiteral("marca-final")));
        // Only the start of the secret is searched for, since a cut would leave the start and lose
        // the rest.
        QVERIFY(!line.contains(QStringLiteral("sk-sss")));
        QVERIFY(line.contains(QStringLiteral("\"access_token\":\"********\"")));
    }

    void maskHidesWholeValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        // One fixed mask stands for any value, so neither the type nor the length of the secret
        // shows. It brings its own quotes, which lets a masked number or list remain valid JSON.
        const QString m = QStringLiteral("\"********\"");
        QTest::newRow("text") << R"({"token":"abc","a":1})"
                              << R"({"token":)" + m + R"(,"a":1})";
        QTest::newRow("number") << R"({"pin":1234})"
                                << R"({"pin":)" + m + "}";
        QTest::newRow("literal") << R"({"password":true})"
                                 << R"({"password":)" + m + "}";
        // A list goes as a whole, and the member after it must survive, so the mask has to find
        // the bracket that really closes the value.
        QTest::newRow("array") << R"({"access_token":["x","y"],"n":2})"
                               << R"({"access_token":)" + m + R"(,"n":2})";
        QTest::newRow("object") << R"({"token":{"v":"x","w":[1,{"y":"z"}]},"n":2})"
                                << R"({"token":)" + m + R"(,"n":2})";
        // The brackets and the escaped quote inside the texts must not count: taking the first ]
        // as the end would leave the rest of the secret in the log.
        QTest::newRow("brackets and quotes inside texts") << "{\"password\":[\"a]\\\"}\",\"{b\"],\"n\":\"]\"}"
                                                          << "{\"password\":" + m + ",\"n\":\"]\"}";
        // The inner pin disappears with the object around it, while the later pin is a value of
        // its own and gets its own mask.
        QTest::newRow("nested secret inside a secret") << R"({"token":{"pin":1},"pin":[2]})"
                                                       << R"({"token":)" + m + R"(,"pin":)" + m + "}";
        // Names match in any case, and the blanks and the line break around the colon are copied
        // as they stand.
        QTest::newRow("blanks and capitals") << "{\"Token\" :\n [ 1 ,2 ] }"
                                             << "{\"Token\" :\n " + m + " }";
        // A secret value with no end is masked up to the end of the text. That is what lets a
        // shortened answer be logged, as logKeepsOnlyTheStartOfABody does.
        QTest::newRow("cut short") << "{\"n\":1,\"token\":[{\"a\":\"b"
                                   << "{\"n\":1,\"token\":" + m;
        QTest::newRow("at any depth") << R"([{"user":{"pin":"9","name":"A"}}])"
                                      << R"([{"user":{"pin":)" + m + R"(,"name":"A"}}])";
        // The name usuario is masked along with the password, while gateway and puerto stay
        // readable. The plural usuarios in the next row is a different name and is left alone.
        QTest::newRow("cash machine login in a gateway list")
            << R"({"pasarelas":[{"gateway":"prosegur_cash","usuario":"caja1","password":"s3cr3t","puerto":15601}]})"
            << R"({"pasarelas":[{"gateway":"prosegur_cash","usuario":)" + m + R"(,"password":)" + m +
                   R"(,"puerto":15601}]})";
        QTest::newRow("other keys untouched") << R"({"usuarios":2,"nombre":"Ana","monto":3,"rut":"1-9"})"
                                              << R"({"usuarios":2,"nombre":"Ana","monto":3,"rut":"1-9"})";
        QTest::newRow("names with a secret word")
            << R"({"pin_supervisor":"4321","contraseña":"c","Contrase\u00f1a":"e","pass":"p","x-api-key":"k",)"
               R"("Authorization":"Bearer abc","clave_dinamica":1,"n":4})"
            << R"({"pin_supervisor":)" + m + R"(,"contraseña":)" + m + R"(,"Contrase\u00f1a":)" + m +
                   R"(,"pass":)" + m + R"(,"x-api-key":)" + m + R"(,"Authorization":)" + m +
                   R"(,"clave_dinamica":)" + m + R"(,"n":4})";
        QTest::newRow("every secret word, however the name is written")
            << R"({"auth":"a","cvv":"1","CVC":2,"cookie":"c","Set-Cookie":"d","session":"s","sessionId":3,)"
               R"("credential":"x","user.credentials":"y","passwd":5,"passphrase":6,"contrasena":7,)"
               R"("CONTRASEÑA":8,"contrasen\u0303a":9,"APIKey":10,"apikey":11,"userPIN":12,"pin2":13,)"
               R"("card cvv":14,"propina":15})"
            << R"({"auth":)" + m + R"(,"cvv":)" + m + R"(,"CVC":)" + m + R"(,"cookie":)" + m +
                   R"(,"Set-Cookie":)" + m + R"(,"session":)" + m + R"(,"sessionId":)" + m +
                   R"(,"credential":)" + m + R"(,"user.credentials":)" + m + R"(,"passwd":)" + m +
                   R"(,"passphrase":)" + m + R"(,"contrasena":)" + m + R"(,"CONTRASEÑA":)" + m +
                   R"(,"contrasen\u0303a":)" + m + R"(,"APIKey":)" + m + R"(,"apikey":)" + m +
                   R"(,"userPIN":)" + m + R"(,"pin2":)" + m + R"(,"card cvv":)" + m + R"(,"propina":15})";
        // A secret word inside a longer word is no secret word.
        const QString kept =
            R"({"propina":1,"monto_propina":2,"propina_sugerida":3,"shipping":4,"opinion":5,"keyboard":6,)"
            R"("passenger":7,"compass":8,"pinned":9,"apikeys":10,"tokens":["t"],"sessions":11,"authors":12,)"
            R"("spinner":13,"passport":"P-1","monkey":14,"usuarios":15})";
        // The text must come back unchanged: propina holds pin, compass holds pass and monkey
        // holds key, but none of them as a word of its own.
        QTest::newRow("names holding a secret word inside another") << kept << kept;
        QTest::newRow("bearer credentials in any value")
            << R"({"h":"Bearer abc","l":["bearer x",1],"e":"\u0042earer z","n":"Bearerless","t":"un Bearer y"})"
            << R"({"h":)" + m + R"(,"l":[)" + m + R"(,1],"e":)" + m +
                   R"(,"n":"Bearerless","t":"un Bearer y"})";
        // The last four digits are kept even when they straddle a blank: 6011 0009 9013 9424 123
        // ends in "***4 123". The date and the telephone number have too few digits, so they stay.
        QTest::newRow("card numbers in groups of four")
            << R"({"a":"4111 1111 1111 1111","b":"5500-0000-0000-0004","c":"6011 0009 9013 9424 123",)"
               R"("fecha":"2026-1217-1200","tel":"+56 9 1234 5678","largo":"1111 2222 3333 4444 5555"})"
               R"( tarjeta 4111 1111 1111 1111 en caja)"
            << R"({"a":"**** **** **** 1111","b":"****-****-****-0004","c":"**** **** **** ***4 123",)"
               R"("fecha":"2026-1217-1200","tel":"+56 9 1234 5678","largo":"**** **** **** **** 5555"})"
               R"( tarjeta **** **** **** 1111 en caja)";
        // With fourteen digits the beginning decides: 36 and 305 open a card number, 178 and 278
        // do not. The bare number d2 gains quotes, since asterisks are not valid in a JSON number.
        QTest::newRow("codes of 14 digits stay unless they start as a card")
            << R"({"gtin":"17801234567895","caja":27801234567892,"diners":"36123456789012","d2":30569309025904})"
            << R"({"gtin":"17801234567895","caja":27801234567892,"diners":"**********9012","d2":"**********5904"})";
        // The run of digits is masked and what surrounds it is kept: sign, fraction and exponent
        // in v, the text before and after in t. The stars match the hidden digits, 15 of them for
        // the 19-digit number.
        QTest::newRow("card numbers keep their last four")
            << R"({"numero_tarjeta":"4111111111111111","pan":5500005555555559,"t":"x;378282246310005=25",)"
               R"("v":-4000056655665556.5e2,"old":"4222222222222","long":"6011000990139424123"})"
            << R"({"numero_tarjeta":"************1111","pan":"************5559","t":"x;***********0005=25",)"
               R"("v":"-************5556.5e2","old":"*********2222","long":"***************4123"})";
        // Length alone does not make a card: the 13-digit time and code stay, though a 13-digit
        // number starting with 4 is masked in the row above. Runs of 12 and 20 digits are left
        // alone as well.
        QTest::newRow("other digit runs stay")
            << R"({"folio":"123456789012","ms":1734400000000,"codigo":"7801234567890",)"
               R"("referencia":"12345678901234567890","monto":119000})"
            << R"({"folio":"123456789012","ms":1734400000000,"codigo":"7801234567890",)"
               R"("referencia":"12345678901234567890","monto":119000})";
        // The 0034 belongs to the escape and not to the number, so the run starts after it and has
        // 16 digits. Outside any quotes, the masked number gets quotes like a bare JSON number.
        QTest::newRow("digits after an escape, and outside JSON")
            << R"({"n":"\u00344111111111111111"} tarjeta 4111111111111111 en caja)"
            << R"({"n":"\u0034************1111"} tarjeta "************1111" en caja)";
        QTest::newRow("every secret-looking name")
            << R"({"refresh_token":"r","api_key":"k","apiKey":"K","clave":"c","secret":"s","token":["t"],)"
               R"("X-Auth-Token":"x","newPassword":"n","client_secret":"cs","SecretWord":"w","monto":5})"
            << R"({"refresh_token":)" + m + R"(,"api_key":)" + m + R"(,"apiKey":)" + m + R"(,"clave":)" + m +
                   R"(,"secret":)" + m + R"(,"token":)" + m + R"(,"X-Auth-Token":)" + m +
                   R"(,"newPassword":)" + m + R"(,"client_secret":)" + m + R"(,"SecretWord":)" + m +
                   R"(,"monto":5})";
        // Names are compared after their escapes are decoded, but they are written to the log in
        // their original spelling.
        QTest::newRow("names written with escapes")
            << R"({"pass\u0077ord":"p","\u0054OKEN":"t","cla\u0076e":1,"api\u005fkey":2,"n":3})"
            << R"({"pass\u0077ord":)" + m + R"(,"\u0054OKEN":)" + m + R"(,"cla\u0076e":)" + m +
                   R"(,"api\u005fkey":)" + m + R"(,"n":3})";
        // The escaped quote does not end the name, and it separates words: the first name holds
        // token as a word of its own, the second holds no secret word.
        QTest::newRow("a quote inside a name") << "{\"a\\\"token\":1,\"n\\\"\":2}"
                                               << "{\"a\\\"token\":" + m + ",\"n\\\"\":2}";
        // Only the name of a member makes its value secret; the same words inside a value change
        // nothing.
        QTest::newRow("a value that looks like a name stays") << R"({"nota":"token","x":"password: 1"})"
                                                              << R"({"nota":"token","x":"password: 1"})";
    }
    void maskHidesWholeValues() {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        // The mask takes text and not a parsed tree, which is why the table can hold answers that
        // are cut short or followed by something other than JSON.
        QCOMPARE(maskSecretValues(text), logged);
    }

    // The stages build on each other: now only moves forward, and the count of logouts carries
    // over from one stage to the next, so a stage cannot be moved or dropped alone.
    void forcedLogout() {
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice server;
        int calls = 0;
        ApiService api(&storage, &m_address, [&calls]() { ++calls; });
        qint64 now = 0;
        // The service reads its time from this function, so the test moves the window by changing
        // now and does not have to wait two seconds.
        api.steadyNowMs = [&now] { return now; };
        api.timings.unauthorizedWindowMs = 2000;
        // Every route gives the same 401, so a difference in what follows can come only from the
        // path or from the missing token.
        const Reply unauthorized = Reply::json(Json{{"message", "No autorizado"}}, 401);
        for (const char* p : {"/api/login", "/api/auth/validate-pin", "/api/ventas/historial",
                              "/api/dispositivos/heartbeat"}) {
            server.on("POST", QString::fromLatin1(p), unauthorized);
        }
        server.on("GET", QStringLiteral("/api/cuentas-corrientes"), unauthorized);
        auto url = [&](const char* p) { return server.baseUrl() + QString::fromLatin1(p); };
        // A logout removes both the token and the branch, so a stage that needs a session has to
        // store them again first.
        auto login = [&]() {
            orvia::test::waitFor(storage.saveToken(QStringLiteral("t")));
            orvia::test::waitFor(storage.saveSelectedSucursal(1, QStringLiteral("A")));
        };

        login();
        // 401 as an ordinary answer: login and PIN check.
        for (const char* p : {"/api/login", "/api/auth/validate-pin"}) {
            ApiResponse r = orvia::test::waitFor(api.post(url(p), Json::object()));
            QCOMPARE(*r.error, QStringLiteral("No autorizado"));
        }
        // A token-less call (the heartbeat) never logs out.
        orvia::test::waitFor(api.post(url("/api/dispositivos/heartbeat"), Json::object(), false));
        // Three 401s have come by now, from the login, the PIN check and the heartbeat, and none
        // of them may have ended the session.
        QCOMPARE(calls, 0);
        QVERIFY(orvia::test::waitFor(storage.getToken()).has_value());

        // Elsewhere: one logout, the caller still gets its error.
        ApiResponse r;
        {
            LogCapture logoutLog;
            // This first logout happens at time 0 and opens the 2000 ms window that the next
            // stages measure against.
            r = orvia::test::waitFor(api.post(url("/api/ventas/historial"), Json::object()));
            QVERIFY(logoutLog.contains(QStringLiteral("[ApiService] 401 Unauthorized detectado en ") +
                                       url("/api/ventas/historial") +
                                       QStringLiteral(". Disparando cierre de sesión forzoso...")));
        }
        QVERIFY(!r.success);
        QCOMPARE(*r.error, QStringLiteral("No autorizado"));
        QCOMPARE(calls, 1);
        // The stored session must be gone as well, not just reported: a token left behind would be
        // sent again with the next call.
        QVERIFY(!orvia::test::waitFor(storage.getToken()));
        QVERIFY(!orvia::test::waitFor(storage.getSelectedSucursalId()));

        // A second 401 within the window is ignored.
        login();
        orvia::test::waitFor(api.get(url("/api/cuentas-corrientes")));
        QCOMPARE(calls, 1);
        // The token saved a moment ago survives, so a late 401 from the session before cannot
        // throw out a fresh login.
        QVERIFY(orvia::test::waitFor(storage.getToken()).has_value());

        // Still ignored on the window's last millisecond.
        now += 1999;
        orvia::test::waitFor(api.get(url("/api/cuentas-corrientes")));
        QCOMPARE(calls, 1);

        // A window that has ended lets the next 401 through.
        now += 1;
        orvia::test::waitFor(api.get(url("/api/cuentas-corrientes")));
        // The window runs from the logout at 0 and the ignored 401s do not prolong it: at 1999 the
        // 401 is still ignored, at 2000 it acts.
        QCOMPARE(calls, 2);
        // The logout at 2000 opened a window of its own, so the clock moves on to 4000 before the
        // next 401 can count.
        now += 2000;
        login();
        orvia::test::waitFor(api.get(url("/api/cuentas-corrientes")));
        QCOMPARE(calls, 3);

        // A callback that fails does not affect the call.
        now += 2000;
        login();
        // The exception must be caught inside the service: the caller still gets its refused
        // answer, and the failure appears only in the log.
        api.setOnUnauthorized([]() { throw std::runtime_error("boom"); });
        LogCapture log;
        ApiResponse again = orvia::test::waitFor(api.post(url("/api/ventas/historial"), Json::object()));
        QVERIFY(!again.success);
        QVERIFY(log.contains(QStringLiteral("[ApiService] Error al invocar onUnauthorized: boom")));
    }

    // Each REST client has its own window: a logout through one leaves the next 401 of another acting.
    void unauthorizedWindowBelongsToItsClient() {
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice server;
        int first = 0;
        int second = 0;
        ApiService a(&storage, &m_address, [&first]() { ++first; });
        ApiService b(&storage, &m_address, [&second]() { ++second; });
        server.on("POST", QStringLiteral("/api/ventas/historial"),
                  Reply::json(Json{{"message", "No autorizado"}}, 401));
        const QString url = server.baseUrl() + QStringLiteral("/api/ventas/historial");
        // Both clients share one storage, and the logout through the first clears the token. It is
        // saved again on each pass, because without it the second client's 401 would not count.
        for (ApiService* api : {&a, &b}) {
            orvia::test::waitFor(storage.saveToken(QStringLiteral("t")));
            orvia::test::waitFor(api->post(url, Json::object()));
        }
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
    }

    // Without a stored token nothing was sent that a 401 could refuse.
    void unauthorizedWithoutTokenKeepsTheSession_data() {
        QTest::addColumn<bool>("isPost");
        QTest::addColumn<QString>("token"); // "<none>": nothing stored
        QTest::newRow("post, none stored") << true << "<none>";
        QTest::newRow("get, none stored") << false << "<none>";
        // An empty token is treated like a missing one: no Authorization header goes out, so the
        // 401 does not end the session.
        QTest::newRow("post, empty token stored") << true << "";
    }
    void unauthorizedWithoutTokenKeepsTheSession() {
        QFETCH(bool, isPost);
        QFETCH(QString, token);
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice server;
        int calls = 0;
        ApiService api(&storage, &m_address, [&calls]() { ++calls; });
        if (token != QLatin1String("<none>"))
            orvia::test::waitFor(storage.saveToken(token));
        // The branch is stored as a witness: a logout would clear it, so finding it afterwards
        // shows that the storage was left alone.
        orvia::test::waitFor(storage.saveSelectedSucursal(1, QStringLiteral("A")));
        const Reply unauthorized = Reply::json(Json{{"message", "No autorizado"}}, 401);
        server.on(isPost ? "POST" : "GET", QStringLiteral("/api/ventas/historial"), unauthorized);
        const QString url = server.baseUrl() + QStringLiteral("/api/ventas/historial");

        LogCapture log;
        const ApiResponse r = isPost ? orvia::test::waitFor(api.post(url, Json::object(), true))
                                     : orvia::test::waitFor(api.get(url));
        // The caller gets the server's text as with any refusal; what is left out is only the
        // logout.
        QCOMPARE(r.error.value_or(QString()), QStringLiteral("No autorizado"));
        QVERIFY(server.requests().last().header("Authorization").isEmpty());
        QCOMPARE(calls, 0);
        QVERIFY(!log.contains(QStringLiteral("401 Unauthorized detectado")));
        QCOMPARE(orvia::test::waitFor(storage.getSelectedSucursalId()).value_or(0), 1);
        // No window opened: the first 401 to a call that carried the token logs out at once.
        orvia::test::waitFor(storage.saveToken(QStringLiteral("t")));
        orvia::test::waitFor(isPost ? api.post(url, Json::object(), true) : api.get(url));
        QCOMPARE(calls, 1);
    }

    // An answer nested beyond what the terminal walks safely is a failed call, like no answer.
    void deeplyNestedAnswerIsAConnectionError_data() {
        using orvia::test::nestedArrays;
        QTest::addColumn<bool>("isPost");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // 20,000 opening and as many closing brackets make 40 KB, small enough for any size cap,
        // so it is the depth that refuses the answer.
        QTest::newRow("post, 40 KB of brackets") << true << nestedArrays(20000) << 200;
        QTest::newRow("get, 40 KB of brackets") << false << nestedArrays(20000) << 200;
        // This text is not valid JSON, yet it must fail for its depth and not pass as plain text,
        // so the depth has to be noticed before the missing ends.
        QTest::newRow("post, unclosed") << true << QByteArray(40000, '[') << 200;
        // The object is a level of its own, so kMaxDepth lists inside it go one level past the
        // limit.
        QTest::newRow("deep member of an object")
            << true << R"({"ok":true,"data":)" + nestedArrays(json::kMaxDepth) + "}" << 200;
        // A refusal is held to the same depth, and the caller gets the connection text and not the
        // general one for a 422.
        QTest::newRow("refusal") << true << R"({"message":)" + nestedArrays(20000) + "}" << 422;
    }
    void deeplyNestedAnswerIsAConnectionError() {
        QFETCH(bool, isPost);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice server;
        ApiService api(&storage, &m_address);
        server.on(isPost ? "POST" : "GET", QStringLiteral("/api/x"),
                  Reply::text(body, status, "application/json"));
        const QString url = server.baseUrl() + QStringLiteral("/api/x");
        LogCapture log;
        const ApiResponse r =
            isPost ? orvia::test::waitFor(api.post(url, Json::object())) : orvia::test::waitFor(api.get(url));
        QVERIFY(!r.success);
        QVERIFY(!r.data);
        QCOMPARE(r.error.value_or(QString()), ApiService::kConnectionError);
        QVERIFY(log.contains(QStringLiteral("la respuesta anida más de 512 niveles")));
    }

    // Requests still running when the service goes end with a failed answer; none stays suspended.
    // A close ends the requests in flight as the destructor does, once: the destructor after it
    // answers no caller again, and a request after it fails at once.
    void destroyedServiceEndsItsRequests_data() {
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("destroyed") << false;
        QTest::newRow("closed, then destroyed") << true;
    }
    void destroyedServiceEndsItsRequests() {
        QFETCH(bool, closedFirst);
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice server;
        // Held by pointer so that the test can destroy the service while its calls are still
        // waiting.
        auto api = std::make_unique<ApiService>(&storage, &m_address);
        Reply never = Reply::json(Json::object());
        // Ten minutes is far beyond the test's own run, so only the closing or the destruction can
        // end these calls.
        never.delayMs = 600000;
        server.on("POST", QStringLiteral("/api/x"), never);
        server.on("GET", QStringLiteral("/api/x"), never);
        const QString url = server.baseUrl() + QStringLiteral("/api/x");

        QList<ApiResponse> answers;
        // Awaits one call and notes its answer, so the length of the list tells how many callers
        // were resumed, and a caller resumed twice would show.
        auto record = [](QCoro::Task<ApiResponse> call, QList<ApiResponse>* into) -> QCoro::Task<> {
            into->append(co_await std::move(call));
        };
        // The three calls cover a post with the token, a get and a post without it. Their tasks
        // are kept so that the end of the test can check that none is still suspended.
        auto a = record(api->post(url, Json::object()), &answers);
        auto b = record(api->get(url), &answers);
        auto c = record(api->post(url, Json::object(), false), &answers);
        // All three must have reached the server first; otherwise the test could close the service
        // before there was anything in flight.
        QVERIFY(server.waitForRequests(QStringLiteral("/api/x"), 3));
        QVERIFY(answers.isEmpty());

        LogCapture log;
        std::optional<QCoro::Task<>> late;
        if (closedFirst) {
            api->close();
            // Each abort runs from the loop, not inside close().
            QTRY_COMPARE(answers.size(), 3);
            // A call made after the close has to end with a failed answer of its own, and the
            // server's count staying at 3 shows that it was not sent.
            late.emplace(record(api->post(url, Json::object()), &answers));
            QTRY_VERIFY(late->isReady());
            QCOMPARE(server.countTo(QStringLiteral("/api/x")), 3);
        }
        api.reset();
        // The loop does not run between the reset and this check, so the destructor itself must
        // have ended the waiting calls. After an earlier close the count is 4, the three plus the
        // late one, and the destructor adds nothing.
        QCOMPARE(answers.size(), closedFirst ? 4 : 3);
        for (const ApiResponse& r : answers) {
            QVERIFY(!r.success);
            QVERIFY(!r.data);
            QCOMPARE(r.error.value_or(QString()), ApiService::kConnectionError);
        }
        QVERIFY(a.isReady() && b.isReady() && c.isReady());
        QVERIFY(log.contains(QStringLiteral("la solicitud quedó sin respuesta al cerrar el servicio")));
    }

    void baseUrlAndPictures() {
        AppConfig config;
        // Both trailing slashes are removed, so that joining a path cannot produce a double slash;
        // the server's own path /pos is kept.
        config.setBaseUrl(QStringLiteral("http://127.0.0.1:9/pos//"));
        QCOMPARE(config.baseUrl(), QStringLiteral("http://127.0.0.1:9/pos"));
        QCOMPARE(config.storeVentaUrl(), QStringLiteral("http://127.0.0.1:9/pos/api/storeVenta2"));
        // Without a picture name the address is empty and not that of the folder, so nothing is
        // requested for a missing picture.
        QCOMPARE(config.getLogoUrl(std::nullopt), QString());
        QCOMPARE(config.getLogoUrl(QString()), QString());
        QCOMPARE(config.getLogoUrl(QStringLiteral("l.png")),
                 QStringLiteral("http://127.0.0.1:9/pos/img/logos/l.png"));
        QCOMPARE(config.getBannerUrl(QStringLiteral("b.png")),
                 QStringLiteral("http://127.0.0.1:9/pos/img/banners/b.png"));
        QCOMPARE(config.getLeftBarBgUrl(QString()), QString());
        QCOMPARE(config.getLeftBarBgUrl(QStringLiteral("x.jpg")),
                 QStringLiteral("http://127.0.0.1:9/pos/img/leftBars/x.jpg"));
        QCOMPARE(config.getProductoImagenUrl(std::nullopt), QString());
        // A picture name is one path segment whatever it holds.
        QCOMPARE(config.getProductoImagenUrl(QStringLiteral("Pan Amasado ñ.png")),
                 QStringLiteral("http://127.0.0.1:9/pos/img/productos/Pan%20Amasado%20%C3%B1.png"));
        // Slashes, ? and # are encoded, so the name stays one segment inside the logos folder and
        // cannot lead to /api or start a query. The points need no encoding.
        QCOMPARE(config.getLogoUrl(QStringLiteral("../../api/x?y=1#z")),
                 QStringLiteral("http://127.0.0.1:9/pos/img/logos/..%2F..%2Fapi%2Fx%3Fy%3D1%23z"));
        // The percent sign is encoded itself, or the server would try to read it as the start of
        // an escape.
        QCOMPARE(config.getBannerUrl(QStringLiteral("100%.png")),
                 QStringLiteral("http://127.0.0.1:9/pos/img/banners/100%25.png"));

        // An address that is not http or https is passed over at start-up and the default takes
        // its place.
        config.setBaseUrl(AppConfig::startupBaseUrl(QStringLiteral("ftp://nope")));
        QCOMPARE(config.baseUrl(), AppConfig::defaultBaseUrl());
        config.setBaseUrl(AppConfig::startupBaseUrl(QStringLiteral("https://127.0.0.1:8443/")));
        QCOMPARE(config.baseUrl(), QStringLiteral("https://127.0.0.1:8443"));
    }

    void startupBaseUrl_data() {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("stored"); // "<none>" when nothing is stored
        QTest::addColumn<QString>("expected");
        // The expected default comes from the build setting and is trimmed here as the
        // configuration trims it, so the rows hold for whatever address the build was given.
        QString build = QStringLiteral(ORVIA_DEFAULT_BASE_URL).trimmed();
        while (build.endsWith(u'/'))
            build.chop(1);
        QTest::newRow("nothing set") << ""
                                     << "<none>" << build;
        QTest::newRow("stored address") << ""
                                        << "https://127.0.0.1:8443/"
                                        << "https://127.0.0.1:8443";
        QTest::newRow("stored address not http") << ""
                                                 << "ftp://127.0.0.1" << build;
        // The scheme is right but there is no host, so the address is unusable and the default is
        // taken, as for the ftp row.
        QTest::newRow("stored address without host") << ""
                                                     << "http://" << build;
        QTest::newRow("environment") << "http://127.0.0.1:7001/"
                                     << "<none>"
                                     << "http://127.0.0.1:7001";
        // The two ports differ, so the result shows which source won: the environment comes before
        // the stored address.
        QTest::newRow("environment over stored") << "http://127.0.0.1:7001"
                                                 << "http://127.0.0.1:7002"
                                                 << "http://127.0.0.1:7001";
    }
    void startupBaseUrl() {
        QFETCH(QString, environment);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const QByteArray previous = qgetenv("ORVIA_BASE_URL");
        // qgetenv gives the same empty result for an unset and an empty variable, so whether it
        // was set has to be kept separately to restore it exactly.
        const bool hadPrevious = qEnvironmentVariableIsSet("ORVIA_BASE_URL");
        // An empty environment column means that the variable is not set, so the row also holds on
        // a machine where it is set outside the test.
        if (environment.isEmpty())
            qunsetenv("ORVIA_BASE_URL");
        else
            qputenv("ORVIA_BASE_URL", environment.toUtf8());
        const AppConfig config(AppConfig::startupBaseUrl(
            stored == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(stored)));
        const QString got = config.baseUrl();
        // The variable is put back before the comparison, because a failing QCOMPARE leaves the
        // function at once and the next rows would see this row's value.
        if (hadPrevious)
            qputenv("ORVIA_BASE_URL", previous);
        else
            qunsetenv("ORVIA_BASE_URL");
        QCOMPARE(got, expected);
    }

    void changedBaseUrlAppliesToNextRequest() {
        TempStorage dir;
        StorageService storage(dir.path());
        FakeBackOffice a;
        FakeBackOffice b;
        AppConfig address(a.baseUrl());
        ApiService api(&storage, &address);
        a.onJson("POST", QStringLiteral("/api/login"), Json::object());
        b.onJson("POST", QStringLiteral("/api/login"), Json::object());
        orvia::test::waitFor(api.post(api.config().loginUrl(), Json::object(), false));
        // The extra slash checks that the address is trimmed here too: with a double slash the
        // request would not count under /api/login below.
        address.setBaseUrl(b.baseUrl() + QStringLiteral("/"));
        orvia::test::waitFor(api.post(api.config().loginUrl(), Json::object(), false));
        // One request at each server shows that the first call went to the old address and the
        // second to the new one, through the same service.
        QCOMPARE(a.countTo(QStringLiteral("/api/login")), 1);
        QCOMPARE(b.countTo(QStringLiteral("/api/login")), 1);
    }
};

// The sockets and coroutines need an event loop but no display, so a console application is
// enough.
QTEST_GUILESS_MAIN(ApiServiceTest)
#include "test_api_service.moc"
