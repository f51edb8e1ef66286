// The demo back office's dining room, served in-process and driven by the terminal's own tables
// repository: the plan, the permissions, an order from opening to charge, and the moves.

#include "core/config/app_config.h"
#include "data/repositories/mesa_repository.h"
#include "data/repositories/turno_repository.h"
#include "data/services/api_service.h"
#include "data/services/storage_service.h"
#include "demo_server.h"
#include "support/in_process_back_office.h"
#include "support/test_env.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orvia;

namespace {

// Searches the zones first, then the tables without one, and answers null when no number matches.
// The pointer goes into the plan passed in: a temporary plan() serves for one expression only, and
// anything longer needs the plan in a local or a copy of the table.
const MesaModel* findMesa(const MapaMesasResult& plan, const QString& numero) {
    for (const auto& z : plan.zonas)
        for (const auto& m : z.mesas)
            if (m.numero == numero)
                return &m;
    for (const auto& m : plan.mesasSinZona)
        if (m.numero == numero)
            return &m;
    return nullptr;
}

} // namespace

// Tests read the outcome from a newly fetched plan or from the server's state as well as from the
// answer, so a refusal is also checked for having changed nothing.
class DemoTablesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::InProcessBackOffice> office;
    // Holds a pointer to office->api, so it is created after the office and released before it.
    std::unique_ptr<MesaRepository> repo;

    void login(const char* email, const char* password) { office->login(email, password); }
    ApiResponse post(const char* path, Json body) { return office->post(path, std::move(body)); }

    // Each call fetches branch 1 again. A plan held in a local is a snapshot and does not follow
    // later changes.
    MapaMesasResult plan() { return orvia::test::waitFor(repo->fetchMapa(1)); }

    // An order's items travel as an array, here of one line. monto is the amount of the whole
    // line, not the unit price: two dishes at 8990 are passed as 17980.
    Json item(qint64 producto, qint64 cantidad, double monto) {
        return Json::array({{{"idProducto", producto},
                             {"cantidad", cantidad},
                             {"monto", monto},
                             {"indicaciones", nullptr},
                             {"cambios", nullptr},
                             {"adicionales", nullptr}}});
    }

    // Opens a table and adds one printed dish; answers the order.
    ComandaModel servedTable(const QString& numero, double monto) {
        // Kept in a local for as long as m points into it.
        const MapaMesasResult mapa = plan();
        const MesaModel* m = findMesa(mapa, numero);
        if (!m)
            return {};
        const auto opened =
            orvia::test::waitFor(repo->abrirComanda(2, m->id, std::nullopt, std::nullopt, 1, std::nullopt));
        // The empty order returned on failure has no id, which is what callers test before going
        // on.
        if (!opened.comanda)
            return {};
        const auto added = orvia::test::waitFor(repo->agregarItems(opened.comanda->id, item(405, 1, monto)));
        // The empty list names no line in particular and marks what is pending. It matters for
        // charging: an order with dishes not yet sent to the kitchen is refused.
        orvia::test::waitFor(repo->marcarItemsImpresos(opened.comanda->id, {}));
        // This copy of the order was answered before the marking, so its printed flags are out of
        // date; its line ids are still good.
        return added.comanda.value_or(ComandaModel{});
    }

private slots:
    void init() {
        // The order tests cross several areas: logins, dishes checked against the catalogue, sales
        // made by charging a table, and the shift those sales count in.
        office = std::make_unique<test::InProcessBackOffice>(
            demo::registerAuthRoutes, demo::registerCatalogRoutes, demo::registerSalesRoutes,
            demo::registerShiftRoutes, demo::registerTablesRoutes);
        repo = std::make_unique<MesaRepository>(&office->api);
        QVERIFY(office->start());
    }
    void cleanup() {
        repo.reset();
        office.reset();
    }

    void planOfTheRestaurant() {
        login("cajera@orvia.demo", "cajera123");
        const MapaMesasResult p = plan();
        QVERIFY2(p.success, qPrintable(p.error));
        QCOMPARE(p.zonas.size(), 2);
        QCOMPARE(p.zonas[0].nombre, QStringLiteral("Salón"));
        QCOMPARE(p.zonas[1].nombre, QStringLiteral("Terraza"));
        QCOMPARE(p.zonas[0].mesas.size(), 4);
        QCOMPARE(p.mesasSinZona.size(), 1);
        // Dereferenced without a null check: the fixed plan must contain these tables, or the test
        // crashes here instead of failing.
        QVERIFY(findMesa(p, QStringLiteral("Terraza 3"))->isReservada());
        QVERIFY(findMesa(p, QStringLiteral("Mesa 1"))->isDisponible());
        // Another branch has no dining room.
        const MapaMesasResult other = orvia::test::waitFor(repo->fetchMapa(2));
        // The answer is a success with nothing in it, not an error.
        QVERIFY(other.success);
        QVERIFY(other.zonas.isEmpty() && other.mesasSinZona.isEmpty());

        const MozosResult staff = orvia::test::waitFor(repo->fetchMozos(1));
        QVERIFY(staff.success);
        QVERIFY(!staff.mozos.isEmpty());
        const PinResult pin = orvia::test::waitFor(repo->validatePin(QStringLiteral("2580"), 1));
        QVERIFY(pin.success);
        QCOMPARE(pin.user->name, QStringLiteral("Luisa Mesera"));
        // A PIN one digit off must match nobody.
        QVERIFY(!orvia::test::waitFor(repo->validatePin(QStringLiteral("2581"), 1)).success);
    }

    // Each row is one login, one request and the refusal expected. init() runs before every row,
    // so a table created or deleted by one is not seen by the next.
    void permissions_data() {
        QTest::addColumn<QByteArray>("email");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("refusal"); // empty: allowed

        // One path serves three actions: without mesa_id the table is created, with it edited, and
        // with is_layout as well it is moved. Each has its own permission, as the cashier's rows
        // show: editing is allowed, creating and moving are not.
        const QByteArray crear = R"({"idSucursal":1,"numero":"Mesa 9","capacidad":4,"forma":"redonda"})";
        // The capacity of 6 has to differ from the table's present one, because an allowed row
        // must change the plan visibly.
        const QByteArray editar =
            R"({"idSucursal":1,"numero":"Mesa 1","capacidad":6,"forma":"cuadrada","mesa_id":1})";
        const QByteArray mover =
            R"({"idSucursal":1,"numero":"Mesa 1","zona_id":1,"capacidad":4,"forma":"cuadrada","pos_x":400,"pos_y":300,"is_layout":true,"mesa_id":1})";
        const QByteArray zona = R"({"idSucursal":1,"nombre":"Patio","orden":3})";
        const QByteArray sinZona = R"({"idSucursal":1,"zona_id":2})";
        const QByteArray cajera = "cajera@orvia.demo", cajeraPw = "cajera123";
        const QByteArray admin = "admin@orvia.demo", adminPw = "admin123";
        const QString none;
        QTest::newRow("cashier creates a table")
            << cajera << cajeraPw << QByteArray("/api/mesas/guardar-mesa") << crear
            << QStringLiteral("No tienes permisos para crear mesas.");
        QTest::newRow("cashier edits a table")
            << cajera << cajeraPw << QByteArray("/api/mesas/guardar-mesa") << editar << none;
        QTest::newRow("cashier moves a table")
            << cajera << cajeraPw << QByteArray("/api/mesas/guardar-mesa") << mover
            << QStringLiteral("No tienes permisos para mover mesas.");
        QTest::newRow("cashier creates a zone")
            << cajera << cajeraPw << QByteArray("/api/mesas/guardar-zona") << zona
            << QStringLiteral("No tienes permisos para crear zonas.");
        QTest::newRow("cashier deletes a zone")
            << cajera << cajeraPw << QByteArray("/api/mesas/eliminar-zona") << sinZona
            << QStringLiteral("No tienes permisos para eliminar zonas.");
        QTest::newRow("admin creates a table")
            << admin << adminPw << QByteArray("/api/mesas/guardar-mesa") << crear << none;
        QTest::newRow("admin moves a table")
            << admin << adminPw << QByteArray("/api/mesas/guardar-mesa") << mover << none;
        QTest::newRow("admin creates a zone")
            << admin << adminPw << QByteArray("/api/mesas/guardar-zona") << zona << none;
        QTest::newRow("admin deletes a zone")
            << admin << adminPw << QByteArray("/api/mesas/eliminar-zona") << sinZona << none;
        const QByteArray borrar = R"({"idSucursal":1,"mesa_id":1})";
        QTest::newRow("cashier deletes a table")
            << cajera << cajeraPw << QByteArray("/api/mesas/eliminar-mesa") << borrar
            << QStringLiteral("No tienes permisos para eliminar mesas.");
        QTest::newRow("admin deletes a table")
            << admin << adminPw << QByteArray("/api/mesas/eliminar-mesa") << borrar << none;
    }
    void permissions() {
        QFETCH(QByteArray, email);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, refusal);
        login(email.constData(), password.constData());
        const MapaMesasResult before = plan();
        const ApiResponse r = post(path.constData(), Json::parse(body.toStdString()));
        const MapaMesasResult after = plan();
        // Turns the plan into one JSON value so that two plans compare in a single step. Tables
        // without a zone are added too, or those left behind by a deleted zone would drop out of
        // the comparison.
        auto layout = [](const MapaMesasResult& p) {
            Json j = Json::array();
            for (const auto& z : p.zonas)
                j.push_back(z.toJson());
            for (const auto& m : p.mesasSinZona)
                j.push_back(m.toJson());
            return j;
        };
        // An allowed action must change the plan and a refused one must leave it identical;
        // looking at the answer alone would miss a refusal that had already written something.
        if (refusal.isEmpty()) {
            QVERIFY2(r.success, qPrintable(r.error.value_or(QString())));
            QVERIFY(layout(before) != layout(after));
        } else {
            QVERIFY(!r.success);
            QCOMPARE(r.error.value_or(QString()), refusal);
            QVERIFY(layout(after) == layout(before));
        }
    }

    void layoutChanges() {
        login("admin@orvia.demo", "admin123");
        // The zone's id is taken from the plan, where it comes second.
        const qint64 terraza = plan().zonas[1].id;
        QVERIFY(orvia::test::waitFor(repo->eliminarZona(1, terraza)));
        MapaMesasResult p = plan();
        QCOMPARE(p.zonas.size(), 1);
        // The terrace's three tables join the one that had no zone before.
        QCOMPARE(p.mesasSinZona.size(), 4); // the zone's tables stay, without a zone

        // A copy, because p is assigned again below and a pointer into it would be left dangling.
        const MesaModel mesa1 = *findMesa(p, QStringLiteral("Mesa 1"));
        // Only pos_x is out of range: 2000 is brought back to 1600 while 333 is stored as sent.
        Json pos = {{"numero", "Mesa 1"}, {"zona_id", 1},   {"capacidad", 4},   {"forma", "cuadrada"},
                    {"pos_x", 2000.0},    {"pos_y", 333.0}, {"is_layout", true}};
        QVERIFY(orvia::test::waitFor(repo->guardarMesa(pos, 1, mesa1.id)));
        p = plan();
        QCOMPARE(findMesa(p, QStringLiteral("Mesa 1"))->posX, 1600.0);
        QCOMPARE(findMesa(p, QStringLiteral("Mesa 1"))->posY, 333.0);

        // A table with an open order is not deleted; a free one is.
        const MesaModel* mesa2 = findMesa(p, QStringLiteral("Mesa 2"));
        QVERIFY(orvia::test::waitFor(
                    repo->abrirComanda(2, mesa2->id, std::nullopt, std::nullopt, 1, std::nullopt))
                    .success);
        // Posted directly so that the server's refusal text can be compared.
        const ApiResponse busy =
            post("/api/mesas/eliminar-mesa", {{"idSucursal", 1}, {"mesa_id", mesa2->id}});
        QCOMPARE(
            busy.error.value_or(QString()),
            QStringLiteral("La mesa tiene una comanda abierta; cóbrela o libérela antes de eliminarla."));
        // The id comes from the copy taken before the move; moving a table keeps its id.
        QVERIFY(orvia::test::waitFor(repo->eliminarMesa(1, mesa1.id)));
        QVERIFY(!findMesa(plan(), QStringLiteral("Mesa 1")));
    }

    // One order is followed all the way, each step starting from the state the last one left:
    // open, add, change quantities, ask for the bill, charge, then look for the sale in the
    // history and the shift.
    void orderFromOpeningToCharge() {
        login("cajera@orvia.demo", "cajera123");
        TurnoRepository turnos(&office->api);
        TurnoViewModel turnoVm(&office->storage, &turnos);
        // Opened before the order because the charge carries this shift's id, by which the sale is
        // counted at the end.
        QVERIFY(orvia::test::waitFor(turnoVm.abrirTurno(1, QStringLiteral("Caja 1"), 10000)));
        const qint64 turnoId = turnoVm.turno()->id;

        // Copied out of the temporary plan, since mesa.id is needed after this statement.
        const MesaModel mesa = *findMesa(plan(), QStringLiteral("Mesa 3"));
        // The last argument is the waiter's id; the order must come back with that waiter's name
        // resolved.
        const auto opened = orvia::test::waitFor(
            repo->abrirComanda(4, mesa.id, QStringLiteral("Familia Soto"), std::nullopt, 1, qint64(11)));
        QVERIFY2(opened.success, qPrintable(opened.error));
        const qint64 cid = opened.comanda->id;
        QCOMPARE(opened.comanda->garzon->name, QStringLiteral("Pedro Mozo"));
        QVERIFY(findMesa(plan(), QStringLiteral("Mesa 3"))->isOcupada());
        QCOMPARE(
            orvia::test::waitFor(repo->abrirComanda(2, mesa.id, std::nullopt, std::nullopt, 1, std::nullopt))
                .error,
            QStringLiteral("La mesa ya tiene una comanda abierta."));

        // An unknown dish is refused with the server's text; the order is unchanged.
        const auto unknown = orvia::test::waitFor(repo->agregarItems(cid, item(999999, 1, 100)));
        QCOMPARE(unknown.error, QStringLiteral("El producto no existe en el catálogo."));
        auto c = orvia::test::waitFor(repo->agregarItems(cid, item(405, 2, 17980)));
        QVERIFY(c.success);
        c = orvia::test::waitFor(repo->agregarItems(cid, item(201, 1, 1990)));
        QCOMPARE(c.comanda->detalles.size(), 2);
        // 17980 + 1990, which also shows that the refused dish added nothing.
        QCOMPARE(c.comanda->subtotal, 19970.0);
        QVERIFY(c.comanda->detalles[0].producto);
        // Line ids, not product ids: quantity changes, removal and kitchen marks all address the
        // order's line.
        const qint64 pizza = c.comanda->detalles[0].id, bebida = c.comanda->detalles[1].id;

        // The second argument is a step, not the new quantity. The line's amount follows from its
        // unit price: 17980 / 2 is 8990, and three make 26970.
        c = orvia::test::waitFor(repo->modificarCantidadItem(cid, 1, pizza));
        QCOMPARE(c.comanda->detalles[0].cantidad, 3);
        QCOMPARE(c.comanda->detalles[0].monto, 26970.0);
        c = orvia::test::waitFor(repo->modificarCantidadItem(cid, -1, pizza));
        QCOMPARE(c.comanda->subtotal, 19970.0);
        // The drink is at one, so a step down is refused and the line stays until eliminarItem
        // takes it off.
        c = orvia::test::waitFor(repo->modificarCantidadItem(cid, -1, bebida));
        QVERIFY(!c.success); // below one the line is removed instead
        c = orvia::test::waitFor(repo->eliminarItem(cid, bebida));
        QCOMPARE(c.comanda->detalles.size(), 1);
        QCOMPARE(c.comanda->total, 17980.0);

        c = orvia::test::waitFor(repo->solicitarPrecuenta(cid));
        QCOMPARE(c.comanda->estado, QStringLiteral("precuenta"));
        // The suggested tip is 10% of 17980.
        QCOMPARE(c.comanda->propinaSugerida, 1798.0);
        QVERIFY(findMesa(plan(), QStringLiteral("Mesa 3"))->isPrecuenta());

        CobroComandaArgs pago;
        pago.comandaId = cid;
        pago.medio = MedioPago::Efectivo;
        pago.propina = 1798.0;
        // The amount taken includes the tip, because the server compares it with the order's total
        // plus the tip.
        pago.monto = 17980.0 + 1798.0;
        pago.turnoId = turnoId;
        pago.tipoDte = TipoDte::Boleta;
        // Nothing has been marked as printed yet, so the charge is refused. The same arguments
        // succeed once the dish is marked, which shows that the refusal left the order open.
        const auto pending = orvia::test::waitFor(repo->cobrarComanda(pago));
        QCOMPARE(pending.error, QStringLiteral("Hay platos sin enviar a la cocina."));
        QVERIFY(orvia::test::waitFor(repo->marcarItemsImpresos(cid, {pizza})));

        const auto charged = orvia::test::waitFor(repo->cobrarComanda(pago));
        QVERIFY2(charged.success, qPrintable(charged.error));
        QVERIFY(charged.venta["Id"].is_number_integer());
        QVERIFY(charged.venta["folio_dte"].is_string());
        QVERIFY(charged.modoImpresionDte);
        QVERIFY(findMesa(plan(), QStringLiteral("Mesa 3"))->isDisponible());
        // The order was closed by the first charge. No key is passed here, so this is refused by
        // the order's own state and not answered as a repeat.
        QVERIFY(!orvia::test::waitFor(repo->cobrarComanda(pago)).success); // not taken twice

        // The sale is in the history and in the shift.
        const ApiResponse hist = post("/api/ventas/historial", {{"sucursal_id", 1}, {"dias", 1}});
        // The newest sale comes first in the history. Its total of 17980 leaves the tip out,
        // unlike the shift's cash figure below.
        QVERIFY((*hist.data)["ventas"][0]["id"] == charged.venta["Id"]);
        QCOMPARE((*hist.data)["ventas"][0]["total"].get<double>(), 17980.0);
        orvia::test::waitFor(turnoVm.verificarTurnoActivo(1));
        QCOMPARE(turnoVm.turno()->totalVentasEfectivo,
                 17980.0 + 1798.0); // the shift counts cash with its tip
        QCOMPARE(turnoVm.turno()->totalPropinas, 1798.0);
    }

    // One more of a dish the kitchen has: only that one is a new order to it, not the whole line.
    void moreOfAPrintedDish() {
        login("cajera@orvia.demo", "cajera123");
        const ComandaModel c = servedTable(QStringLiteral("Mesa 2"), 8990);
        QVERIFY(c.id);
        // The line already printed; further units must appear on another line and leave this one
        // as it is.
        const qint64 lomo = c.detalles[0].id;
        // Writes each line as quantity, amount and kitchen state, such as "1 x 8990 impreso", so
        // one comparison checks the lines and their order. It reads r.comanda unchecked, so it is
        // for successful answers only.
        auto lines = [](const ComandaResult& r) {
            QStringList out;
            for (const DetalleComandaModel& d : r.comanda->detalles)
                out << QStringLiteral("%1 x %2 %3")
                           .arg(d.cantidad)
                           .arg(d.monto)
                           .arg(d.impresoCocina ? QStringLiteral("impreso") : QStringLiteral("pendiente"));
            return out;
        };
        auto r = orvia::test::waitFor(repo->modificarCantidadItem(c.id, 1, lomo));
        QVERIFY2(r.success, qPrintable(r.error));
        QCOMPARE(lines(r), (QStringList{"1 x 8990 impreso", "1 x 8990 pendiente"}));
        // The step still names the printed line, yet the unit joins the pending line already
        // there, giving 2 x 17980 and not a third line.
        r = orvia::test::waitFor(repo->modificarCantidadItem(c.id, 1, lomo));
        QCOMPARE(lines(r), (QStringList{"1 x 8990 impreso", "2 x 17980 pendiente"}));
        QCOMPARE(r.comanda->subtotal, 3 * 8990.0);
        // On the pending line the stepper is a plain quantity change.
        const qint64 nuevo = r.comanda->detalles[1].id;
        r = orvia::test::waitFor(repo->modificarCantidadItem(c.id, -1, nuevo));
        QCOMPARE(lines(r), (QStringList{"1 x 8990 impreso", "1 x 8990 pendiente"}));
        QVERIFY(orvia::test::waitFor(repo->marcarItemsImpresos(c.id, {nuevo})));
        // The step down acts on the line named, without taking the unit from the other one, though
        // the order holds two of the dish.
        r = orvia::test::waitFor(repo->modificarCantidadItem(c.id, -1, lomo));
        QVERIFY(!r.success); // the printed line is at one
    }

    // Every row is charged against an order of 8990. The first three carry no amount and fail on
    // the means, the tip or the document; the others have those right and fail on the amount
    // alone.
    void chargeRefusals_data() {
        QTest::addColumn<QByteArray>("pago");
        QTest::addColumn<QByteArray>("dte");
        QTest::addColumn<QString>("error");
        QTest::newRow("account") << QByteArray(R"({"medio":4,"propina":0})")
                                 << QByteArray(R"({"tipo_dte":0})")
                                 << QStringLiteral("Medio de pago no válido para una mesa.");
        QTest::newRow("negative tip")
            << QByteArray(R"({"medio":1,"propina":-10})") << QByteArray(R"({"tipo_dte":0})")
            << QStringLiteral("La propina no es válida.");
        QTest::newRow("document") << QByteArray(R"({"medio":3,"propina":0})")
                                  << QByteArray(R"({"tipo_dte":61})")
                                  << QStringLiteral("Tipo de documento no válido.");
        // The card charged the order as it was before a dish was added elsewhere.
        QTest::newRow("amount below the order")
            << QByteArray(R"({"medio":2,"propina":899,"monto":5000})") << QByteArray(R"({"tipo_dte":39})")
            << QStringLiteral("El monto cobrado ($ 5.000) no corresponde al total de la comanda con propina "
                              "($ 9.889). Anule el pago y cobre de nuevo.");
        QTest::newRow("amount without the tip")
            << QByteArray(R"({"medio":1,"propina":899,"monto":8990})") << QByteArray(R"({"tipo_dte":39})")
            << QStringLiteral("El monto cobrado ($ 8.990) no corresponde al total de la comanda con propina "
                              "($ 9.889). Anule el pago y cobre de nuevo.");
        // An amount that cannot be read as a number is quoted back as it came, and the request is
        // still refused.
        QTest::newRow("amount that is no number")
            << QByteArray(R"({"medio":1,"propina":0,"monto":"mucho"})") << QByteArray(R"({"tipo_dte":39})")
            << QStringLiteral("El monto cobrado (mucho) no corresponde al total de la comanda con propina "
                              "($ 8.990). Anule el pago y cobre de nuevo.");
        // A courtesy is charged at nothing, so the amount due is 0 and even the order's exact
        // total is wrong.
        QTest::newRow("courtesy with an amount")
            << QByteArray(R"({"medio":6,"propina":0,"monto":8990})") << QByteArray(R"({"tipo_dte":0})")
            << QStringLiteral("El monto cobrado ($ 8.990) no corresponde al total de la comanda con propina "
                              "($ 0). Anule el pago y cobre de nuevo.");
    }
    void chargeRefusals() {
        QFETCH(QByteArray, pago);
        QFETCH(QByteArray, dte);
        QFETCH(QString, error);
        login("cajera@orvia.demo", "cajera123");
        const ComandaModel c = servedTable(QStringLiteral("Mesa 1"), 8990);
        QVERIFY(c.id);
        const qsizetype ventas = qsizetype(office->server->state["ventas"].size());
        // Posted as they are: the till's own charge body never carries most of these.
        const ApiResponse r =
            post("/api/mesas/comanda/cobrar", Json{{"comanda_id", c.id},
                                                   {"pago", Json::parse(pago.toStdString())},
                                                   {"dte", Json::parse(dte.toStdString())}});
        QVERIFY(!r.success);
        QCOMPARE(r.error.value_or(QString()), error);
        // No sale recorded and the table still occupied: after a refusal the order can be charged
        // again.
        QCOMPARE(qsizetype(office->server->state["ventas"].size()), ventas);
        QVERIFY(findMesa(plan(), QStringLiteral("Mesa 1"))->isOcupada());
    }

    // The moves follow one another on the same orders, so each expected total depends on the steps
    // before it. The drink goes from Mesa 1 to Mesa 4, and returns when the tables are joined.
    void moves() {
        login("cajera@orvia.demo", "cajera123");
        const ComandaModel uno = servedTable(QStringLiteral("Mesa 1"), 8990);
        // A second line, so that Mesa 1 keeps a dish after the split. It is left unprinted, which
        // does not prevent moving it.
        orvia::test::waitFor(repo->agregarItems(uno.id, item(201, 1, 1990)));
        const ComandaModel dos = servedTable(QStringLiteral("Mesa 2"), 5000);
        MapaMesasResult p = plan();
        // Ids are taken by value, so they stay good when p is fetched again. Terraza 3 is the
        // reserved table, used below for the refusals.
        const qint64 m1 = findMesa(p, QStringLiteral("Mesa 1"))->id,
                     m2 = findMesa(p, QStringLiteral("Mesa 2"))->id,
                     m4 = findMesa(p, QStringLiteral("Mesa 4"))->id,
                     t1 = findMesa(p, QStringLiteral("Terraza 1"))->id,
                     t3 = findMesa(p, QStringLiteral("Terraza 3"))->id;
        const qint64 bebida = findMesa(p, QStringLiteral("Mesa 1"))->comandaActiva->detalles[1].id;

        // Splitting to a free table opens an order there with the moved line.
        const auto split = orvia::test::waitFor(repo->separarItems(uno.id, {bebida}, m4));
        QVERIFY2(split.success, qPrintable(split.error));
        QCOMPARE(split.comandaOrigen->subtotal, 8990.0);
        QCOMPARE(split.comandaDestino->subtotal, 1990.0);
        // The line moves with its id instead of being copied under a new one, which is why asking
        // Mesa 1 for it again fails.
        QCOMPARE(split.comandaDestino->detalles[0].id, bebida);
        QVERIFY(!orvia::test::waitFor(repo->separarItems(uno.id, {bebida}, m2)).success); // no longer there

        // Merging: the joined orders' lines and diners go to the main table; the others are free.
        const auto merged = orvia::test::waitFor(repo->unirMesas(m1, {m2, m4}));
        QVERIFY2(merged.success, qPrintable(merged.error));
        QCOMPARE(merged.comanda->subtotal, 8990.0 + 5000.0 + 1990.0);
        // Two diners from each order opened by servedTable and one from the order the split
        // opened.
        QCOMPARE(merged.comanda->comensales, 2 + 2 + 1);
        p = plan();
        QVERIFY(findMesa(p, QStringLiteral("Mesa 2"))->isDisponible());
        QVERIFY(findMesa(p, QStringLiteral("Mesa 4"))->isDisponible());
        QVERIFY(!orvia::test::waitFor(repo->unirMesas(m1, {t3})).success); // reserved

        // Moving the order to a free table; a taken or reserved one is refused.
        QCOMPARE(orvia::test::waitFor(repo->cambiarMesa(t3, m1)).error,
                 QStringLiteral("La mesa de destino no está disponible."));
        const auto moved = orvia::test::waitFor(repo->cambiarMesa(t1, m1));
        QVERIFY2(moved.success, qPrintable(moved.error));
        // The order itself changes table and keeps its id, so ids held by a terminal still refer
        // to it.
        QCOMPARE(moved.comanda->id, uno.id);
        p = plan();
        QVERIFY(findMesa(p, QStringLiteral("Mesa 1"))->isDisponible());
        QCOMPARE(findMesa(p, QStringLiteral("Terraza 1"))->comandaActiva->id, uno.id);
        Q_UNUSED(dos);

        // Freeing voids the order without a sale.
        const qsizetype ventas = qsizetype(office->server->state["ventas"].size());
        QVERIFY(orvia::test::waitFor(repo->liberarMesa(t1)));
        QVERIFY(findMesa(plan(), QStringLiteral("Terraza 1"))->isDisponible());
        QCOMPARE(qsizetype(office->server->state["ventas"].size()), ventas);
    }

    void survivesARestart() {
        QTemporaryDir data;
        const QString file = data.filePath(QStringLiteral("demo-backoffice.json"));
        // Set before the order is opened, so that what follows is written to the file.
        office->server->keepStateIn(file, false);
        login("cajera@orvia.demo", "cajera123");
        const ComandaModel c = servedTable(QStringLiteral("Mesa 2"), 4500);
        QVERIFY(c.id);

        // Replaces the server with a new one whose state has to come from the file. repo is not
        // rebuilt and goes on using its pointer to office->api.
        office->rebuild();
        // The new server must be given the file too, before it starts answering; otherwise it
        // would show the demo's initial tables.
        office->server->keepStateIn(file, false);
        QVERIFY(office->start());
        login("cajera@orvia.demo", "cajera123");
        const MapaMesasResult mapa = plan();
        const MesaModel* m = findMesa(mapa, QStringLiteral("Mesa 2"));
        // Checked for null first, so that a lost order fails the test instead of crashing it.
        QVERIFY(m && m->comandaActiva);
        QCOMPARE(m->comandaActiva->id, c.id);
        QCOMPARE(m->comandaActiva->subtotal, 4500.0);
    }
};

QTEST_MAIN(DemoTablesTest)
#include "test_demo_tables.moc"
