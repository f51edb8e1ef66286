// The terminal's record of payments no stored sale holds: kept on disk whole across restarts, and the
// cloud charges still open cancelled with the next login against a fake back office.

#include "api_test_env.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "support/terminal_fixture.h"
#include "ui/counter/pagos_pendientes_banner.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

namespace {
using Estado = PagoPendienteModel::Estado;

const QString kCancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-9");
const QString kEstado = QStringLiteral("/api/v1/pagos/estado/TR-9");
const QString kStoreVenta = QStringLiteral("/api/storeVenta2");

PagoPendienteModel nube(Estado estado = Estado::PorAnular) {
    PagoPendienteModel p;
    p.terminal = PagoPendienteModel::Terminal::Nube;
    p.gateway = QStringLiteral("getnet_c2c");
    p.monto = 18000;
    p.sucursalId = 20;
    p.traceId = QStringLiteral("TR-9");
    p.terminalId = QStringLiteral("GN-3");
    p.codigoAutorizacion = QStringLiteral("771204");
    p.origen = QStringLiteral("Mostrador");
    p.estado = estado;
    p.anotar(QStringLiteral("Sesión cerrada con el cobro abierto en el terminal."));
    return p;
}
} // namespace

class PagosPendientesTest : public QObject {
    Q_OBJECT
private slots:
    // Written whole through the store: a new run reads what the last one wrote, and nothing but the
    // list's own file is left in the folder.
    void recordSurvivesARestart() {
        TempStorage dir;
        QString id;
        {
            StorageService storage(dir.path());
            PaymentService payments(nullptr, &storage);
            PagoPendienteModel p = nube();
            p.venta = VentaPorConfirmar{
                QStringLiteral("http://127.0.0.1:9/api/storeVenta2"),
                Json{{"total", 18000.0}, {"detalle", Json::array({{{"cantidad", 1}}})}}, "clave-1"};
            id = payments.pendientes().registrar(p);
            QVERIFY(!id.isEmpty());
            QVERIFY(payments.pendientes().actualizar(id, [](PagoPendienteModel& p) {
                p.anotar(QStringLiteral("El terminal no confirmó la anulación."));
            }));
        }
        StorageService storage(dir.path());
        PaymentService payments(nullptr, &storage);
        const QList<PagoPendienteModel> pagos = payments.pendientes().lista();
        QCOMPARE(pagos.size(), 1);
        const PagoPendienteModel& p = pagos.first();
        QCOMPARE(p.id, id);
        QCOMPARE(p.estado, Estado::PorAnular);
        QCOMPARE(p.monto, 18000.0);
        QCOMPARE(p.traceId, std::optional(QStringLiteral("TR-9")));
        QCOMPARE(p.terminalId, std::optional(QStringLiteral("GN-3")));
        QCOMPARE(p.codigoAutorizacion, std::optional(QStringLiteral("771204")));
        QCOMPARE(p.acciones.size(), 2);
        // The sale post, to be sent again with its key.
        QVERIFY(p.venta);
        QCOMPARE(p.venta->url, QStringLiteral("http://127.0.0.1:9/api/storeVenta2"));
        QCOMPARE(p.venta->clave, QByteArray("clave-1"));
        QCOMPARE(p.venta->body["total"].get<double>(), 18000.0);
        QCOMPARE(p.venta->body["detalle"].size(), 1u);
        QVERIFY(p.creado.isValid());
        QVERIFY2(p.titulo().contains(QStringLiteral("$ 18.000")), qPrintable(p.titulo()));
        // A restart does not make a record "being worked on": the cashier can put it aside.
        QVERIFY(!payments.pendientes().enTramite(id));
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QVERIFY2(files.filter(QStringLiteral("pagos_pendientes")).size() == 1, qPrintable(files.join(u',')));

        // A logout keeps it; acknowledging removes it.
        orvia::test::waitFor(storage.clearSession());
        QCOMPARE(payments.pendientes().lista().size(), 1);
        payments.pendientes().reconocer(id);
        QVERIFY(payments.pendientes().lista().isEmpty());
    }

    // A record this terminal could not have written (beyond a few hundred payments, or no list of
    // them) is set aside whole before it is parsed, never overwritten by the next write, and the
    // counter says so until the cashier has read it.
    void unreadableRecordSetAside_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        PagoPendienteModel pago = nube();
        pago.id = QStringLiteral("b");
        const QByteArray one = QByteArray::fromStdString(pago.toJson().dump());
        QByteArray many = "[";
        for (int i = 0; i <= StorageService::kMaxPagosPendientes; ++i)
            many += (i ? "," : "") + one;
        many += "]";
        QTest::newRow("larger than a record can be")
            << "[" + one + "," + QByteArray(StorageService::kMaxPagosPendientesBytes, ' ') + one + "]"
            << QStringLiteral("supera 2097152 bytes");
        QTest::newRow("more payments than a record holds") << many << QStringLiteral("más de 500 pagos");
        QTest::newRow("no list") << QByteArray(R"({"id":"x"})") << QStringLiteral("no es una lista de pagos");
        QTest::newRow("cut short") << "[" + one.left(one.size() / 2)
                                   << QStringLiteral("no es una lista de pagos");
    }
    void unreadableRecordSetAside() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        TempStorage dir;
        const QString path = dir.path() + QStringLiteral("/pagos_pendientes.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        StorageService storage(dir.path());
        PaymentService payments(nullptr, &storage);
        LogCapture log;
        PagosPendientesBanner banner(payments.pendientes(), {});
        QVERIFY(payments.pendientes().lista().isEmpty());
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("pagos_pendientes.apartado-*.json")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(payments.pendientes().apartados(), aside.first());
        QVERIFY2(log.contains(QStringLiteral("(%1); se guardó aparte como ").arg(why)),
                 qPrintable(log.lines().join(u'\n')));

        // A new payment starts a new record; the one set aside stays as it was.
        PagoPendienteModel nuevo = nube();
        nuevo.traceId = QStringLiteral("TR-10");
        QVERIFY(!payments.pendientes().registrar(nuevo).isEmpty());
        QCOMPARE(payments.pendientes().lista().size(), 1);
        QFile kept(dir.path() + u'/' + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);

        // The counter tells of it, beside the new payment, until the cashier has read it.
        const auto titles = [&banner] {
            QStringList out;
            for (const QLabel* l : banner.findChildren<QLabel*>(QStringLiteral("pagoPendienteTitulo")))
                if (!l->isHidden() && l->parent() && l->parentWidget()->parentWidget() == &banner)
                    out << l->text();
            return out;
        };
        QTRY_COMPARE(titles().size(), 2);
        QCOMPARE(titles().first(), PagosPendientesBanner::kApartadoTitulo);
        QVERIFY(banner.findChild<QLabel*>(QStringLiteral("pagoPendienteQueHacer"))
                    ->text()
                    .contains(aside.first()));
        QPointer<QPushButton> ok = banner.findChild<QPushButton*>(QStringLiteral("pagoPendienteEntendido"));
        QVERIFY(ok && ok->isEnabled());
        ok->click();
        QTRY_COMPARE(titles().size(), 1);
        QVERIFY(payments.pendientes().apartados().isEmpty());
    }

    // What a reader finds in a file it did not write whole, or that is not a list of records.
    void unreadableFileReadsAsNoPayments_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        PagoPendienteModel pago = nube();
        pago.id = QStringLiteral("b");
        const QByteArray whole = QByteArray::fromStdString(Json::array({pago.toJson()}).dump());
        QTest::newRow("cut short") << whole.left(whole.size() / 2) << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("an object") << QByteArray(R"({"id":"x"})") << 0;
        QTest::newRow("unknown state kept out")
            << QByteArray(R"([{"id":"a","terminal":"nube","estado":"raro"},)" + whole.mid(1)) << 1;
        QTest::newRow("no id kept out") << QByteArray(R"([{"terminal":"serial","estado":"aprobado"}])") << 0;
        QTest::newRow("an incomplete sale post leaves the record readable")
            << QByteArray(R"([{"id":"c","terminal":"nube","estado":"dudoso","venta":{"url":"","body":1}}])")
            << 1;
    }
    void unreadableFileReadsAsNoPayments() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        TempStorage dir;
        QFile f(dir.path() + QStringLiteral("/pagos_pendientes.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        StorageService storage(dir.path());
        QCOMPARE(storage.pagosPendientes().size(), count);
    }

    // After a login, a cloud charge left open is cancelled with the new session's token, naming our
    // own trace id and the terminal the server chose; what the server says decides the record.
    void nextLoginCancelsOpenCloudCharges_data() {
        QTest::addColumn<int>("cancelStatus"); // 0: the answer never comes
        QTest::addColumn<QByteArray>("cancelAnswer");
        QTest::addColumn<QByteArray>("estadoLeido"); // the charge's state read after a cancel not taken
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("nota"); // in the last step written
        const QByteArray taken = R"({"success":true})";
        const QByteArray refused = R"({"success":false,"message":"No"})";
        const QByteArray abierto = R"({"estado":"PROCESANDO","is_approved":false})";
        const QByteArray pagado = R"({"estado":"PROCESADO","is_approved":true,"codigo_autorizacion":"55"})";
        QTest::newRow("cancelled") << 200 << taken << QByteArray() << int(Estado::Anulado) << "anulado";
        QTest::newRow("cancelled, as the answer says")
            << 200 << QByteArray(R"({"success":true,"estado":"CANCELADO"})") << QByteArray()
            << int(Estado::Anulado) << "anulado";
        QTest::newRow("answer shows the charge paid")
            << 200 << QByteArray(R"({"success":true,"estado":"PROCESADO"})") << pagado
            << int(Estado::Aprobado) << "pagado";
        QTest::newRow("refused, charge cancelled meanwhile")
            << 409 << refused << QByteArray(R"({"estado":"CANCELADO"})") << int(Estado::SinCobro)
            << "sin pago";
        QTest::newRow("refused, charge still open")
            << 409 << refused << abierto << int(Estado::Dudoso) << "No";
        QTest::newRow("refused in a 2xx answer, charge still open")
            << 200 << refused << abierto << int(Estado::Dudoso) << "No";
        QTest::newRow("refused in a 2xx answer, paid meanwhile")
            << 200 << refused << pagado << int(Estado::Aprobado) << "pagado";
        QTest::newRow("refused, state unreadable")
            << 200 << refused << QByteArray() << int(Estado::Dudoso) << "No";
        QTest::newRow("no answer, charge still open") << 0 << taken << abierto << int(Estado::Dudoso) << "";
    }
    void nextLoginCancelsOpenCloudCharges() {
        QFETCH(int, cancelStatus);
        QFETCH(QByteArray, cancelAnswer);
        QFETCH(QByteArray, estadoLeido);
        QFETCH(int, estado);
        QFETCH(QString, nota);
        ApiTestEnv env;
        PaymentService payments(env.api.get(), env.storage.get());
        Reply cancel = Reply::json(Json::parse(cancelAnswer.toStdString()), cancelStatus);
        if (cancelStatus == 0) {
            cancel.status = 200;
            cancel.hold = [](std::function<void()>) {};
            env.api->timings.postTimeoutMs = 50;
        }
        env.server.on("POST", kCancelar, cancel);
        if (estadoLeido.isEmpty())
            env.server.onJson("GET", kEstado, Json{{"message", "caído"}}, 503);
        else
            env.server.onJson("GET", kEstado, Json::parse(estadoLeido.toStdString()));
        PagosPendientes& pendientes = payments.pendientes();
        const QString id = pendientes.registrar(nube());
        // Left behind by a session that ended: nothing goes out before the next login.
        QVERIFY(pendientes.actualizar(id, [](PagoPendienteModel&) {}));
        QTest::qWait(50);
        QCOMPARE(env.server.countTo(kCancelar), 0);

        orvia::test::waitFor(env.storage->saveToken(QStringLiteral("tok-nuevo")));
        orvia::test::waitFor(pendientes.reanudar());
        QCOMPARE(env.server.countTo(kCancelar), 1);
        const auto sent = env.server.requestsTo(kCancelar).first();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-nuevo"));
        COMPARE_JSON(sent.json()["terminal_id"], "GN-3");
        COMPARE_JSON(sent.json()["gateway"], "getnet_c2c");
        COMPARE_JSON(sent.json()["sucursal_id"], 20);
        const PagoPendienteModel p = pendientes.lista().first();
        QCOMPARE(int(p.estado), estado);
        QVERIFY2(p.acciones.last().contains(nota), qPrintable(p.acciones.last()));
        if (p.estado == Estado::Aprobado)
            QCOMPARE(p.codigoAutorizacion, std::optional(QStringLiteral("55")));
        QVERIFY(!pendientes.enTramite(id));
        // Done once: a later login asks nothing more.
        orvia::test::waitFor(pendientes.reanudar());
        QCOMPARE(env.server.countTo(kCancelar), 1);
    }

    // A record whose sale post got no answer is posted again with its key after the next login,
    // before anything is cancelled. Only an answer that records the sale settles it: a refusal of the
    // repost (a server that restarted and forgot the key, an order closed by that very charge), a 5xx,
    // a 401 or no answer leave it doubtful, and nothing is cancelled.
    void nextLoginPostsTheSaleAgainBeforeAnyCancel_data() {
        QTest::addColumn<QString>("answer"); // the server's answer to the repeated post
        QTest::addColumn<bool>("serial");    // else a cloud charge
        QTest::addColumn<int>("estado");
        QTest::newRow("recorded: its first answer") << "recorded" << false << int(Estado::Registrado);
        QTest::newRow("answered 503") << "503" << false << int(Estado::Dudoso);
        QTest::newRow("refused with success false") << "false" << false << int(Estado::Dudoso);
        QTest::newRow("refused outright: the key forgotten, the order closed")
            << "422" << false << int(Estado::Dudoso);
        QTest::newRow("refused, serial terminal") << "422" << true << int(Estado::Dudoso);
        QTest::newRow("no answer again") << "lost" << false << int(Estado::Dudoso);
        QTest::newRow("the login gone") << "401" << false << int(Estado::Dudoso);
    }
    void nextLoginPostsTheSaleAgainBeforeAnyCancel() {
        QFETCH(QString, answer);
        QFETCH(bool, serial);
        QFETCH(int, estado);
        ApiTestEnv env;
        PaymentService payments(env.api.get(), env.storage.get());
        env.server.onJson("POST", kCancelar, Json{{"success", true}});
        if (answer == QLatin1String("recorded")) {
            env.server.onJson("POST", kStoreVenta, Json{{"success", true}, {"venta_id", 611}});
        } else if (answer == QLatin1String("503")) {
            env.server.onJson("POST", kStoreVenta, Json{{"success", false}, {"error", "Sin venta"}}, 503);
        } else if (answer == QLatin1String("false")) {
            env.server.onJson("POST", kStoreVenta, Json{{"success", false}, {"error", "Venta rechazada"}});
        } else if (answer == QLatin1String("422")) {
            env.server.onJson("POST", kStoreVenta,
                              Json{{"success", false}, {"message", "La comanda no está abierta."}}, 422);
        } else if (answer == QLatin1String("401")) {
            env.server.onJson("POST", kStoreVenta, Json{{"message", "Unauthenticated."}}, 401);
        } else {
            Reply never = Reply::json(Json{{"success", true}});
            never.hold = [](std::function<void()>) {};
            env.server.on("POST", kStoreVenta, never);
            env.api->timings.postTimeoutMs = 200;
        }
        PagoPendienteModel pago = nube(Estado::Dudoso);
        if (serial) {
            pago.terminal = PagoPendienteModel::Terminal::Serial;
            pago.traceId.reset();
        }
        const Json body = Json{{"IdSucursal", 20}, {"total", 18000.0}, {"medio", 2}};
        pago.venta = VentaPorConfirmar{env.server.baseUrl() + kStoreVenta, body, "clave-venta-1"};
        PagosPendientes& pendientes = payments.pendientes();
        const QString id = pendientes.registrar(pago);
        QVERIFY(pendientes.actualizar(id, [](PagoPendienteModel&) {}));
        QVERIFY2(pendientes.lista().first().queHacer().contains(
                     QStringLiteral("verifique la venta en el historial antes de anular")),
                 qPrintable(pendientes.lista().first().queHacer()));
        QTest::qWait(50);
        QVERIFY(env.server.requests().isEmpty());

        orvia::test::waitFor(env.storage->saveToken(QStringLiteral("tok-nuevo")));
        orvia::test::waitFor(pendientes.reanudar());
        const auto& reqs = env.server.requests();
        QVERIFY(!reqs.isEmpty());
        QCOMPARE(reqs.first().path, kStoreVenta);
        QCOMPARE(reqs.first().header("Idempotency-Key"), QByteArray("clave-venta-1"));
        QCOMPARE(reqs.first().header("Authorization"), QByteArray("Bearer tok-nuevo"));
        QVERIFY(reqs.first().json() == body);
        QCOMPARE(env.server.countTo(kStoreVenta), 1);
        QCOMPARE(env.server.countTo(kCancelar), 0);
        const PagoPendienteModel p = pendientes.lista().first();
        QCOMPARE(int(p.estado), estado);
        // Still unknown: the next login asks again.
        QCOMPARE(bool(p.venta), estado == int(Estado::Dudoso));
        QVERIFY(!pendientes.enTramite(id));
    }

    // Only the cashier's word that the sale is not in the history lets a doubtful sale's payment go:
    // then a cloud charge is cancelled, and any other is left to undo by hand.
    void cashierSettlesADoubtfulSale_data() {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<int>("estado");
        QTest::newRow("cloud charge: cancelled") << false << int(Estado::Anulado);
        QTest::newRow("serial terminal: undone by hand") << true << int(Estado::Aprobado);
    }
    void cashierSettlesADoubtfulSale() {
        QFETCH(bool, serial);
        QFETCH(int, estado);
        ApiTestEnv env;
        PaymentService payments(env.api.get(), env.storage.get());
        env.server.onJson("POST", kCancelar, Json{{"success", true}});
        PagoPendienteModel pago = nube(Estado::Dudoso);
        if (serial)
            pago.terminal = PagoPendienteModel::Terminal::Serial;
        pago.venta =
            VentaPorConfirmar{env.server.baseUrl() + kStoreVenta, Json{{"total", 18000.0}}, "clave-2"};
        pago.enCurso = Json{{"idempotency_key", "clave-2"}, {"estado", "desconocida"}};
        PagosPendientes& pendientes = payments.pendientes();
        const QString id = pendientes.registrar(pago);
        QVERIFY(pendientes.actualizar(id, [](PagoPendienteModel&) {}));
        // Not a doubtful sale: nothing to decide.
        const QString otro = pendientes.registrar(nube());
        QVERIFY(pendientes.actualizar(otro, [](PagoPendienteModel&) {}));
        QVERIFY(!pendientes.ventaNoRegistrada(otro));

        QVERIFY(pendientes.ventaNoRegistrada(id));
        QTRY_VERIFY(!pendientes.enTramite(id));
        QCOMPARE(env.server.countTo(kCancelar), serial ? 0 : 1);
        const PagoPendienteModel p = pendientes.lista().first();
        QCOMPARE(int(p.estado), estado);
        QVERIFY(!p.venta);
        // Nor does a cart or an order take it up again after a restart, as a sale that may be recorded.
        QVERIFY(!p.enCurso);
        QVERIFY(!pendientes.ventaNoRegistrada(id));
    }
};

QTEST_MAIN(PagosPendientesTest)
#include "test_pagos_pendientes.moc"
