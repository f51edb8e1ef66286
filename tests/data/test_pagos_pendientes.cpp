// The terminal's record of payments no stored sale holds: kept on disk whole across restarts, and the
// cloud charges still open cancelled with the next login against a fake back office.

#include "api_test_env.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "support/terminal_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace orvia;
using namespace orvia::test;

namespace {
using Estado = PagoPendienteModel::Estado;

const QString kCancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-9");
const QString kEstado = QStringLiteral("/api/v1/pagos/estado/TR-9");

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
            StorageService storage;
            PaymentService payments(nullptr, &storage);
            id = payments.pendientes().registrar(nube());
            QVERIFY(!id.isEmpty());
            QVERIFY(payments.pendientes().actualizar(id, [](PagoPendienteModel& p) {
                p.anotar(QStringLiteral("El terminal no confirmó la anulación."));
            }));
        }
        StorageService storage;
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
        QVERIFY(p.creado.isValid());
        QVERIFY2(p.titulo().contains(QStringLiteral("$ 18.000")), qPrintable(p.titulo()));
        // A restart does not make a record "being worked on": the cashier can put it aside.
        QVERIFY(!payments.pendientes().enTramite(id));
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QVERIFY2(files.filter(QStringLiteral("pagos_pendientes")).size() == 1, qPrintable(files.join(u',')));

        // A logout keeps it; acknowledging removes it.
        QCoro::waitFor(storage.clearSession());
        QCOMPARE(payments.pendientes().lista().size(), 1);
        payments.pendientes().reconocer(id);
        QVERIFY(payments.pendientes().lista().isEmpty());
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
    }
    void unreadableFileReadsAsNoPayments() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        TempStorage dir;
        QFile f(dir.path() + QStringLiteral("/pagos_pendientes.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        StorageService storage;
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

        QCoro::waitFor(env.storage->saveToken(QStringLiteral("tok-nuevo")));
        QCoro::waitFor(pendientes.reanudar());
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
        QCoro::waitFor(pendientes.reanudar());
        QCOMPARE(env.server.countTo(kCancelar), 1);
    }
};

QTEST_GUILESS_MAIN(PagosPendientesTest)
#include "test_pagos_pendientes.moc"
