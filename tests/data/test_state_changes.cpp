// Every request that changes something on the server goes once, with an Idempotency-Key of its
// operation kept for the till's retries; one whose answer never came says it may have been done and
// never that it was not.

#include "api_test_env.h"
#include "data/repositories/mesa_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/repositories/turno_repository.h"
#include "data/services/cuenta_corriente_service.h"
#include "data/services/idempotency_key.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;
using orvia::test::ApiTestEnv;
using orvia::test::FakeBackOffice;
using orvia::test::Reply;

namespace {

// One operation: how the till runs it, and the text it gives when the outcome is unknown (empty
// where the operation gives no text: its caller only learns that it failed).
struct Change {
    // Doubles as the data row label, so it is what a failed run prints; keep it distinct for each
    // entry.
    const char* name;
    // Used both to set up the fake server's replies and to count what arrived, so it must match
    // the path the operation really posts to; with a wrong one the count is 0 instead of 1.
    const char* path;
    // Called three times on the same ApiService. Each call builds its own repository or service,
    // so a key that survives from one call to the next cannot be held in that object. The lambdas
    // capture nothing, which matters for coroutines: captures live in the lambda object, while the
    // api parameter is copied into the coroutine frame.
    std::function<QCoro::Task<QString>(ApiService*)> run;
    // Compared for exact equality with what the first run returns, the one whose connection is
    // dropped.
    QString sinConfirmar;
};

// A result without "message" gives an empty string, so an operation that reports no text never
// matches a non-empty expected one.
QString textOf(const Json& result) {
    return QString::fromStdString(result.value("message", std::string()));
}

// The table is built on the first call and then kept, so the index stored by the data slot still
// points at the same entry when the test slot looks it up.
const std::vector<Change>& changes() {
    static const std::vector<Change> all = {
        {"petty-cash movement", "/api/caja/movimiento",
         [](ApiService* api) -> QCoro::Task<QString> {
             TurnoRepository repo(api);
             // The arguments are constants on purpose: a retry gets its old key only if it is the
             // same request, so a value that varied between runs would break the second-run check.
             const TurnoResult r = co_await repo.registrarMovimiento(7, "retiro", "Compra de pan", 5000);
             // No error becomes an empty string, so an unanswered movement mistaken for a success
             // fails the text comparison.
             co_return r.error.value_or(QString());
         },
         TurnoRepository::kMovimientoSinConfirmar},
        {"shift opening", "/api/caja/apertura",
         [](ApiService* api) -> QCoro::Task<QString> {
             TurnoRepository repo(api);
             const TurnoResult r = co_await repo.abrirTurno(1, 41, std::nullopt, 20000);
             co_return r.error.value_or(QString());
         },
         TurnoRepository::kAperturaSinConfirmar},
        {"shift close", "/api/caja/cierre",
         [](ApiService* api) -> QCoro::Task<QString> {
             TurnoRepository repo(api);
             const TurnoResult r = co_await repo.cerrarTurno(7, std::nullopt, 35000);
             co_return r.error.value_or(QString());
         },
         TurnoRepository::kCierreSinConfirmar},
        {"void", "/api/ventas/anular",
         [](ApiService* api) -> QCoro::Task<QString> {
             PosRepository repo(api);
             // This operation hands back JSON instead of a result struct, so its text is taken
             // from "message".
             co_return textOf(co_await repo.anularVenta(501, 1, QStringLiteral("Error de digitación")));
         },
         PosRepository::kAnulacionSinConfirmar},
        {"pending cash confirmation", "/api/ventas/confirmar-efectivo",
         [](ApiService* api) -> QCoro::Task<QString> {
             PosRepository repo(api);
             co_return textOf(co_await repo.confirmarPagoEfectivo(501, 1, 7));
         },
         PosRepository::kEfectivoSinConfirmar},
        {"account payment", "/api/cuentas-corrientes/abono",
         [](ApiService* api) -> QCoro::Task<QString> {
             CuentaCorrienteService service(api);
             const AbonoResult r = co_await service.registrarAbono(5, 12500, "efectivo", 7, 1, std::nullopt);
             co_return r.error;
         },
         CuentaCorrienteService::kAbonoSinConfirmar},
        {"new account", "/api/cuentas-corrientes/rapido",
         [](ApiService* api) -> QCoro::Task<QString> {
             CuentaCorrienteService service(api);
             const CuentaNuevaResult r =
                 co_await service.crearCuenta("Rosa Díaz", std::nullopt, 1, std::nullopt, "particular", 0);
             // The result carries a flag here, not a text. It is turned into a marker known only
             // to this entry, which lets the flag go through the same string comparison as the
             // other rows.
             co_return r.outcomeUnknown ? QStringLiteral("sin confirmar") : QString();
         },
         QStringLiteral("sin confirmar")},
        {"order opening", "/api/mesas/comanda/abrir",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             co_return (co_await repo.abrirComanda(2, 4, std::nullopt, std::nullopt, 1, 3)).error;
         },
         MesaRepository::kAbrirSinConfirmar},
        {"dishes added", "/api/mesas/comanda/agregar-items",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             co_return (co_await repo.agregarItems(77, Json::parse(R"([{"idProducto":405,"cantidad":1}])")))
                 .error;
         },
         MesaRepository::kAgregarSinConfirmar},
        {"line removed", "/api/mesas/comanda/eliminar-item",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             co_return (co_await repo.eliminarItem(77, 502)).error;
         },
         MesaRepository::kEliminarItemSinConfirmar},
        {"quantity changed", "/api/mesas/comanda/modificar-item",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             co_return (co_await repo.modificarCantidadItem(77, -1, 502)).error;
         },
         MesaRepository::kModificarSinConfirmar},
        {"pre-bill", "/api/mesas/comanda/precuenta",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             co_return (co_await repo.solicitarPrecuenta(77)).error;
         },
         MesaRepository::kPrecuentaSinConfirmar},
        {"lines moved to another table", "/api/mesas/comanda/separar-items",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             co_return (co_await repo.separarItems(77, QList<qint64>() << 501 << 503, 6)).error;
         },
         MesaRepository::kSepararSinConfirmar},
        {"tables merged", "/api/mesas/unir",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             co_return (co_await repo.unirMesas(4, QList<qint64>() << 9)).error;
         },
         MesaRepository::kUnirSinConfirmar},
        {"order moved", "/api/mesas/cambiar-mesa",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             co_return (co_await repo.cambiarMesa(6, 4)).error;
         },
         MesaRepository::kCambiarSinConfirmar},
        {"table freed", "/api/mesas/liberar",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             // The outcome is not read, so for this entry the text check only compares empty with
             // empty; the request count and the key checks are what test it.
             co_await repo.liberarMesa(4);
             co_return QString();
         },
         QString()},
        {"lines marked printed", "/api/mesas/comanda/marcar-impresos",
         [](ApiService* api) -> QCoro::Task<QString> {
             MesaRepository repo(api);
             // As with freeing a table, only the count and the keys say anything about this entry.
             co_await repo.marcarItemsImpresos(77, QList<qint64>() << 502);
             co_return QString();
         },
         QString()},
    };
    return all;
}

// An operation that is taken and whose connection is then dropped, with no answer.
Reply droppedAfterTaking() {
    Reply r = Reply::json(Json{{"success", true}});
    // The body above says success, yet the till must not get to see it; if this flag had no
    // effect, the run would look like an ordinary success and no unconfirmed text would come back.
    r.dropConnection = true;
    return r;
}

} // namespace

// Lets Qt's meta-type system carry a Reply in a test data column. The macro has to stand outside
// any namespace and ahead of the first addColumn<Reply>.
Q_DECLARE_METATYPE(orvia::test::Reply)

class StateChangesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with the test by the _data suffix and runs the test once per row, so
    // a new entry in changes() is covered without touching the class.
    void eachChangeGoesOnceWithTheKeyOfItsOperation_data() {
        // The row holds an index and not the Change itself, which would otherwise have to be known
        // to the meta-type system as well.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(changes().size()); ++i)
            QTest::newRow(changes()[size_t(i)].name) << i;
    }
    void eachChangeGoesOnceWithTheKeyOfItsOperation() {
        QFETCH(int, row);
        const Change& change = changes()[size_t(row)];
        const QString path = QString::fromLatin1(change.path);
        ApiTestEnv env;
        // The queued reply is used up by the first post; later posts to the path fall through to
        // the standing success set on the next line.
        env.server.enqueue("POST", path, droppedAfterTaking());
        env.server.onJson("POST", path, Json{{"success", true}});

        // The server took it and the connection went: one copy arrived, and the till says it may be done.
        const QString text = orvia::test::waitFor(change.run(env.api.get()));
        // Counted before any retry by the test, so a client that resent the request by itself
        // after the drop would show up here as 2.
        QCOMPARE(env.server.countTo(path), 1);
        QCOMPARE(text, change.sinConfirmar);
        const QByteArray key = env.server.requestsTo(path).first().header(IdempotencyKey::kHeader);
        // Without this, a client that sent no key at all could pass the equality check on the
        // second request.
        QVERIFY(!key.isEmpty());

        // Tried again, it is the same operation; once answered, the same request is another one.
        orvia::test::waitFor(change.run(env.api.get()));
        // The second run was answered with success, which closed the operation, so this identical
        // request must open a new one.
        orvia::test::waitFor(change.run(env.api.get()));
        const QList<httpkit::Request> sent = env.server.requestsTo(path);
        // QCOMPARE leaves the test on a mismatch, so the indexing below never runs on a shorter
        // list.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[1].header(IdempotencyKey::kHeader), key);
        // Checked apart from the next line, because a missing key would also differ from the first
        // one.
        QVERIFY(!sent[2].header(IdempotencyKey::kHeader).isEmpty());
        QVERIFY(sent[2].header(IdempotencyKey::kHeader) != key);
    }

    // An operation's key is kept while nothing settled it: no answer, or an answer that says nothing of
    // it. An answer, a refusal included, closes it; so does time.
    void keyStaysWhileTheOutcomeIsOpen_data() {
        QTest::addColumn<Reply>("first");  // how the first post was answered
        QTest::addColumn<bool>("expired"); // the open key's time ran out before the next post
        QTest::addColumn<bool>("sameKey"); // the next post of the same request goes with its key
        // A refusal in the body under a success status: it settles the operation just as an error
        // status such as 422 does.
        const Reply refusal = Reply::json(Json{{"success", false}, {"message", "Turno cerrado"}});
        auto status = [](int s) { return Reply::json(Json{{"message", "x"}}, s); };
        QTest::newRow("dropped") << droppedAfterTaking() << false << true;
        // This row and the next two are answers that do not tell whether the change was made, so
        // the key has to stay.
        QTest::newRow("503") << status(503) << false << true;
        QTest::newRow("409, being done") << status(409) << false << true;
        QTest::newRow("429") << status(429) << false << true;
        QTest::newRow("200") << Reply::json(Json{{"success", true}}) << false << false;
        QTest::newRow("2xx refusal") << refusal << false << false;
        QTest::newRow("422") << status(422) << false << false;
        QTest::newRow("401") << status(401) << false << false;
        // Same drop as in the first row; only the clock differs, so this pair isolates the effect
        // of time.
        QTest::newRow("dropped, long ago") << droppedAfterTaking() << true << false;
    }
    void keyStaysWhileTheOutcomeIsOpen() {
        QFETCH(Reply, first);
        QFETCH(bool, expired);
        QFETCH(bool, sameKey);
        ApiTestEnv env;
        qint64 now = 1000;
        // Replaces the clock before the first post, so the key's age is measured wholly on the
        // test's variable and moves only when the test moves it, however slow the machine is.
        env.api->steadyNowMs = [&now] { return now; };
        const QString path = QStringLiteral("/api/caja/movimiento");
        const QString url = env.server.baseUrl() + path;
        const Json body{{"turno_id", 7}, {"tipo", "ingreso"}, {"monto", 2000}, {"motivo", "Sencillo"}};
        env.server.enqueue("POST", path, first);
        env.server.onJson("POST", path, Json{{"success", true}});

        // Posts straight through ApiService, so the key rule is tested without any repository's
        // handling of the answer.
        orvia::test::waitFor(env.api->postChange(url, body));
        const QByteArray firstKey = env.server.requestsTo(path).last().header(IdempotencyKey::kHeader);
        QVERIFY(!firstKey.isEmpty());
        // Moves the clock by exactly the limit, from 1000 to 1000 + openKeyMs, so a key whose age
        // equals openKeyMs must already count as expired.
        if (expired)
            now += env.api->timings.openKeyMs;
        orvia::test::waitFor(env.api->postChange(url, body));
        const QByteArray next = env.server.requestsTo(path).last().header(IdempotencyKey::kHeader);
        QVERIFY(!next.isEmpty());
        // Comparing the two booleans covers both directions: a key dropped too early fails as much
        // as one kept too long.
        QCOMPARE(next == firstKey, sameKey);
        // Another request is another operation, whatever is open.
        orvia::test::waitFor(
            env.api->postChange(url, Json{{"turno_id", 7}, {"tipo", "retiro"}, {"monto", 2000}}));
        QVERIFY(env.server.requestsTo(path).last().header(IdempotencyKey::kHeader) != next);
    }

    // The fake server remembers answers by key as the model test's three servers do.
    void fakeServerKeepsAnswersByKey_data() {
        // The enum travels as an int and is cast back in the test, which spares it a meta-type
        // declaration.
        QTest::addColumn<int>("memory");
        QTest::addColumn<Reply>("first");
        QTest::addColumn<bool>("repeatGetsTheFirst");
        using M = FakeBackOffice::KeyMemory;
        // "primera" marks the queued reply and "segunda" the standing one, so the text alone tells
        // whether a repeat was replayed or answered anew.
        const Reply ok = Reply::json(Json{{"success", true}, {"message", "primera"}});
        const Reply refused = Reply::json(Json{{"success", false}, {"message", "primera"}}, 422);
        const Reply refused2xx = Reply::json(Json{{"success", false}, {"message", "primera"}});
        const Reply failed = Reply::json(Json{{"message", "primera"}}, 503);
        QTest::newRow("every answer, a success") << int(M::EveryAnswer) << ok << true;
        QTest::newRow("every answer, a refusal") << int(M::EveryAnswer) << refused << true;
        QTest::newRow("every answer, a failure") << int(M::EveryAnswer) << failed << true;
        QTest::newRow("successes only, a success") << int(M::SuccessesOnly) << ok << true;
        QTest::newRow("successes only, a refusal") << int(M::SuccessesOnly) << refused << false;
        // Differs from the success row only in the body, so the fake server has to judge success
        // by the "success" field and not by the status alone.
        QTest::newRow("successes only, a 2xx refusal") << int(M::SuccessesOnly) << refused2xx << false;
        QTest::newRow("none") << int(M::None) << ok << false;
    }
    void fakeServerKeepsAnswersByKey() {
        QFETCH(int, memory);
        QFETCH(Reply, first);
        QFETCH(bool, repeatGetsTheFirst);
        ApiTestEnv env;
        // Set before the first post, since that is the answer to be remembered or not.
        env.server.setKeyMemory(FakeBackOffice::KeyMemory(memory));
        const QString path = QStringLiteral("/api/ventas/anular");
        // With successes only and a 422 first, for example, the first post uses up "primera",
        // nothing is stored under the key, and the repeat gets "segunda".
        env.server.enqueue("POST", path, first);
        env.server.onJson("POST", path, Json{{"success", true}, {"message", "segunda"}});
        const QString url = env.server.baseUrl() + path;
        // The key is fixed by the test and passed as a plain header, so the server's memory is
        // checked independently of how the client picks its keys.
        const HeaderList key{{IdempotencyKey::kHeader, "anular-501"}};
        orvia::test::waitFor(env.api->post(url, Json::object(), true, key));
        const ApiResponse again = orvia::test::waitFor(env.api->post(url, Json::object(), true, key));
        // Rows with a remembered 422 or 503 expect "primera" too, so the body must be readable
        // from a failed response as well.
        QCOMPARE(textOf(again.dataOrNull()),
                 repeatGetsTheFirst ? QStringLiteral("primera") : QStringLiteral("segunda"));
        // Every copy is recorded, a repeat too; a restart that loses the keys answers afresh.
        QCOMPARE(env.server.countTo(path), 2);
        // The queued reply is long spent, so once the keys are gone "segunda" is the only answer
        // left, even in rows where the repeat got "primera".
        env.server.forgetKeys();
        const ApiResponse afterRestart = orvia::test::waitFor(env.api->post(url, Json::object(), true, key));
        QCOMPARE(textOf(afterRestart.dataOrNull()), QStringLiteral("segunda"));
    }
};

// Provides a main with an event loop but no GUI, so the tests run without a display. The moc
// include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(StateChangesTest)
#include "test_state_changes.moc"
