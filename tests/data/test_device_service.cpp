/*
 * Exercises a terminal's identity, its registration and its heartbeat against a fake back office
 * that records requests and plays back prepared answers. Each test that needs a device builds its
 * own TerminalFixture, which joins storage, address, office and DeviceService, so no stored value
 * passes from one test to the next. Registration obtains the UUID, sends it with the name and
 * branch, stores what a valid answer brings and starts the heartbeat whatever the outcome. A
 * heartbeat answer then updates the printer list first and is handed to the jobs handler
 * afterwards. Prepared answers, stored values and intervals have to be set before the call that
 * uses them.
 */
#include "support/terminal_fixture.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <qcorotask.h>

using namespace orvia;
using namespace orvia::test;

namespace {
Json bodyOf(const Request& r) {
    return r.json();
}
} // namespace

class DeviceServiceTest : public QObject {
    Q_OBJECT
private slots:
    void generatedUuidsHaveTheVersion4Form() {
        // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
        // variant bits of a random UUID. Capitals do not match.
        static const QRegularExpression form(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString u = DeviceService::_generateUuidV4();
            QVERIFY2(form.match(u).hasMatch(), qPrintable(u));
            seen.insert(u);
        }
        // The set drops duplicates, so 200 entries mean that no two of the 200 UUIDs were equal.
        QCOMPARE(seen.size(), 200);
    }

    void uuidIsCreatedOnceAndKeptInBothStores() {
        TerminalFixture f;
        // Reading alone does not create a UUID; getOrCreateUuid does, and its second call has to
        // return the same one.
        QVERIFY(!orvia::test::waitFor(f.storage->getDeviceUuid()));
        const QString first = orvia::test::waitFor(f.device->getOrCreateUuid());
        QCOMPARE(orvia::test::waitFor(f.device->getOrCreateUuid()), first);
        QCOMPARE(f.storage->preferences().value("device_uuid").toString(), first);
        // The secure store holds it too: drop the preference copy and read again.
        f.storage->preferences().remove("device_uuid");
        QCOMPARE(orvia::test::waitFor(f.storage->getDeviceUuid()).value_or(QString()), first);
        QCOMPARE(orvia::test::waitFor(f.device->getOrCreateUuid()), first);
    }

    void overlappingUuidRequestsShareOneCreation() {
        TerminalFixture f;
        QStringList results;
        // QCoro tasks start running when they are called, so these requests overlap before the
        // first wait. They are move-only, which is why they sit in a std::vector rather than a
        // QList.
        std::vector<QCoro::Task<QString>> tasks;
        for (int i = 0; i < 4; ++i)
            tasks.push_back(f.device->getOrCreateUuid());
        // Registration attempts that start together ask for the UUID too.
        auto r1 = f.device->registrarDispositivo(1);
        auto r2 = f.device->registrarDispositivo(1);
        for (auto& t : tasks)
            results << orvia::test::waitFor(t);
        orvia::test::waitFor(r1);
        orvia::test::waitFor(r2);
        // One value left means that the four callers got the same UUID. If each had created its
        // own, a later save would have replaced an identity already sent to the server.
        results.removeDuplicates();
        QCOMPARE(results.size(), 1);
        const auto uuids = f.office.requestsTo("/api/dispositivos/registrar");
        QCOMPARE(uuids.size(), 2);
        // What the registrations return is not checked here, only that both sent the shared UUID.
        for (const auto& r : uuids)
            QCOMPARE(QString::fromStdString(bodyOf(r)["uuid"].get<std::string>()), results.first());
        QCOMPARE(orvia::test::waitFor(f.storage->getDeviceUuid()).value_or(QString()), results.first());
    }

    // An empty host and exactly "localhost" say nothing about the machine and give the generic
    // name. The comparison is case-sensitive, so "LOCALHOST" is treated as a real host name.
    void defaultTerminalName_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        QTest::newRow("host") << "caja1"
                              << "POS (caja1)";
        QTest::newRow("localhost") << "localhost"
                                   << "Caja POS";
        QTest::newRow("empty") << ""
                               << "Caja POS";
        QTest::newRow("capitals count") << "LOCALHOST"
                                        << "POS (LOCALHOST)";
    }
    void defaultTerminalName() {
        QFETCH(QString, host);
        QFETCH(QString, expected);
        QCOMPARE(DeviceService::defaultTerminalName(host), expected);
    }

    // The name sent is the one given, else the stored one, else the default built from the host.
    // An invalid QVariant stands for "not set", which is different from an empty text.
    void registrationRequest_data() {
        QTest::addColumn<QVariant>("storedName");
        QTest::addColumn<QVariant>("nombre");
        QTest::addColumn<QVariant>("storedPosTerminal");
        QTest::addColumn<QString>("sentName");
        QTest::newRow("default from host") << QVariant() << QVariant() << QVariant() << "POS (caja-test)";
        QTest::newRow("stored name") << QVariant("Caja 3") << QVariant() << QVariant("PT-1") << "Caja 3";
        QTest::newRow("given name wins") << QVariant("Caja 3") << QVariant("Nueva") << QVariant() << "Nueva";
        // An empty name is still a given name: it is sent as it is and does not fall back to "Caja
        // 3".
        QTest::newRow("given empty counts") << QVariant("Caja 3") << QVariant("") << QVariant() << "";
    }
    void registrationRequest() {
        QFETCH(QVariant, storedName);
        QFETCH(QVariant, nombre);
        QFETCH(QVariant, storedPosTerminal);
        QFETCH(QString, sentName);
        TerminalFixture f;
        orvia::test::waitFor(f.storage->saveToken("tok-9"));
        if (storedName.isValid())
            orvia::test::waitFor(f.storage->saveDeviceNombre(storedName.toString()));
        if (storedPosTerminal.isValid())
            orvia::test::waitFor(f.storage->savePosTerminalId(storedPosTerminal.toString()));
        f.answerRegistration();
        // The optional keeps "no name given" apart from "an empty name given"; a plain QString
        // could not tell the two rows apart.
        std::optional<QString> given;
        if (nombre.isValid())
            given = nombre.toString();
        QVERIFY(orvia::test::waitFor(f.device->registrarDispositivo(12, given)));

        const auto reqs = f.office.requestsTo("/api/dispositivos/registrar");
        QCOMPARE(reqs.size(), 1);
        const Json body = bodyOf(reqs.first());
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        // Compares the order as well as the names. The order is not alphabetical, so the test also
        // relies on Json keeping keys in the order they were inserted.
        QCOMPARE(keys, QStringList({"uuid", "nombre", "tipo", "sucursal_id", "pos_terminal_id"}));
        QCOMPARE(QString::fromStdString(body["nombre"].get<std::string>()), sentName);
        COMPARE_JSON(body["tipo"], Json("pos"));
        COMPARE_JSON(body["sucursal_id"], Json(12));
        // Without a stored payment terminal the key is still sent, with null as its value.
        if (storedPosTerminal.isValid())
            COMPARE_JSON(body["pos_terminal_id"], Json(storedPosTerminal.toString().toStdString()));
        else
            QVERIFY(body["pos_terminal_id"].is_null());
        QCOMPARE(reqs.first().header("Authorization"), QByteArray("Bearer tok-9"));
    }

    // The rows fall into three groups: answers that register the device, answers refused with an
    // error text, and well-formed answers without a usable device, which return false and leave no
    // error text.
    void registrationAnswer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error"); // "" for none; a trailing "*" matches a prefix
        QTest::addColumn<QVariant>("deviceId");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("posTerminal");

        const QString exc = QStringLiteral("Excepción al conectar con el servidor: *");
        // With just an id in the answer, the name that was sent is stored as the terminal's name
        // and the payment terminal id stays as it was.
        QTest::newRow("only id") << 200 << QByteArray(R"({"device":{"id":7}})") << true << "" << QVariant(7)
                                 << "POS (caja-test)"
                                 << "PT-old";
        QTest::newRow("name and terminal")
            << 201 << QByteArray(R"({"device":{"id":8,"nombre":"Caja Sur","pos_terminal_id":"PT-9"}})")
            << true << "" << QVariant(8) << "Caja Sur"
            << "PT-9";
        QTest::newRow("empty terminal id keeps stored")
            << 200 << QByteArray(R"({"device":{"id":8,"pos_terminal_id":""}})") << true << "" << QVariant(8)
            << "POS (caja-test)"
            << "PT-old";
        // The id must be a JSON integer. Neither the text "7" nor the fraction 7.5 is converted;
        // both end in the exception text with nothing stored.
        QTest::newRow("id as text") << 200 << QByteArray(R"({"device":{"id":"7"}})") << false << exc
                                    << QVariant() << ""
                                    << "PT-old";
        QTest::newRow("id fraction") << 200 << QByteArray(R"({"device":{"id":7.5}})") << false << exc
                                     << QVariant() << ""
                                     << "PT-old";
        // The id is valid here, yet no id is expected in storage afterwards: one field of the
        // wrong type rejects the whole answer, so the fields have to be checked before the first
        // of them is saved.
        QTest::newRow("name not text")
            << 200 << QByteArray(R"({"device":{"id":7,"nombre":5}})") << false << exc << QVariant() << ""
            << "PT-old";
        QTest::newRow("terminal id not text")
            << 200 << QByteArray(R"({"device":{"id":7,"pos_terminal_id":3}})") << false << exc << QVariant()
            << ""
            << "PT-old";
        QTest::newRow("body not an object")
            << 200 << QByteArray("registrado") << false << exc << QVariant() << ""
            << "PT-old";
        QTest::newRow("no device") << 200 << QByteArray(R"({"ok":true})") << false << "" << QVariant() << ""
                                   << "PT-old";
        QTest::newRow("null body") << 200 << QByteArray("null") << false << "" << QVariant() << ""
                                   << "PT-old";
        QTest::newRow("device without id")
            << 200 << QByteArray(R"({"device":{"nombre":"x"}})") << false << "" << QVariant() << ""
            << "PT-old";
        // A failed request reports the server's own message when the body carries one. The next
        // row has an HTML page instead, so the text is built from the status, 502.
        QTest::newRow("server message") << 500 << QByteArray(R"({"message":"Sucursal inactiva"})") << false
                                        << "Sucursal inactiva" << QVariant() << ""
                                        << "PT-old";
        QTest::newRow("server page") << 502 << QByteArray("<html>bad gateway</html>") << false
                                     << "Error en el servidor (502)" << QVariant() << ""
                                     << "PT-old";
    }
    void registrationAnswer() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QVariant, deviceId);
        QFETCH(QString, storedName);
        QFETCH(QString, posTerminal);
        TerminalFixture f(60000);
        // Seeds an older terminal id, so that each row can show whether the answer replaced it or
        // left it alone.
        orvia::test::waitFor(f.storage->savePosTerminalId("PT-old"));
        // Bodies that start with a brace, and "null", are served as JSON; the rest, such as
        // "registrado" or the HTML page, as text/html.
        f.office.on("POST", "/api/dispositivos/registrar",
                    Reply::text(answer, status,
                                answer.startsWith('{') || answer == "null" ? QByteArray("application/json")
                                                                           : QByteArray("text/html")));

        QCOMPARE(orvia::test::waitFor(f.device->registrarDispositivo(3)), ok);
        const auto& last = f.device->lastError();
        // An empty expectation demands that no error is set at all, not merely an empty one. With
        // a trailing star, chopped(1) removes the star and the remainder must be the start of the
        // error, since what follows depends on the exception.
        if (error.isEmpty())
            QVERIFY2(!last, qPrintable(last.value_or(QString())));
        else if (error.endsWith(u'*'))
            QVERIFY2(last && last->startsWith(error.chopped(1)), qPrintable(last.value_or("<none>")));
        else
            QCOMPARE(last.value_or(QString()), error);

        const auto storedId = orvia::test::waitFor(f.storage->getDeviceId());
        // A registration that fails must leave no trace: id, name and type are stored together or
        // not at all.
        if (deviceId.isValid()) {
            QCOMPARE(storedId.value_or(-1), deviceId.toLongLong());
            QCOMPARE(orvia::test::waitFor(f.storage->getDeviceNombre()).value_or(QString()), storedName);
            QCOMPARE(f.storage->preferences().value("device_tipo").toString(), QStringLiteral("pos"));
        } else {
            QVERIFY(!storedId);
            QVERIFY(!orvia::test::waitFor(f.storage->getDeviceNombre()));
            QVERIFY(!f.storage->preferences().contains("device_tipo"));
        }
        // Checked for success and failure alike, because a refused answer must not wipe the
        // terminal id stored earlier.
        QCOMPARE(orvia::test::waitFor(f.storage->getPosTerminalId()).value_or(QString()), posTerminal);
        // Every outcome starts the heartbeat.
        QVERIFY(f.device->heartbeatRunning());
    }

    void unreachableServerGivesTheConnectionText() {
        TerminalFixture f(60000);
        // Port 1 on the local machine is expected to have no listener, so the connection fails at
        // once and no HTTP status exists to build a text from.
        f.address.setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
        QVERIFY(!orvia::test::waitFor(f.device->registrarDispositivo(3)));
        QCOMPARE(f.device->lastError().value_or(QString()), ApiService::kConnectionError);
        QVERIFY(f.device->heartbeatRunning());
    }

    void heartbeatRunsAfterEveryAttemptAndStopsAtLogout() {
        // Declared before the fixture, so it catches each heartbeat from the first one on. The
        // totals compared at the end depend on that.
        LogCapture log;
        TerminalFixture f;
        f.office.onJson("POST", "/api/dispositivos/registrar", Json{{"message", "caída"}}, 500);
        f.answerHeartbeat();
        orvia::test::waitFor(f.storage->saveToken("tok"));
        QCOMPARE(f.office.countTo("/api/dispositivos/heartbeat"), 0);

        // The registration is answered with 500, yet the beats must begin, carrying the branch of
        // the failed attempt.
        QVERIFY(!orvia::test::waitFor(f.device->registrarDispositivo(4)));
        QVERIFY(f.office.waitForRequests("/api/dispositivos/heartbeat", 3));
        const Request hb = f.office.requestsTo("/api/dispositivos/heartbeat").first();
        const Json body = hb.json();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"uuid", "sucursal_id", "device_nombre"}));
        COMPARE_JSON(body["sucursal_id"], Json(4));
        // No name is stored before a registration succeeds.
        COMPARE_JSON(body["device_nombre"], Json("Caja POS"));
        // A token is stored, but the heartbeat is sent without it, unlike the registration.
        QVERIFY(hb.header("Authorization").isEmpty());

        // A later attempt moves the heartbeat to its branch, whatever its outcome.
        f.answerRegistration(21);
        QVERIFY(orvia::test::waitFor(f.device->registrarDispositivo(6)));
        // Beats for branch 4 are already recorded, and one may still be on its way. Waiting for
        // two more than now makes the last one belong to branch 6.
        const int before = f.office.countTo("/api/dispositivos/heartbeat");
        QVERIFY(f.office.waitForRequests("/api/dispositivos/heartbeat", before + 2));
        const Json later = f.office.requestsTo("/api/dispositivos/heartbeat").last().json();
        COMPARE_JSON(later["sucursal_id"], Json(6));
        // The successful registration stored the name it had sent, and the next beats pick it up
        // from storage.
        COMPARE_JSON(later["device_nombre"], Json("POS (caja-test)"));

        // A cycle sends as soon as it starts; the ones sent before the stop may still arrive.
        f.device->stopHeartbeat();
        const QString sending = QStringLiteral("POST Request to: ") + f.address.dispositivosHeartbeatUrl();
        // Counts the log lines written when a heartbeat is sent, not the requests that have
        // arrived. An arrival count could still grow after the stop and look like a new beat.
        auto sent = [&] { return int(log.lines().filter(sending).size()); };
        const int stopped = sent();
        // Five intervals are long enough for a timer left running to send again and change the
        // count.
        QTest::qWait(f.device->timings.heartbeatIntervalMs * 5);
        QCOMPARE(sent(), stopped);
        // The requests already under way arrive in the end, so the office's total catches up with
        // the number sent.
        QTRY_COMPARE(f.office.countTo("/api/dispositivos/heartbeat"), stopped);
        QVERIFY(!f.device->heartbeatRunning());
    }

    void heartbeatWithoutUuidSendsNothing() {
        TerminalFixture f;
        f.answerHeartbeat();
        // Starts the heartbeat without a registration, so no UUID exists. The cycle does not
        // create one; it skips the request and leaves creation to getOrCreateUuid.
        f.device->startHeartbeat();
        QTest::qWait(f.device->timings.heartbeatIntervalMs * 5);
        QCOMPARE(f.office.countTo("/api/dispositivos/heartbeat"), 0);
    }

    void printerListIsReplacedOnlyByAnswersCarryingIt() {
        TerminalFixture f;
        orvia::test::waitFor(f.device->getOrCreateUuid());
        const Json a = {
            {"id_cocina", 1}, {"direccion_ip", "127.0.0.1"}, {"puerto", 9100}, {"cocina", "Caliente"}};
        // The port is text here and a number in the first printer. The list is compared as it was
        // sent, so neither form may be converted on the way in.
        const Json b = {
            {"id_cocina", 2}, {"direccion_ip", "127.0.0.1"}, {"puerto", "9101"}, {"cocina", "Barra"}};
        const QString path = QStringLiteral("/api/dispositivos/heartbeat");
        // Answers in order; the standing answer afterwards keeps the list as it is.
        f.office.enqueue("POST", path, Reply::json(Json{{"impresoras", {a, b}}}));
        // Of the eight queued answers, the first, sixth and eighth change the list. This one has
        // no list and the next has text in its place, so both keep the old list but still reach
        // the jobs. The 500 and the plain text reach nothing.
        f.office.enqueue("POST", path, Reply::json(Json{{"otra", 1}}));
        f.office.enqueue("POST", path, Reply::json(Json{{"impresoras", "no es lista"}}));
        f.office.enqueue("POST", path, Reply::json(Json{{"message", "error"}}, 500));
        f.office.enqueue("POST", path, Reply::text("ok"));
        // An empty array is a list like the others: it clears the printers, unlike an answer
        // without the key.
        f.office.enqueue("POST", path, Reply::json(Json{{"impresoras", Json::array()}}));
        // Past its bound the list fails the whole answer: neither the list nor the jobs see it.
        f.office.enqueue("POST", path,
                         Reply::json(Json{{"impresoras", Json(std::vector<Json>(1001, a))}, {"otra", 1}}));
        f.office.enqueue("POST", path, Reply::json(Json{{"impresoras", {b}}}));
        f.answerHeartbeat(Json{{"sin", "impresoras"}});

        QList<Json> seen;
        QSignalSpy changed(f.device.get(), &DeviceService::latestImpresorasChanged);
        QObject scope; // ends the connection before the locals it writes
        // Reads the list from inside the signal, which requires the device to store the new list
        // before it emits.
        connect(f.device.get(), &DeviceService::latestImpresorasChanged, &scope,
                [&seen, &f] { seen.append(f.device->latestImpresoras().json()); });
        QList<Json> seenByJobs;
        f.device->setHeartbeatJobsHandler(
            [&seenByJobs, &f](HeartbeatJobs, QString, QString) -> QCoro::Task<> {
                // The jobs see the list of their own answer, or the one before when it carries none.
                seenByJobs.append(f.device->latestImpresoras().json());
                co_return;
            });

        f.device->timings.heartbeatIntervalMs = 150; // one cycle answered before the next starts
        f.device->startHeartbeat();
        QVERIFY(f.office.waitForRequests(path, 10, 10000));
        // The office sees a request before the device has handled its answer, so reaching ten
        // requests is not enough and the changes are waited for.
        QTRY_COMPARE(seen.size(), 3);
        COMPARE_JSON(seen[0], Json::array({a, b}));
        COMPARE_JSON(seen[1], Json::array());
        COMPARE_JSON(seen[2], Json::array({b}));
        COMPARE_JSON(f.device->latestImpresoras().json(), Json::array({b}));
        // Answers of no JSON, failed or past the bound reach no jobs; the text-valued "impresoras" does,
        // the list unchanged.
        QTRY_VERIFY(seenByJobs.size() >= 5);
        // Entries 0, 1 and 2 come from the first three answers, entry 3 from the sixth and entry 4
        // from the eighth. The standing answer may add more after these, hence "at least five"
        // above.
        COMPARE_JSON(seenByJobs[0], Json::array({a, b}));
        COMPARE_JSON(seenByJobs[1], Json::array({a, b}));
        COMPARE_JSON(seenByJobs[2], Json::array({a, b}));
        COMPARE_JSON(seenByJobs[3], Json::array());
        COMPARE_JSON(seenByJobs[4], Json::array({b}));
    }

    // Each terminal keeps its own list: another one's heartbeat neither changes it nor signals it.
    void printerListBelongsToItsTerminal() {
        TerminalFixture f;
        TerminalFixture other;
        QSignalSpy changed(f.device.get(), &DeviceService::latestImpresorasChanged);
        const Json printer = {{"id_cocina", 1}, {"direccion_ip", "127.0.0.1"}, {"puerto", 9100}};
        other.device->setLatestImpresoras(Json::array({printer}));
        // A device that has received no list reports an empty array, not null.
        COMPARE_JSON(f.device->latestImpresoras().json(), Json::array());
        QCOMPARE(changed.size(), 0);
        // The same printer twice gives this terminal a list of a different length from the other's
        // single entry, so a shared list would show up in the next comparison.
        f.device->setLatestImpresoras(Json::array({printer, printer}));
        COMPARE_JSON(other.device->latestImpresoras().json(), Json::array({printer}));
        QCOMPARE(changed.size(), 1);
    }

    // Anyone who can answer the token-less heartbeat must not be able to stop the till.
    void deeplyNestedHeartbeatAnswerIsDropped() {
        TerminalFixture f;
        orvia::test::waitFor(f.device->getOrCreateUuid());
        const QString path = QStringLiteral("/api/dispositivos/heartbeat");
        const Json printer = {{"id_cocina", 1}, {"direccion_ip", "127.0.0.1"}, {"puerto", 9100}};
        // A known list to start from, so that a dropped answer can be told from one that emptied
        // it.
        f.device->setLatestImpresoras(Json::array({printer}));
        // The station value sits three levels down: answer, list, printer.
        auto answer = [](int levels) {
            // Put together as text, so that the nesting is met by the device's own parse of the
            // answer and not while the test builds it.
            return Reply::text(R"({"impresoras":[{"id_cocina":2,"cocina":)" + nestedArrays(levels) + "}]}",
                               200, "application/json");
        };
        f.office.enqueue("POST", path, answer(20000));
        // Three levels come on top of the arrays. With the limit of 512 named in the log, 510 + 3
        // = 513 is one too deep, while the next answer has 509 + 3 = 512 and just fits.
        f.office.enqueue("POST", path, answer(json::kMaxDepth - 2));
        f.office.enqueue("POST", path, answer(json::kMaxDepth - 3));
        int jobs = 0;
        f.device->setHeartbeatJobsHandler([&jobs](HeartbeatJobs, QString, QString) -> QCoro::Task<> {
            ++jobs;
            co_return;
        });
        LogCapture log;
        // Runs single cycles by hand instead of starting the timer, so each wait handles exactly
        // one queued answer. The first two are the ones too deep.
        orvia::test::waitFor(f.device->_ejecutarCicloHeartbeat());
        orvia::test::waitFor(f.device->_ejecutarCicloHeartbeat());
        QCOMPARE(f.office.countTo(path), 2);
        QCOMPARE(jobs, 0);
        // A refused answer leaves the earlier list in place and does not call the jobs.
        COMPARE_JSON(f.device->latestImpresoras().json(), Json::array({printer}));
        QVERIFY(log.contains(QStringLiteral("la respuesta anida más de 512 niveles")));

        // As deep as the parse admits: kept whole, and the answer goes on to the jobs, which read the
        // list from the device.
        orvia::test::waitFor(f.device->_ejecutarCicloHeartbeat());
        QCOMPARE(jobs, 1);
        const Json list = f.device->latestImpresoras().json();
        // Compares the written text, which shows in one step that no level was cut and that the
        // keys kept their order.
        QCOMPARE(json::dump(list),
                 QByteArray(R"([{"id_cocina":2,"cocina":)" + nestedArrays(json::kMaxDepth - 3) + "}]"));
    }

    void failingJobsDoNotStopTheHeartbeat() {
        TerminalFixture f;
        orvia::test::waitFor(f.device->getOrCreateUuid());
        f.answerHeartbeat(Json{{"impresoras", Json::array()}, {"printer_tests", Json::array()}});
        f.device->setHeartbeatJobsHandler([](HeartbeatJobs, QString, QString) -> QCoro::Task<> {
            // The co_return after it is never reached, but it makes the lambda a coroutine. The
            // exception is therefore held in the task and surfaces where the device awaits it, as
            // it would with a real printer job.
            throw std::runtime_error("impresora caída");
            co_return;
        });
        f.device->startHeartbeat();
        // Three requests prove that the loop went on after the first failing job, not just that it
        // had been started.
        QVERIFY(f.office.waitForRequests("/api/dispositivos/heartbeat", 3));
        QVERIFY(f.device->heartbeatRunning());
    }

    // Beats far quicker than the jobs of an answer: the next beat waits for them, so answers never pile
    // up while a printer is slow.
    void oneHeartbeatCycleAtATime() {
        // The counters are declared before the fixture because the handler holds references to
        // them: they have to outlive the device that may still call it.
        int running = 0;
        int most = 0;
        int done = 0;
        TerminalFixture f;
        orvia::test::waitFor(f.device->getOrCreateUuid());
        f.answerHeartbeat(Json{{"impresoras", Json::array()}, {"printer_tests", Json::array()}});
        f.device->setHeartbeatJobsHandler([&](HeartbeatJobs, QString, QString) -> QCoro::Task<> {
            // Records the highest number of jobs in progress at once. It would reach 2 if a beat
            // started its jobs while earlier ones were still suspended.
            most = std::max(most, ++running);
            // Suspends without blocking the event loop, so the heartbeat timer has every chance to
            // fire in the meantime.
            co_await QCoro::sleepFor(std::chrono::milliseconds(40)); // a slow printer
            --running;
            ++done;
        });
        // Some 40 intervals of 1 ms fit into one 40 ms job, so a missing wait between cycles would
        // show up quickly.
        f.device->timings.heartbeatIntervalMs = 1;
        f.device->startHeartbeat();
        QTRY_VERIFY_WITH_TIMEOUT(done >= 3, 60000);
        f.device->stopHeartbeat();
        // Stopping does not have to cut off a job in progress, so the last one is given time to
        // finish before the counters and the fixture go away.
        QTRY_COMPARE(running, 0);
        QCOMPARE(most, 1);
    }
};

// No GUI is needed, but the timers and network calls need the event loop of the QCoreApplication
// this macro creates. The .moc include below is required because the Q_OBJECT class is defined in
// a source file.
QTEST_GUILESS_MAIN(DeviceServiceTest)
#include "test_device_service.moc"
