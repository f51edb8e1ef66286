// The real demo back office keeps its state in its data folder: after a restart the terminal's
// login still holds, the device is still known and the day's sales and open shift are still
// there; --reset starts afresh, and a state file it cannot read does not stop it from starting.

#include "core/config/app_config.h"
#include "data/repositories/pos_repository.h"
#include "data/repositories/turno_repository.h"
#include "data/services/api_service.h"
#include "test_env.h"

#include "demo_process.h"
#include "wait_for.h"
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <qcoro/qcorotask.h>

using namespace orvia;

namespace {

template <typename T> T run(QCoro::Task<T> task) {
    return orvia::test::waitFor(task);
}

const QString kUuid = QStringLiteral("5f0c2a1e-demo-persistencia");

// A cash sale of two colas in the given shift.
PosRepository::VentaArgs colaSale(qint64 turnoId, qint64 deviceId) {
    ProductoModel cola(201, QStringLiteral("Bebida cola 1,5 L"), 1990);
    PosRepository::VentaArgs venta;
    venta.sucursalId = 1;
    venta.items = {CartItemModel(QStringLiteral("201"), cola, 2, 1990)};
    venta.total = 3980;
    venta.medioPago = MedioPago::Efectivo;
    venta.turnoId = turnoId;
    venta.deviceId = deviceId;
    return venta;
}

} // namespace

class DemoPersistence : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempStorage> m_store;
    std::unique_ptr<StorageService> m_storage;
    AppConfig m_address;
    std::unique_ptr<ApiService> m_api;

    ApiResponse post(const QString& url, Json body, bool requiresAuth = true) {
        return run(m_api->post(url, std::move(body), requiresAuth));
    }

    // Logs the demo cashier in, registers the terminal and opens a shift.
    void openShift(qint64& deviceId, TurnoResult& turno) {
        const ApiResponse login = post(
            m_address.loginUrl(), Json{{"email", "cajera@orvia.demo"}, {"password", "cajera123"}}, false);
        QVERIFY(login.success && login.dataIsObject());
        orvia::test::waitFor(
            m_storage->saveToken(QString::fromStdString((*login.data)["access_token"].get<std::string>())));
        const ApiResponse device =
            post(m_address.dispositivosRegistrarUrl(),
                 Json{{"uuid", kUuid.toStdString()}, {"sucursal_id", 1}, {"nombre", "Caja 1"}});
        QVERIFY(device.success && device.dataIsObject());
        deviceId = (*device.data)["device"]["id"].get<qint64>();
        turno = run(TurnoRepository(m_api.get()).abrirTurno(1, deviceId, std::nullopt, 20000));
        QVERIFY(turno.success && turno.turno);
    }

    // The ids of the day's sales from `from` on, in order.
    QList<qint64> soldIds(qint64 from) {
        QList<qint64> ids;
        for (const VentaHistorialModel& v :
             run(PosRepository(m_api.get())
                     .getHistorialVentas(
                         {.sucursalId = 1, .dias = 1, .estado = std::nullopt, .search = std::nullopt})))
            if (v.id >= from)
                ids.append(v.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

private slots:
    void init() {
        m_store = std::make_unique<test::TempStorage>();
        m_storage = std::make_unique<StorageService>(m_store->path());
        m_api = std::make_unique<ApiService>(m_storage.get(), &m_address);
    }
    void cleanup() {
        m_api.reset();
        m_storage.reset();
        m_store.reset();
    }

    void restart_data() {
        QTest::addColumn<QStringList>("restartArgs");
        QTest::addColumn<bool>("kept");
        QTest::newRow("plain restart keeps everything") << QStringList() << true;
        QTest::newRow("--reset starts afresh") << QStringList{QStringLiteral("--reset")} << false;
    }
    void restart() {
        QFETCH(QStringList, restartArgs);
        QFETCH(bool, kept);
        QTemporaryDir data;
        test::DemoProcess demo;
        demo.setDataDir(data.path());
        QVERIFY2(demo.start(), "the demo back office did not start listening");
        m_address.setBaseUrl(demo.baseUrl());

        // A cashier logs in, the terminal registers, opens a shift and sells.
        qint64 deviceId = 0;
        TurnoResult turno;
        openShift(deviceId, turno);
        if (QTest::currentTestFailed())
            return;
        const VentaResultModel venta =
            run(PosRepository(m_api.get()).procesarVenta(colaSale(turno.turno->id, deviceId)));
        QVERIFY(venta.success && venta.ventaId);

        const quint16 port = demo.port();
        demo.terminate();
        QVERIFY(demo.start(restartArgs, port));
        m_address.setBaseUrl(demo.baseUrl());

        // The stored login: the branch list answers it, or refuses it once the demo forgot it.
        const ApiResponse sucursales =
            post(m_address.baseUrl() + QStringLiteral("/api/sucursales"), Json::object());
        QCOMPARE(sucursales.success, kept);
        // The heartbeat knows the device by its UUID.
        const ApiResponse heartbeat = post(m_address.dispositivosHeartbeatUrl(),
                                           Json{{"uuid", kUuid.toStdString()}, {"sucursal_id", 1}}, false);
        QCOMPARE(heartbeat.success, kept);
        if (!kept) // the forced logout cleared it; a new login reads what the demo holds now
            orvia::test::waitFor(m_storage->saveToken(QString::fromStdString(
                (*post(m_address.loginUrl(), Json{{"email", "cajera@orvia.demo"}, {"password", "cajera123"}},
                       false)
                      .data)["access_token"]
                    .get<std::string>())));

        const QList<VentaHistorialModel> historial =
            run(PosRepository(m_api.get())
                    .getHistorialVentas(
                        {.sucursalId = 1, .dias = 1, .estado = std::nullopt, .search = std::nullopt}));
        const auto sold = std::find_if(historial.begin(), historial.end(),
                                       [&](const VentaHistorialModel& v) { return v.id == *venta.ventaId; });
        QCOMPARE(sold != historial.end(), kept);
        const TurnoActivoResult activo = run(TurnoRepository(m_api.get()).getTurnoActivo(1, deviceId));
        QVERIFY(activo.success);
        QCOMPARE(activo.turno.has_value(), kept);
        if (kept) {
            QCOMPARE(sold->total, 3980.0);
            QCOMPARE(activo.turno->id, turno.turno->id);
            QCOMPARE(activo.turno->totalVentasEfectivo, 3980.0);
            // Numbering goes on where it was: the next sale gets a new id.
            const VentaResultModel next =
                run(PosRepository(m_api.get()).procesarVenta(colaSale(turno.turno->id, deviceId)));
            QVERIFY(next.success && next.ventaId);
            QVERIFY(*next.ventaId > *venta.ventaId);
        }
        // The file holds login tokens: only its owner may read it.
        const QFile::Permissions perms =
            QFile::permissions(data.filePath(QStringLiteral("demo-backoffice.json")));
        QCOMPARE(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    // The state is written a while after a change, never half: a kill in the middle of a burst of
    // sales leaves a file that reads whole, holding the sales up to some point; once a write has
    // caught up, a kill loses nothing; an ordinary stop writes what was still waiting.
    void burstOfSalesSurvivesStop_data() {
        QTest::addColumn<QString>("stop");
        QTest::newRow("killed during the burst") << "kill-now";
        QTest::newRow("killed once the file caught up") << "kill-later";
        QTest::newRow("terminated right after the burst") << "terminate";
    }
    void burstOfSalesSurvivesStop() {
        QFETCH(QString, stop);
        QTemporaryDir data;
        const QString path = data.filePath(QStringLiteral("demo-backoffice.json"));
        test::DemoProcess demo;
        demo.setDataDir(data.path());
        QVERIFY2(demo.start(), "the demo back office did not start listening");
        m_address.setBaseUrl(demo.baseUrl());
        qint64 deviceId = 0;
        TurnoResult turno;
        openShift(deviceId, turno);
        if (QTest::currentTestFailed())
            return;

        QList<qint64> sold;
        for (int i = 0; i < 60; ++i) {
            const VentaResultModel v =
                run(PosRepository(m_api.get()).procesarVenta(colaSale(turno.turno->id, deviceId)));
            QVERIFY(v.success && v.ventaId);
            sold.append(*v.ventaId);
        }
        auto fileHolds = [&path](qint64 id) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            const Json saved = Json::parse(f.readAll().toStdString(), nullptr, false);
            if (!saved.is_object() || !saved["ventas"].is_array())
                return false;
            for (const Json& v : saved["ventas"])
                if (v.value("Id", qint64(0)) == id)
                    return true;
            return false;
        };
        const quint16 port = demo.port();
        if (stop == QLatin1String("terminate")) {
            demo.terminate();
        } else {
            if (stop == QLatin1String("kill-later"))
                QTRY_VERIFY_WITH_TIMEOUT(fileHolds(sold.last()), 60000);
            demo.stop();
        }

        QVERIFY(demo.start({}, port));
        QVERIFY2(!demo.startLog().contains(QStringLiteral("No se pudo leer el estado guardado")),
                 qPrintable(demo.startLog()));
        m_address.setBaseUrl(demo.baseUrl());
        const QList<qint64> kept = soldIds(sold.first());
        if (stop == QLatin1String("kill-now")) {
            // Whatever the last write held: the oldest sales in order, none made up.
            QCOMPARE(kept, sold.mid(0, kept.size()));
        } else {
            QCOMPARE(kept, sold);
        }
    }

    void unreadableStateStartsAfresh_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("cut short") << QByteArray(R"({"ventas":[{"Id":1001,)");
        QTest::newRow("not an object") << QByteArray("[1,2,3]");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadableStateStartsAfresh() {
        QFETCH(QByteArray, contents);
        QTemporaryDir data;
        const QString path = data.filePath(QStringLiteral("demo-backoffice.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();

        test::DemoProcess demo;
        demo.setDataDir(data.path());
        QVERIFY2(demo.start(), "the demo back office did not start listening");
        QVERIFY2(demo.startLog().contains(QStringLiteral("No se pudo leer el estado guardado")),
                 qPrintable(demo.startLog()));
        m_address.setBaseUrl(demo.baseUrl());
        QVERIFY(
            post(m_address.loginUrl(), Json{{"email", "cajera@orvia.demo"}, {"password", "cajera123"}}, false)
                .success);
        // What it keeps from now on replaces the unreadable file whole.
        auto savedLogins = [&file] {
            file.close();
            if (!file.open(QIODevice::ReadOnly))
                return std::size_t(0);
            const Json saved = Json::parse(file.readAll().toStdString(), nullptr, false);
            return saved.is_object() ? saved["auth"]["tokens"].size() : std::size_t(0);
        };
        QTRY_COMPARE_WITH_TIMEOUT(savedLogins(), std::size_t(1), 60000);
    }
};

QTEST_GUILESS_MAIN(DemoPersistence)
#include "test_demo_persistence.moc"
