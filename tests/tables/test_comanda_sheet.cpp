// The order sheet of a table: its controller's amounts and texts, the kitchen dispatch against
// loopback kitchen printers, the pre-bill, the dish picker and the moves, in a logged-in terminal over a
// fake back office that keeps the dining room's state.

#include "checkout/checkout_fixture.h"
#include "core/utils/app_formatters.h"
#include "data/repositories/mesa_repository.h"
#include "data/services/kitchen_printer_service.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/pending_payment_checks.h"
#include "support/tcp_printer_fake.h"
#include "support/ui_test_helpers.h"
#include "ui/common/theme.h"
#include "ui/tables/catalogo_picker_modal.h"
#include "ui/tables/cobro_mesa_flow.h"
#include "ui/tables/cobro_mesa_modal.h"
#include "ui/tables/comanda_mesa_sheet.h"
#include "viewmodels/tables/cobro_mesa_controller.h"
#include "viewmodels/tables/comanda_sheet_controller.h"
#include "viewmodels/tables/mesas_view_model.h"
#include "wait_for.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace orvia;
using namespace orvia::test;

namespace {

// These paths serve twice: Salon registers its handlers under them, and the tests count requests
// and read the last posted body by the same constant, so a changed path has to be changed in one
// place only.
const QString kMapa = QStringLiteral("/api/mesas/mapa");
const QString kMarcar = QStringLiteral("/api/mesas/comanda/marcar-impresos");
const QString kAgregar = QStringLiteral("/api/mesas/comanda/agregar-items");
const QString kPrecuenta = QStringLiteral("/api/mesas/comanda/precuenta");
const QString kSeparar = QStringLiteral("/api/mesas/comanda/separar-items");
const QString kUnir = QStringLiteral("/api/mesas/unir");
const QString kCambiar = QStringLiteral("/api/mesas/cambiar-mesa");
const QString kLiberar = QStringLiteral("/api/mesas/liberar");
const QString kModificar = QStringLiteral("/api/mesas/comanda/modificar-item");
const QString kEliminar = QStringLiteral("/api/mesas/comanda/eliminar-item");

Json linea(qint64 id, const char* nombre, qint64 cocina, bool impreso, qint64 cantidad = 1,
           double monto = 5000) {
    return {{"id", id},
            {"idProducto", id + 1000},
            {"cocina_id", cocina},
            {"cantidad", cantidad},
            {"monto", monto},
            {"impreso_cocina", impreso},
            {"producto", {{"id", id + 1000}, {"nombre", nombre}, {"precio", monto / double(cantidad)}}}};
}

// Builds one table of the plan. The text in numero is the whole name the screens show ("Mesa 4",
// "Terraza 6"), and the capacity is 4 for each table, which the texts about free tables rely on.
Json mesa(qint64 id, const char* numero, const char* estado, Json comanda = nullptr) {
    Json m = {{"id", id}, {"numero", numero}, {"capacidad", 4}, {"estado", estado}, {"zona_id", 1}};
    // A table without an order gets no comanda_activa key at all, rather than a null one: Salon's
    // lookups ask contains() first and then read the id inside it.
    if (!comanda.is_null())
        m["comanda_activa"] = comanda;
    return m;
}

// The dining room the fake back office keeps: the plan answers what the order operations changed.
struct Salon {
    // Held by reference, and the handlers below capture this: the office has to outlive the Salon,
    // and the Salon must stay at its address for as long as the office may answer a request.
    FakeBackOffice& office;
    // The one state the handlers share. Tests edit it before openSheet() to change what the sheet
    // starts with; later edits show up at the next load of the plan.
    Json mesas = Json::array();
    bool refuseMarcar = false;
    qint64 nextLinea = 900;

    explicit Salon(FakeBackOffice& o) : office(o) {
        // The plan is built from mesas at the moment of each request, so a reload after a
        // dispatch, an added dish or a move shows the changed state without the test having to set
        // a new answer.
        office.onHandler("POST", kMapa, [this](const Request&) {
            return Reply::json(
                {{"success", true},
                 {"data",
                  {{"zonas", Json::array({{{"id", 1}, {"nombre", "Salón"}, {"mesas", mesas}}})},
                   {"mesas_sin_zona", Json::array()}}}});
        });
        // Marks the posted lines of one order as printed, so that the reload after a dispatch
        // turns their badges. Only ids found in that order change; an unknown id is passed over
        // and the answer is still a success.
        office.onHandler("POST", kMarcar, [this](const Request& r) {
            // Refusing comes before any change: the lines stay unprinted in mesas, and the
            // reloaded sheet must show them as pending even when paper came out.
            if (refuseMarcar)
                return Reply::json({{"success", false}, {"message", "No se pudo marcar"}}, 500);
            const Json body = r.json();
            for (Json& m : mesas)
                if (m.contains("comanda_activa") && m["comanda_activa"]["id"] == body["comanda_id"])
                    for (Json& d : m["comanda_activa"]["detalles"])
                        for (const Json& id : body["detalle_ids"])
                            if (d["id"] == id)
                                d["impreso_cocina"] = true;
            return Reply::json({{"success", true}});
        });
        // Adds the first posted item as a new pending line and raises the subtotal by its monto,
        // which is already the total for the quantity. Further items in the same request are
        // ignored here, as the picker tests send one dish per request.
        office.onHandler("POST", kAgregar, [this](const Request& r) {
            const Json body = r.json();
            const Json item = body["items"][0];
            // Product 3 stands for a dish the server turns down. The refusal comes before the
            // order is looked up, so no line is added and the count of pending lines stays as it
            // was.
            if (item["idProducto"] == 3)
                return Reply::json({{"success", false}, {"message", "Producto sin stock en cocina"}}, 422);
            Json* c = comandaById(body["comanda_id"]);
            if (!c)
                return Reply::json({{"success", false}}, 404);
            (*c)["detalles"].push_back({{"id", nextLinea++},
                                        {"idProducto", item["idProducto"]},
                                        {"cantidad", item["cantidad"]},
                                        {"monto", item["monto"]},
                                        {"impreso_cocina", false}});
            (*c)["subtotal"] = (*c)["subtotal"].get<double>() + item["monto"].get<double>();
            return Reply::json({{"success", true}, {"comanda", *c}});
        });
        // Puts the order in the pre-bill state and spoils its subtotal on purpose: a pre-bill
        // printed from the answer would show amounts derived from 1, not the 17111 that the
        // pre-bill test looks for.
        office.onHandler("POST", kPrecuenta, [this](const Request& r) {
            Json* c = comandaById(r.json()["comanda_id"]);
            if (!c)
                return Reply::json({{"success", false}}, 404);
            (*c)["estado"] = "precuenta";
            // The server's answer may reprice the order; the paper keeps what the cashier saw.
            (*c)["subtotal"] = 1;
            return Reply::json({{"success", true}, {"comanda", *c}});
        });
        // One handler body serves split, merge and move. The path is captured by value because the
        // list the loop runs over, and its copies of the strings, are gone once the loop ends,
        // while the handlers run much later.
        for (const QString& path : {kSeparar, kUnir, kCambiar}) {
            office.onHandler("POST", path, [this, path](const Request& r) {
                // Only the move changes the plan. Split and merge leave mesas as it was, so their
                // tests check the request and the notice and not the reloaded lines.
                if (path == kCambiar) {
                    const Json b = r.json();
                    // Both tables must be in mesas, since the pointers are used without a check.
                    // They point into the array itself, so writing through them changes the plan
                    // that is served next.
                    Json *origen = mesaById(b["mesa_origen_id"]), *destino = mesaById(b["mesa_destino_id"]);
                    (*destino)["comanda_activa"] = (*origen)["comanda_activa"];
                    (*destino)["estado"] = "ocupada";
                    // The order is dropped from the old table only after it was copied to the new
                    // one; the other way round there would be nothing left to copy.
                    origen->erase("comanda_activa");
                    (*origen)["estado"] = "disponible";
                }
                // The same empty order goes out under three keys, so that one answer fits split,
                // merge and move whichever of the keys each of them reads.
                const Json c = {{"id", 1}, {"detalles", Json::array()}};
                return Reply::json(
                    {{"success", true}, {"comanda", c}, {"comanda_origen", c}, {"comanda_destino", c}});
            });
        }
        // These three answers are fixed and touch nothing in mesas: after a minus, a delete or a
        // freed table the reloaded plan still shows the old lines and quantities. Tests of these
        // operations therefore look at the posted body.
        office.onJson("POST", kLiberar, {{"success", true}});
        office.onJson("POST", kModificar, {{"success", true}, {"comanda", {{"id", 77}}}});
        office.onJson("POST", kEliminar, {{"success", true}, {"comanda", {{"id", 77}}}});
    }

    // Returns a pointer into mesas, or null for an unknown id. It is good only until tables are
    // added to or removed from the array, so the handlers look it up again for each request.
    Json* mesaById(const Json& id) {
        for (Json& m : mesas)
            if (m["id"] == id)
                return &m;
        return nullptr;
    }
    // Finds the order by its own id and not by its table's, and takes the first match: two tables
    // in one test need orders with different ids. Null means that no table holds that order.
    Json* comandaById(const Json& id) {
        for (Json& m : mesas)
            if (m.contains("comanda_activa") && m["comanda_activa"]["id"] == id)
                return &m["comanda_activa"];
        return nullptr;
    }
};

// An order of table "Mesa 4": a printed grill dish, a pending grill dish and a pending bar drink.
Json comandaTipica() {
    // The amounts fit together: 8990 + 4000 + 2565 = 15555, the subtotal the expected texts start
    // from. Two lines are pending, one for kitchen 1 and one for kitchen 2, so a dispatch with
    // both printers gives one ticket at each.
    return {{"id", 77},
            {"comensales", 3},
            {"nombre_cliente", "Familia Soto"},
            {"subtotal", 15555},
            {"total", 15555},
            {"garzon", {{"id", 3}, {"name", "Luis"}}},
            {"detalles", Json::array({linea(501, "Lomo a lo pobre", 1, true, 1, 8990),
                                      linea(502, "Ensalada chilena", 1, false, 2, 4000),
                                      linea(503, "Pisco sour", 2, false, 1, 2565)})}};
}

// Takes the checkout tests' catalogue and lays the kitchen settings and two more dishes over it.
// Product 4 has an option with its own price, and product 5 is written in capitals with an accent,
// for the search without case or accent.
Json catalogoSalon(const Json& impresoras, bool kdsHabilitado, const char* kdsModo) {
    CheckoutModulos m;
    m.impresoras = impresoras;
    Json c = checkoutCatalogo(m);
    c["Configuraciones"][0]["kds_habilitado"] = kdsHabilitado;
    // A null mode leaves whatever the checkout catalogue holds, so tests that do not care about
    // the kitchen display need not name one.
    if (kdsModo)
        c["Configuraciones"][0]["kds_modo"] = kdsModo;
    c["categorias"][0]["productos"].push_back(
        {{"producto_id", 4},
         {"producto_nombre", "Café con leche"},
         {"producto_precio", 2000},
         {"adicionales", Json::array({{{"nombre", "Grande"}, {"valor", 2500}}})}});
    c["categorias"][0]["productos"].push_back(
        {{"producto_id", 5}, {"producto_nombre", "CAFÉ"}, {"producto_precio", 1500}});
    return c;
}

Json kitchenPrinter(qint64 cocina, quint16 port, const char* nombre) {
    return {{"id_cocina", cocina},
            {"direccion_ip", "127.0.0.1"},
            {"puerto", port},
            {"id_sucursal", 10},
            {"cocina", {{"nombre", nombre}, {"sucursal_id", 10}}}};
}

// The sheet answers the charge as it does, but the charge modal is confirmed with a card on the cloud
// terminal, which approves it (code B-2231, our trace TR-5150).
struct CloudCardApproves : CobroMesaView {
    CobroMesaView* sheet;
    // The old view is read in the initialiser, before setView() replaces it; otherwise this object
    // would forward to itself. It can only be built once the sheet, and with it the controller,
    // exists.
    explicit CloudCardApproves(CobroMesaController& cobro) : sheet(cobro.view()) { cobro.setView(this); }

    bool screenShown() const override { return sheet->screenShown(); }
    // Questions still reach the sheet, so a confirmation the charge asks for is shown on screen as
    // usual.
    QCoro::Task<bool> preguntar(QString titulo, QString texto, QString aceptar) override {
        return sheet->preguntar(std::move(titulo), std::move(texto), std::move(aceptar));
    }
    // Fills in the modal's state as a cashier would and confirms at once, without showing the
    // modal. The amounts are those the controller put in the state, so the charge keeps the tip it
    // proposes.
    QCoro::Task<std::optional<cobro_mesa::Confirmacion>> abrirModal(CobroMesaModalState* s) override {
        s->elegirMedio(MedioPago::Tarjeta, QStringLiteral("transbank_c2c"));
        co_return s->confirmar();
    }
    // Approves without any polling or waiting. The trace id matters beyond this point: the tests
    // register the cancel route under TR-5150, so a cancel is counted only if the controller
    // carried this id through to it.
    QCoro::Task<std::optional<PaymentStatusResult>> abrirTerminal(TerminalRequest) override {
        PaymentStatusResult r;
        r.success = r.isApproved = true;
        r.codigoAutorizacion = QStringLiteral("B-2231");
        r.cobroTraceId = QStringLiteral("TR-5150");
        co_return r;
    }
};

// A terminal with one order sheet open on it. The constructor lays down the catalogue and the
// plan, the test may then alter salon, and openSheet() starts the terminal and loads both; changes
// that the first view should show have to be made between the two.
struct SheetFixture : CheckoutFixture {
    // Built after the base class, whose office it registers its handlers on, and destroyed before
    // it.
    Salon salon{office};
    // A QPointer, because the sheet may be closed and deleted while a test waits. Tests that
    // expect it to close accept either a null pointer or a sheet that reports isDone().
    QPointer<ComandaMesaSheet> sheet;
    // Counts the sheet's requests to reload the plan behind it. Tests ask for at least one, not
    // for an exact number, since an operation may ask more than once.
    int refreshes = 0;

    explicit SheetFixture(const Json& impresoras = Json::array(), bool kds = false,
                          const char* modo = nullptr) {
        // The kitchen settings travel in the catalogue, so they are fixed for the life of the
        // fixture; a test that needs other printers or another mode passes them to the
        // constructor.
        office.onJson("POST", QStringLiteral("/api/refreshProductosPorSucursal"),
                      catalogoSalon(impresoras, kds, modo));
        // The order of the tables matters: tests reach the order of Mesa 4 as salon.mesas[1], and
        // the split dialog lists the remaining tables as Mesa 1 and then Terraza 6.
        salon.mesas =
            Json::array({mesa(1, "Mesa 1", "disponible"), mesa(4, "Mesa 4", "ocupada", comandaTipica()),
                         mesa(6, "Terraza 6", "disponible")});
    }
    // Closes the dialogs while this object is still whole: the refresh connection made in
    // openSheet() writes to refreshes, and the handlers use salon, so neither may be reached once
    // the members are gone.
    ~SheetFixture() {
        if (modals())
            modals()->closeAll();
        // closeAll() may leave widgets waiting for a deferred delete. Running those deletes here
        // destroys them before the members and the base class go.
        flushDeletes();
    }

    MesasViewModel& mesas() { return shell().mesasViewModel(); }
    // Returns a copy of the table as the view model holds it, so the plan has to be loaded first.
    // An id that is not in it ends the test program, because no useful sheet could be opened.
    MesaModel mesaModel(qint64 id) {
        for (const MesaModel& m : mesas().allMesas())
            if (m.id == id)
                return m;
        qFatal("no table");
    }

    // Starts the terminal, loads the plan, opens the sheet of the table and waits up to five
    // seconds for it to show. Call it inside QVERIFY: on false the sheet pointer may be null, and
    // the helpers below use it without a check.
    bool openSheet(qint64 mesaId = 4, QSize size = {1366, 768}) {
        if (!open(size))
            return false;
        // Waits for the plan to arrive before mesaModel() searches it; without the wait the table
        // would not be there yet.
        orvia::test::waitFor(mesas().loadMapa(10));
        sheet = ComandaMesaSheet::open(shell(), mesaModel(mesaId));
        QObject::connect(sheet.data(), &ComandaMesaSheet::refreshRequested, sheet.data(),
                         [this] { ++refreshes; });
        // The sheet is checked for null on each round, since it could be closed again while the
        // events are processed.
        return QTest::qWaitFor([this] { return sheet && sheet->isVisible(); }, 5000);
    }
    // Valid only while the sheet is alive; tests that close the sheet keep a QPointer to what they
    // still want to watch.
    ComandaSheetController& ctl() { return sheet->controller(); }
    // Looks for a widget of the sheet by object name and type. Null means that none has that name
    // or that it is of another class, so a button asked for as the wrong type looks as if it were
    // missing.
    template <typename T = QWidget> T* child(const QString& name) const { return sheet->findChild<T*>(name); }
    // A line's button may sit below the list's visible part: scroll to it first, as the cashier would.
    void tapLine(const QString& name) {
        // Pending layout requests are handled first, so that the button has its final place when
        // the scroll position is worked out from it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (auto* b = child<QToolButton>(name))
            scrollIntoView(b);
        // The button is looked up again instead of reusing the pointer from before the scrolling,
        // in case the list was rebuilt meanwhile. If it is gone nothing is tapped, and the check
        // after the call fails.
        if (auto* b = child<QToolButton>(name))
            tapOn(nav(), b);
    }
    // Searches the top dialog only. The sheet is itself a dialog, so before another one opens the
    // search runs in the sheet and finds nothing by the new dialog's names: that is why tests wait
    // with QTRY_VERIFY for a widget and not just for a dialog.
    template <typename T = QWidget> T* inDialog(const QString& name) const {
        ModalDialog* top = modals()->topDialog();
        return top ? top->findChild<T*>(name) : nullptr;
    }
    // Gives an empty string for a missing label, so comparing with an empty text would not tell a
    // missing label from an empty one; the tests compare with full texts.
    QString text(const QString& name) const {
        auto* l = child<QLabel>(name);
        return l ? l->text() : QString();
    }
    // The body of the newest request to a path, or a null Json when none came, which then fails
    // the comparison instead of reading past an empty list.
    Json lastBody(const QString& path) const {
        const auto r = office.requestsTo(path);
        return r.isEmpty() ? Json() : r.last().json();
    }
};

} // namespace

// Needed for the Json columns of the data-driven tests, as QTest keeps its values in QVariants. It
// has to stand at global scope and before the first addColumn<Json>().
Q_DECLARE_METATYPE(orvia::Json)

class ComandaSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots, so that colours and sizes in the tests and in the
    // screenshots come from the application's theme.
    void initTestCase() { Theme::apply(*qApp); }

    // --- Amounts and texts, without widgets ---------------------------------------------------

    void totals_data() {
        // Prices include the 19% tax. The net is the subtotal divided by 1.19, the tax is what
        // remains, and the tip is 10% of the subtotal, each in whole pesos.
        QTest::addColumn<double>("subtotal");
        QTest::addColumn<double>("neto");
        QTest::addColumn<double>("iva");
        QTest::addColumn<double>("propina");
        QTest::addColumn<double>("conPropina");
        // 15555 / 1.19 = 13071.43, so the net is 13071 and the tax 15555 - 13071 = 2484. Taking
        // 19% of the rounded net would give 2483.49 and miss by one peso. The tip of 1555.5 goes
        // up to 1556, and 15555 + 1556 = 17111.
        QTest::newRow("halves go up") << 15555.0 << 13071.0 << 2484.0 << 1556.0 << 17111.0;
        // With nothing ordered the amounts are plain zeros, as the sheet of a table without an
        // order needs them.
        QTest::newRow("no order") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        // 1190 / 1.19 = 1000 and the tax is 190, so net and tax add up to the subtotal again; the
        // tip of 119 gives 1309.
        QTest::newRow("net rounds down") << 1190.0 << 1000.0 << 190.0 << 119.0 << 1309.0;
    }
    void totals() {
        QFETCH(double, subtotal);
        QFETCH(double, neto);
        QFETCH(double, iva);
        QFETCH(double, propina);
        QFETCH(double, conPropina);
        const auto t = ComandaSheetController::totales(subtotal);
        QCOMPARE(t.neto, neto);
        QCOMPARE(t.iva, iva);
        QCOMPARE(t.propina, propina);
        QCOMPARE(t.totalConPropina, conPropina);
    }

    // The hour part appears from 60 minutes on, and the minutes stay even when they are zero: 125
    // gives "2h 5 min", 60 gives "1h 0 min" and 45 gives "45 min".
    void elapsed_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("two hours five") << 125 << "2h 5 min";
        QTest::newRow("under an hour") << 45 << "45 min";
        QTest::newRow("exactly one hour") << 60 << "1h 0 min";
        QTest::newRow("just opened") << 0 << "0 min";
    }
    void elapsed() {
        QFETCH(int, minutes);
        QFETCH(QString, text);
        // A fixed moment is passed in as the present, so the result does not depend on when the
        // test runs.
        const QDateTime now(QDate(2026, 3, 2), QTime(14, 30, 20));
        // Ten seconds are added to the age to show that started minutes do not count: the row with
        // 125 minutes is really 7510 seconds old and still reads "2h 5 min", and the row with 0
        // reads "0 min".
        QCOMPARE(ComandaSheetController::elapsedText(now.addSecs(-60 * minutes - 10), now), text);
        // An order without an opening time gives an empty text and not "0 min".
        QCOMPARE(ComandaSheetController::elapsedText(std::nullopt, now), QString());
    }

    // Changes to a dish come in several shapes. Each row pairs the text made from one shape with
    // whether the sheet shows a line for it at all.
    void modifiers_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("cambios");
        QTest::addColumn<bool>("shown");
        // An entry with nombre and cambio reads as a pair and its price is left out; an entry
        // without them falls back to key and value; a bare string stays as it is. The parts are
        // joined with a bullet.
        QTest::newRow("option list") << Json::array(
                                            {{{"nombre", "Punto"}, {"cambio", "Jugoso"}, {"precio", 0}},
                                             {{"sin", "cebolla"}},
                                             "extra"})
                                     << "Punto: Jugoso • sin: cebolla • extra" << true;
        QTest::newRow("map") << Json{{"Salsa", "pebre"}} << "Salsa: pebre" << true;
        QTest::newRow("empty list") << Json::array() << "" << false;
        // The string "{}" is text, not an empty map, so it is formatted unchanged; hiding it is
        // left to showsModifier().
        QTest::newRow("empty map text") << Json("{}") << "{}" << false;
        QTest::newRow("plain text") << Json("sin sal") << "sin sal" << true;
        QTest::newRow("null") << Json(nullptr) << "" << false;
    }
    void modifiers() {
        QFETCH(Json, value);
        QFETCH(QString, cambios);
        QFETCH(bool, shown);
        // The optional holds a value even in the null row: that row covers a field that is present
        // and null, which is not the same as an empty optional.
        const std::optional<Json> v = value;
        QCOMPARE(ComandaSheetController::formatCambios(v), cambios);
        // showsModifier() gets the raw value and the formatted text, because the text alone does
        // not tell whether there is something to show: "{}" is not empty and is still hidden.
        QCOMPARE(ComandaSheetController::showsModifier(v, ComandaSheetController::formatCambios(v)), shown);
    }

    // Extras are named by nombre, then by titulo, and an object with neither is written as its
    // values with blanks between them, so {"a": "x", "b": 2} gives "x 2".
    void additions_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("names, titles and values")
            << Json::array({{{"nombre", "Grande"}}, {{"titulo", "Doble"}}, {{"a", "x"}, {"b", 2}}, "Palta"})
            << "Grande, Doble, x 2, Palta";
        // For a map the keys are the names and the values are ignored. They keep the order they
        // were written in: sorted keys would put Palta first.
        QTest::newRow("map keys") << Json{{"Queso", true}, {"Palta", 1}} << "Queso, Palta";
        QTest::newRow("number") << Json(3) << "3";
    }
    void additions() {
        QFETCH(Json, value);
        QFETCH(QString, text);
        QCOMPARE(ComandaSheetController::formatAdicionales(value), text);
    }

    // The display takes over in two cases: the mode says display only, or the display is on and no
    // printer is known. In the other rows the order goes the printers' way, even where there is no
    // printer to take it.
    void kitchenRoute_data() {
        QTest::addColumn<bool>("withConfig");
        QTest::addColumn<bool>("kds");
        QTest::addColumn<QString>("modo");
        QTest::addColumn<bool>("sinImpresoras");
        QTest::addColumn<bool>("toDisplay");
        // The mode decides alone here: the display's own switch is off and printers are known, and
        // the order still goes to the display.
        QTest::newRow("display only, printers known") << true << false << "solo_kds" << false << true;
        QTest::newRow("display on, no printer") << true << true << "solo_impresora" << true << true;
        QTest::newRow("display on, printers") << true << true << "solo_impresora" << false << false;
        QTest::newRow("display off, no printer") << true << false << "solo_impresora" << true << false;
        // Without a configuration the order is not sent to the display, though no printer is known
        // either; the missing pointer must be handled before any field is read.
        QTest::newRow("no configuration") << false << false << "" << true << false;
    }
    void kitchenRoute() {
        QFETCH(bool, withConfig);
        QFETCH(bool, kds);
        QFETCH(QString, modo);
        QFETCH(bool, sinImpresoras);
        QFETCH(bool, toDisplay);
        ConfigModel c;
        c.kdsHabilitado = kds;
        c.kdsModo = modo;
        // Only "display or not" is compared, which keeps the data free of the controller's enum; a
        // false row accepts any route other than Kds.
        QCOMPARE(ComandaSheetController::kitchenRoute(withConfig ? &c : nullptr, sinImpresoras) ==
                     ComandaSheetController::KitchenRoute::Kds,
                 toDisplay);
    }

    // The notice depends on four things: which stations printed, which failed, which of the failed
    // have no address, and whether the server took the marking. A station without an address can
    // never print, so its dishes count as sent; one that did not answer can be tried again, so its
    // dishes stay pending.
    void kitchenNotices_data() {
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QStringList>("sinDireccion"); // of the failed ones
        QTest::addColumn<bool>("kds");
        QTest::addColumn<bool>("marcado");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        const QStringList none;
        // The station without an address goes into both lists, failed and sinDireccion: the second
        // is a part of the first, and the rows have to keep it so.
        const QStringList sinIp{"Cocina 1 (Sin IP configurada)"};
        QTest::newRow("all printed") << QStringList{"Parrilla (127.0.0.1)", "Barra (127.0.0.1)"} << none
                                     << none << false << true
                                     << "✅ Comanda impresa en: Parrilla (127.0.0.1), Barra (127.0.0.1)"
                                     << Theme::Green;
        // With the display on, the success text only gains its last words; colour and station list
        // stay as in the row before.
        QTest::newRow("all printed, display on")
            << QStringList{"Parrilla (127.0.0.1)"} << none << none << true << true
            << "✅ Comanda impresa en: Parrilla (127.0.0.1) y enviada a KDS" << Theme::Green;
        // A real failure beside a printed station: the text must tell the cashier that only the
        // failed station's dishes wait for another try.
        QTest::newRow("one station failed")
            << QStringList{"Parrilla (127.0.0.1)"} << QStringList{"Barra (127.0.0.1)"} << none << false
            << true
            << "⚠️ Impreso en Parrilla (127.0.0.1), pero falló en: Barra (127.0.0.1). Los platos de esa "
               "cocina "
               "quedan pendientes para reenviar."
            << Theme::Orange;
        // Both lists are empty when no station had to print, and this is a success: the lines are
        // still recorded as sent.
        QTest::newRow("nothing to print") << none << none << none << false << true
                                          << "✅ Pedido registrado como enviado a cocina." << Theme::Green;
        // The display makes up for the missing printer, so this is information in dark blue and
        // not a warning.
        QTest::newRow("no printer address, display on")
            << none << sinIp << sinIp << true << true
            << "📺 Enviado a Pantalla KDS (Impresora física no disponible: Cocina 1 (Sin IP configurada)). "
               "Pedido registrado."
            << ComandaSheetController::kDarkBlue;
        QTest::newRow("no printer address") << none << sinIp << sinIp << false << true
                                            << "⚠️ Impresora no disponible (Cocina 1 (Sin IP "
                                               "configurada)). Pedido registrado como enviado a "
                                               "cocina."
                                            << Theme::DeepOrange;
        // Same colour as a failed station, but a different ending: nothing is left to send again,
        // because the station without an address is recorded as sent.
        QTest::newRow("printed, one station without address")
            << QStringList{"Parrilla (127.0.0.1)"} << sinIp << sinIp << false << true
            << "⚠️ Impreso en Parrilla (127.0.0.1), pero falló en: Cocina 1 (Sin IP configurada). "
               "Pedido "
               "registrado como enviado a cocina."
            << Theme::Orange;
        // The display does not help here: dishes of a printer that did not answer stay pending,
        // and the text must not claim that the kitchen can see them.
        QTest::newRow("printer unreachable, display on")
            << none << QStringList{"Barra (127.0.0.1)"} << none << true << true
            << "📺 Impresora física no disponible (Barra (127.0.0.1)). Los platos quedan pendientes y no "
               "llegan a la Pantalla KDS."
            << ComandaSheetController::kDarkBlue;
        // Both kinds of failure at once. The text has to keep them apart: Barra's dishes wait for
        // another try, while those of Cocina 1 are already recorded.
        QTest::newRow("unreachable beside one without address")
            << none << QStringList{"Barra (127.0.0.1)", "Cocina 1 (Sin IP configurada)"} << sinIp << false
            << true
            << "⚠️ Impresora no disponible (Barra (127.0.0.1)). Los platos quedan pendientes para "
               "reenviar. "
               "Cocina 1 (Sin IP configurada): registrado como enviado a cocina."
            << Theme::DeepOrange;
        // The refused marking outranks the print result, since the lines are still pending on the
        // server. The printed stations are named all the same, so that a second dispatch is not a
        // surprise to the kitchen.
        QTest::newRow("marking refused after printing")
            << QStringList{"Parrilla (127.0.0.1)"} << none << none << false << false
            << "Error al registrar el envío a cocina en el servidor: los platos siguen pendientes. Impreso "
               "en: "
               "Parrilla (127.0.0.1)."
            << Theme::Red;
        // No paper came out, so the sentence about printed stations is left out altogether.
        QTest::newRow("marking refused, no printer address")
            << none << sinIp << sinIp << false << false
            << "Error al registrar el envío a cocina en el servidor: los platos siguen pendientes."
            << Theme::Red;
    }
    void kitchenNotices() {
        QFETCH(QStringList, printed);
        QFETCH(QStringList, failed);
        QFETCH(QStringList, sinDireccion);
        QFETCH(bool, kds);
        QFETCH(bool, marcado);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        // The line ids stay empty because the notice is built from station names and flags; which
        // lines to mark is covered by the dispatch test further down.
        KitchenDispatchResult r{.printed = printed,
                                .failed = failed,
                                .printedLineIds = {},
                                .unaddressed = sinDireccion,
                                .unaddressedLineIds = {}};
        // Something is marked when a station printed, one had no printer address or nothing had to print.
        const bool huboQueMarcar = !printed.isEmpty() || !sinDireccion.isEmpty() || failed.isEmpty();
        // huboQueMarcar is false only when stations failed, none printed and none lacked an
        // address, as in "printer unreachable, display on". No marking request is made then, so
        // the marcado flag of that row says nothing about a refusal.
        const SheetNotice n = ComandaSheetController::kitchenNotice(r, kds, huboQueMarcar, marcado);
        QCOMPARE(n.text, text);
        QCOMPARE(n.color, color);
        // Each notice stays for the same four seconds, errors included.
        QCOMPARE(n.durationMs, 4000);
    }

    // A table waiting for its bill is not free; split and merge say so, the move leaves it out.
    void moveLabels() {
        // libre gets no state, which shows that a table's default counts as free. Only libre gets
        // a name, so the label of another table falls back to "Mesa".
        MesaModel libre, ocupada, precuenta, reservada;
        libre.numero = QStringLiteral("Mesa 1");
        ocupada.estado = QStringLiteral("ocupada");
        precuenta.estado = QStringLiteral("precuenta");
        reservada.estado = QStringLiteral("reservada");
        QCOMPARE(ComandaSheetController::mergeStateLabel(libre), QStringLiteral("Disponible"));
        QCOMPARE(ComandaSheetController::mergeStateLabel(ocupada),
                 QStringLiteral("Ocupada (se fusionarán consumos)"));
        QCOMPARE(ComandaSheetController::mergeStateLabel(precuenta),
                 QStringLiteral("En pre-cuenta (se fusionarán consumos)"));
        QCOMPARE(ComandaSheetController::mergeStateLabel(reservada), QStringLiteral("Reservada"));
        QCOMPARE(ComandaSheetController::splitTargetLabel(libre), QStringLiteral("Mesa 1 (Disponible)"));
        // The split list knows only free and occupied, so a table waiting for its bill reads
        // "Ocupada" here, while the merge list above names the pre-bill.
        QCOMPARE(ComandaSheetController::splitTargetLabel(precuenta), QStringLiteral("Mesa (Ocupada)"));
        // The proposed target is the position of the first free table, here 2. With no free table
        // it is the first one, 0, and with an empty list it is -1, which a combo box takes as no
        // choice.
        QCOMPARE(ComandaSheetController::defaultSplitTarget({ocupada, precuenta, libre}), 2);
        QCOMPARE(ComandaSheetController::defaultSplitTarget({ocupada, precuenta}), 0);
        QCOMPARE(ComandaSheetController::defaultSplitTarget({}), -1);
        DetalleComandaModel d;
        // Quantity 2 with 15000 gives "2x  •  $15000 CLP": monto is the line's total, is not
        // multiplied again, and is written without a thousands separator.
        d.cantidad = 2;
        d.monto = 15000;
        QCOMPARE(ComandaSheetController::splitSubtitle(d), QStringLiteral("2x  •  $15000 CLP"));
    }

    // The item posted for a dish carries the total for the quantity: 3 at 2500 make 7500. Options
    // that were not given are sent as explicit nulls, so the body has the same six keys in each
    // case.
    void dishItem() {
        ProductoModel p(8, QStringLiteral("Empanada"), 2500);
        COMPARE_JSON(
            ComandaSheetController::dishItem(p, 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
            (Json{{"idProducto", 8},
                  {"cantidad", 3},
                  {"monto", 7500.0},
                  {"indicaciones", nullptr},
                  {"cambios", nullptr},
                  {"adicionales", nullptr}}));
        // The last argument replaces the product's own price: 2 at 3000 make 6000, where the price
        // of 2500 would have given 5000.
        const Json withOptions = ComandaSheetController::dishItem(p, 2, QStringLiteral("sin pino"),
                                                                  Json::array({{{"nombre", "Masa"}}}),
                                                                  Json::array({"Queso"}), 3000.0);
        COMPARE_JSON(withOptions["monto"], 6000.0);
        COMPARE_JSON(withOptions["indicaciones"], "sin pino");
    }

    // --- The sheet on screen ---------------------------------------------------------------

    void sheetShowsTheOrder() {
        SheetFixture f;
        QVERIFY(f.openSheet());
        // The name comes from the plan as "Mesa 4" and is put in capitals only for the title; the
        // printed pre-bill keeps it as it was.
        QCOMPARE(f.text("sheetTitle"), QStringLiteral("MESA 4"));
        // Start and waiter are checked apart, so that the test does not fix what may stand between
        // them.
        QVERIFY(f.text("sheetInfo").startsWith(QStringLiteral("Familia Soto • 👥 3 personas • ")));
        QVERIFY(f.text("sheetInfo").contains(QStringLiteral("Luis")));
        QCOMPARE(f.text("lineName503"), QStringLiteral("Pisco sour"));
        QCOMPARE(f.text("lineBadge501"), QStringLiteral("👨🍳 En Cocina"));
        QCOMPARE(f.text("lineBadge502"), QStringLiteral("⏳ Pendiente Envío"));
        QCOMPARE(f.text("lineQty502"), QStringLiteral("2"));
        QCOMPARE(f.text("totalConsumo"), AppFormatters::formatCurrency(15555));
        QCOMPARE(f.text("totalNetoIva"), QStringLiteral("  (Neto: ") + AppFormatters::formatCurrency(13071) +
                                             QStringLiteral("  •  IVA 19%: ") +
                                             AppFormatters::formatCurrency(2484) + QStringLiteral(")"));
        QCOMPARE(f.text("propinaSugerida"), AppFormatters::formatCurrency(1556));
        QCOMPARE(f.text("totalConPropina"), AppFormatters::formatCurrency(17111));
        // The number counts lines, not dishes: 502 asks for two salads and 503 for one drink,
        // three dishes in all, and the text says 2.
        QCOMPARE(
            f.text("pendingWarning"),
            QStringLiteral("Hay 2 plato(s) sin enviar a la cocina. Debe presionar \"Cocina (2)\" antes de "
                           "pedir la pre-cuenta o cobrar."));
        QVERIFY(f.child<QLabel>("pendingWarning")->isVisible());
        QCOMPARE(f.child<QPushButton>("cocinaButton")->text(), QStringLiteral("Cocina (2)"));
        // Pending lines block both ways to the bill, so no guest pays for a dish the kitchen never
        // heard of. Tests of the pre-bill and the charge therefore mark the lines as printed
        // first.
        QVERIFY(!f.child<QPushButton>("precuentaButton")->isEnabled());
        QVERIFY(!f.child<QPushButton>("cobrarButton")->isEnabled());
        QVERIFY(f.child<QToolButton>("trasladarButton")->isVisible());
        saveScreenshot(f.nav(), QStringLiteral("comanda_mesa_sheet_1366x768"));
        // The second size is only for the picture; the short wait lets the layout follow the new
        // size before it is taken.
        f.nav()->resize(1024, 768);
        QTest::qWait(50);
        saveScreenshot(f.nav(), QStringLiteral("comanda_mesa_sheet_1024x768"));
    }

    void tableWithoutOrder() {
        SheetFixture f;
        // Added before openSheet(), because the sheet is built from the plan loaded there.
        f.salon.mesas.push_back(mesa(8, "Reservada 8", "reservada"));
        QVERIFY(f.openSheet(8));
        QCOMPARE(f.text("sheetEmptyTitle"), QStringLiteral("No hay platos agregados a la comanda"));
        QCOMPARE(f.text("sheetEmptyHint"),
                 QStringLiteral("Presione \"+ Agregar Platos\" para ingresar pedidos."));
        QVERIFY(!f.child<QToolButton>("trasladarButton")->isVisible());
        QVERIFY(!f.child<QPushButton>("cocinaButton")->isVisible());
        QVERIFY(!f.child<QPushButton>("cobrarButton")->isEnabled());
        // With no order there is no number of guests, so the table's capacity of 4 is shown, and
        // neither customer nor waiter appears.
        QCOMPARE(f.text("sheetInfo"), QStringLiteral("👥 4 personas"));
        // There is no order a dish could be added to, so the tap must open nothing. The short wait
        // gives a wrongly opened picker the time to show up before the check.
        tapOn(f.nav(), f.child<QPushButton>("agregarPlatosButton"));
        QTest::qWait(50);
        QVERIFY(!f.modals()->findDialog(QStringLiteral("catalogoPickerModal")));

        // Freeing asks first and then closes the sheet.
        tapOn(f.nav(), f.child<QPushButton>("liberarButton"));
        QTRY_VERIFY(f.inDialog<QPushButton>("liberarConfirmar"));
        tapOn(f.nav(), f.inDialog<QPushButton>("liberarConfirmar"));
        // A finished sheet may or may not be deleted already, so both outcomes count as closed.
        QTRY_VERIFY(!f.sheet || f.sheet->isDone());
        // The request names the table and not an order, since there is none.
        COMPARE_JSON(f.lastBody(kLiberar), (Json{{"mesa_id", 8}}));
        QVERIFY(f.refreshes >= 1);
    }

    // Minus on a single dish asks to delete it; on more it takes one away.
    void quantitySteppers() {
        SheetFixture f;
        QVERIFY(f.openSheet());
        f.tapLine(QStringLiteral("lineMinus502"));
        QTRY_COMPARE(f.office.countTo(kModificar), 1);
        COMPARE_JSON(f.lastBody(kModificar), (Json{{"comanda_id", 77}, {"detalle_id", 502}, {"delta", -1}}));
        // The sheet is disabled while the request and the reload run. Tapping sooner would do
        // nothing, so the test waits until the next button exists and can be pressed.
        QTRY_VERIFY(f.child<QToolButton>("lineMinus503") &&
                    f.child<QToolButton>("lineMinus503")->isEnabled());
        f.tapLine(QStringLiteral("lineMinus503"));
        QTRY_VERIFY(f.inDialog<QPushButton>("eliminarCancelar"));
        // The sentence is searched among all labels of the dialog, so the test depends on the
        // wording the cashier reads and not on the name of a label.
        bool asked = false;
        for (QLabel* l : f.modals()->topDialog()->findChildren<QLabel*>())
            asked = asked || l->text() == QStringLiteral("Se removerá \"Pisco sour\" de la comanda.");
        QVERIFY(asked);
        tapOn(f.nav(), f.inDialog<QPushButton>("eliminarCancelar"));
        // Gives a request that should not be there the time to arrive before it is counted.
        QTest::qWait(50);
        QCOMPARE(f.office.countTo(kEliminar), 0);
        // The delete button asks as well, whatever the quantity. The drink is still listed because
        // the cancelled question changed nothing.
        f.tapLine(QStringLiteral("lineDelete503"));
        QTRY_VERIFY(f.inDialog<QPushButton>("eliminarConfirmar"));
        tapOn(f.nav(), f.inDialog<QPushButton>("eliminarConfirmar"));
        QTRY_COMPARE(f.office.countTo(kEliminar), 1);
        COMPARE_JSON(f.lastBody(kEliminar), (Json{{"comanda_id", 77}, {"detalle_id", 503}}));
    }

    // --- Kitchen dispatch ------------------------------------------------------------------

    void kitchenDispatch_data() {
        // The grill printer works wherever printers with an address are set up, so the bar printer
        // is the one that varies.
        QTest::addColumn<int>("barMode"); // the bar printer; -1: no printers at all, -2: none with an address
        QTest::addColumn<bool>("kds");
        QTest::addColumn<QString>("modo");
        QTest::addColumn<bool>("refuseMarcar");
        QTest::addColumn<Json>("marked"); // detalle_ids sent, null: no marking request
        QTest::addColumn<int>("tickets");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        // The column is an int, because the two negative cases have no value in the fake's enum.
        const int accept = int(TcpPrinterFake::Mode::Accept), refuse = int(TcpPrinterFake::Mode::Refuse);
        QTest::newRow("every station printed")
            << accept << false << "solo_impresora" << false << Json::array({502, 503}) << 2
            << "✅ Comanda impresa en: Parrilla (127.0.0.1), Barra (127.0.0.1)" << Theme::Green;
        // The dispatch is not all or nothing: 502 went out on the grill printer and is marked,
        // while 503 must not be, or the bar would never get the drink.
        QTest::newRow("bar refuses: its drink stays pending")
            << refuse << false << "solo_impresora" << false << Json::array({502}) << 1
            << "⚠️ Impreso en Parrilla (127.0.0.1), pero falló en: Barra (127.0.0.1). Los platos de esa "
               "cocina "
               "quedan pendientes para reenviar."
            << Theme::Orange;
        // Both lines are marked and no ticket is printed although both printers would accept one.
        // The display's own switch is off here, so the mode alone decides.
        QTest::newRow("display only prints nothing")
            << accept << false << "solo_kds" << false << Json::array({502, 503}) << 0
            << ComandaSheetController::kKdsOk << Theme::Green;
        QTest::newRow("display only, marking refused")
            << accept << true << "solo_kds" << true << Json::array({502, 503}) << 0
            << ComandaSheetController::kKdsError << Theme::Red;
        // Two tickets are on paper and the server still has the lines as pending. The notice must
        // be the error, and it names the stations that already printed.
        QTest::newRow("printed but marking refused")
            << accept << false << "solo_impresora" << true << Json::array({502, 503}) << 2
            << "Error al registrar el envío a cocina en el servidor: los platos siguen pendientes. Impreso "
               "en: "
               "Parrilla (127.0.0.1), Barra (127.0.0.1)."
            << Theme::Red;
        // Nothing could ever print those stations: the order goes on, recorded as sent.
        QTest::newRow("no printer known, display off")
            << -1 << false << "solo_impresora" << false << Json::array({502, 503}) << 0
            << "⚠️ Impresora no disponible (Cocina 1 (Sin IP configurada), Cocina 2 (Sin IP "
               "configurada)). Pedido registrado como enviado a cocina."
            << Theme::DeepOrange;
        // The printers are known but have no address, so the dispatch still takes the printers'
        // way and not the display-only one; the notice shows it by naming both stations.
        QTest::newRow("printers without address, display on")
            << -2 << true << "solo_impresora" << false << Json::array({502, 503}) << 0
            << "📺 Enviado a Pantalla KDS (Impresora física no disponible: Cocina 1 (Sin IP configurada), "
               "Cocina 2 (Sin IP configurada)). Pedido registrado."
            << ComandaSheetController::kDarkBlue;
    }
    void kitchenDispatch() {
        QFETCH(int, barMode);
        QFETCH(bool, kds);
        QFETCH(QString, modo);
        QFETCH(bool, refuseMarcar);
        QFETCH(Json, marked);
        QFETCH(int, tickets);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        // In the negative cases both fakes would accept a job, so the expected zero tickets means
        // that nothing was sent and not that a connection failed.
        TcpPrinterFake parrilla,
            barra(barMode < 0 ? TcpPrinterFake::Mode::Accept : static_cast<TcpPrinterFake::Mode>(barMode));
        QVERIFY(parrilla.start());
        QVERIFY(barra.start());
        // With -1 the catalogue lists no printers at all, and the notice has to make up the names
        // "Cocina 1" and "Cocina 2" from the stations of the lines.
        Json impresoras = barMode == -1 ? Json::array()
                                        : Json::array({kitchenPrinter(1, parrilla.port(), "Parrilla"),
                                                       kitchenPrinter(2, barra.port(), "Barra")});
        if (barMode == -2)
            for (Json& p : impresoras)
                p["direccion_ip"] = "";
        // The bytes need a name of their own: constData() points into them, and the fixture's
        // constructor reads them on the next line.
        const QByteArray modoUtf8 = modo.toUtf8();
        SheetFixture f(impresoras, kds, modoUtf8.constData());
        // Set before the dispatch and left on, so that a repeated marking would be refused too.
        f.salon.refuseMarcar = refuseMarcar;
        QVERIFY(f.openSheet());
        tapOn(f.nav(), f.child<QPushButton>("cocinaButton"));
        // Without any printer nothing waits, so the dispatch may already be over.
        if (barMode >= 0)
            QVERIFY(f.ctl().busy());
        // Either the dispatch is still running or its outcome is not on the sheet yet, so right
        // after the tap the pre-bill must not be within reach.
        QVERIFY(!f.child<QPushButton>("precuentaButton")->isEnabled());
        QTRY_VERIFY(f.snacks()->isShowing());
        QCOMPARE(f.snacks()->currentText(), text);
        QCOMPARE(f.snacks()->currentBackground(), color);
        // The notice comes at the end: once it can be read, the sheet can be used again.
        QVERIFY(!f.ctl().busy());
        if (marked.is_null()) {
            QCOMPARE(f.office.countTo(kMarcar), 0);
        } else {
            // The ids are compared in order, so they must follow the order of the lines: 502
            // before 503.
            COMPARE_JSON(f.lastBody(kMarcar), (Json{{"comanda_id", 77}, {"detalle_ids", marked}}));
        }
        // Counted over both printers. QTRY is needed because a fake may finish reading a job a
        // little after the notice appeared.
        QTRY_COMPARE(parrilla.jobs().size() + barra.jobs().size(), tickets);
        if (tickets > 0) {
            // The grill's ticket carries the pending salad with its quantity of 2 and not the
            // steak of the same station, which was printed before.
            const QStringList t = EscPosReader::read(parrilla.lastJob()).nonEmptyTexts();
            QVERIFY(t.contains(QStringLiteral("*** NUEVO PEDIDO / ADICIONAL ***")));
            QVERIFY(t.contains(QStringLiteral("[ 2 ] Ensalada chilena")));
            QVERIFY(!t.contains(QStringLiteral("[ 1 ] Lomo a lo pobre")));
        }
        // The reload shows what the server holds: only marked lines left the pending state.
        const QString badge503 = marked.is_array() && !refuseMarcar && marked.size() == 2
                                     ? QStringLiteral("👨🍳 En Cocina")
                                     : QStringLiteral("⏳ Pendiente Envío");
        QTRY_COMPARE(f.text("lineBadge503"), badge503);
        QVERIFY(f.refreshes >= 1);
    }

    // The terminal's one kitchen service prints the table's tickets: its clock is the one on them.
    void kitchenTicketsComeFromTheTerminalsKitchenService() {
        TcpPrinterFake parrilla;
        QVERIFY(parrilla.start());
        // Only the grill has a printer. The bar's drink has no address to go to, which does not
        // matter here, as the test reads the grill's ticket alone.
        SheetFixture f(Json::array({kitchenPrinter(1, parrilla.port(), "Parrilla")}));
        QVERIFY(f.openSheet());
        // The clock is replaced on the terminal's own service after the sheet is open. If the
        // sheet had a service of its own, the ticket would show the real time.
        f.shell().kitchen().now = [] { return QDateTime(QDate(2025, 3, 5), QTime(9, 41)); };
        tapOn(f.nav(), f.child<QPushButton>("cocinaButton"));
        QTRY_VERIFY(!parrilla.jobs().isEmpty());
        const QString ticket = EscPosReader::read(parrilla.lastJob()).nonEmptyTexts().join(u'\n');
        QVERIFY2(ticket.contains(QStringLiteral("HORA: 09:41")), qPrintable(ticket));
    }

    void everythingSentAlready() {
        SheetFixture f;
        // A reference into the plan: the change reaches the sheet because it is made before
        // openSheet() loads it.
        Json& detalles = f.salon.mesas[1]["comanda_activa"]["detalles"];
        for (Json& d : detalles)
            d["impreso_cocina"] = true;
        QVERIFY(f.openSheet());
        // With no pending line the button changes its text and stays usable, and the pre-bill and
        // the charge open up.
        QCOMPARE(f.child<QPushButton>("cocinaButton")->text(), QStringLiteral("Reimprimir Cocina"));
        QVERIFY(!f.child<QLabel>("pendingWarning")->isVisible());
        QVERIFY(f.child<QPushButton>("precuentaButton")->isEnabled());
        QVERIFY(f.child<QPushButton>("cobrarButton")->isEnabled());
        tapOn(f.nav(), f.child<QPushButton>("cocinaButton"));
        // The tap ends in a grey notice, and no marking is posted, since there is no id to send.
        QTRY_COMPARE(f.snacks()->currentText(), ComandaSheetController::kTodosEnviados);
        QCOMPARE(f.snacks()->currentBackground(), ComandaSheetController::kSlateGrey);
        QCOMPARE(f.office.countTo(kMarcar), 0);
    }

    // --- Pre-bill --------------------------------------------------------------------------

    void preBill_data() {
        // The pre-bill has two steps, the request and the print. The rows let both succeed, let
        // only the print fail, and stop at the request.
        QTest::addColumn<int>("printerMode"); // -1: the request is refused
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("printed") << int(TcpPrinterFake::Mode::Accept) << ComandaSheetController::kPrecuentaOk
                                 << Theme::Purple;
        QTest::newRow("printer unreachable")
            << int(TcpPrinterFake::Mode::Refuse) << ComandaSheetController::kPrecuentaSinImprimir
            << Theme::Orange;
        QTest::newRow("server refuses") << -1 << "La comanda ya está cerrada" << Theme::Red;
    }
    void preBill() {
        QFETCH(int, printerMode);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        // For the refused request the printer is a working one, so zero jobs at the end shows that
        // nothing was sent to it.
        TcpPrinterFake printer(printerMode < 0 ? TcpPrinterFake::Mode::Accept
                                               : static_cast<TcpPrinterFake::Mode>(printerMode));
        QVERIFY(printer.start());
        SheetFixture f;
        // The pre-bill button is disabled while a line is pending, so all lines are marked as sent
        // before the sheet opens.
        for (Json& d : f.salon.mesas[1]["comanda_activa"]["detalles"])
            d["impreso_cocina"] = true;
        // The queued answer goes out ahead of Salon's handler, which therefore does not change the
        // order. Its message must reach the cashier word for word.
        if (printerMode < 0)
            f.office.enqueue(
                "POST", kPrecuenta,
                Reply::json({{"success", false}, {"message", "La comanda ya está cerrada"}}, 409));
        QVERIFY(f.openSheet());
        // This is the terminal's own receipt printer, set to a network connection, and not one of
        // the kitchen printers of the catalogue. The save is waited for, so the tap finds the new
        // address.
        PrinterConfig config;
        config.connectionType = QStringLiteral("red");
        config.ip = TcpPrinterFake::host();
        config.port = printer.port();
        QVERIFY(orvia::test::waitFor(f.app->printer()->saveSettings(config)));
        tapOn(f.nav(), f.child<QPushButton>("precuentaButton"));
        QTRY_COMPARE(f.snacks()->currentText(), text);
        QCOMPARE(f.snacks()->currentBackground(), color);
        // The request goes out in all three rows, with the tip as a percentage and not as an
        // amount.
        COMPARE_JSON(f.lastBody(kPrecuenta), (Json{{"comanda_id", 77}, {"propina_porcentaje", 10.0}}));
        QTRY_VERIFY(f.child<QPushButton>("precuentaButton")->isEnabled());
        if (printerMode == int(TcpPrinterFake::Mode::Accept)) {
            QVERIFY(printer.waitForJobs(1));
            // 17111 is 15555 plus the tip of 1556. The answer said subtotal 1, so this amount can
            // only come from the order as it was before the request.
            const QStringList t = EscPosReader::read(printer.lastJob()).nonEmptyTexts();
            // The paper has the order as it was before the server repriced it.
            QVERIFY(t.join('\n').contains(QStringLiteral("MESA: Mesa 4")));
            QVERIFY(t.join('\n').contains(AppFormatters::formatCurrency(17111)));
        } else {
            // Neither a printer that refuses nor a refused request may leave a job behind.
            QCOMPARE(printer.jobs().size(), 0);
        }
    }

    // --- Dish picker -----------------------------------------------------------------------

    // The search field shows its search icon, clear of the text typed after it.
    void dishPickerSearchShowsItsIcon() {
        SheetFixture f;
        // The narrow size is used because the field has the least room there.
        QVERIFY(f.openSheet(4, {1024, 768}));
        tapOn(f.nav(), f.child<QPushButton>("agregarPlatosButton"));
        QTRY_VERIFY(f.inDialog<QLineEdit>("pickerSearch"));
        auto* field = f.inDialog<QLineEdit>("pickerSearch");
        auto* icon = f.inDialog<QLabel>("pickerSearchIcon");
        QVERIFY(icon);
        QTRY_VERIFY(icon->isVisible());
        QVERIFY(!icon->pixmap().isNull());
        // The icon's geometry is measured against the field's own rectangle, so the icon has to
        // lie inside the field and not merely beside it.
        QVERIFY(field->rect().contains(icon->geometry()));
        // The text has to start to the right of the icon's last column, or typed letters would run
        // over it.
        QVERIFY(field->textMargins().left() >= icon->geometry().right());
        // Drawn: the icon's square is not all one colour.
        const QImage drawn = icon->grab().toImage();
        // Compares each pixel with the top left one and stops at the first that differs. A picture
        // that loaded but was drawn blank would have one colour throughout and fail here, although
        // the pixmap is not null.
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y)
            for (int x = 0; x < drawn.width() && !inked; ++x)
                inked = drawn.pixel(x, y) != drawn.pixel(0, 0);
        QVERIFY(inked);
        saveScreenshot(f.nav(), QStringLiteral("dish_picker_search_1024x768"));
    }

    void dishPicker() {
        SheetFixture f;
        QVERIFY(f.openSheet());
        tapOn(f.nav(), f.child<QPushButton>("agregarPlatosButton"));
        QTRY_VERIFY(f.inDialog<QLineEdit>("pickerSearch"));
        auto* picker = qobject_cast<CatalogoPickerModal*>(f.modals()->topDialog());
        QVERIFY(picker);

        // A plain dish at 10 000 with the stepper at 3.
        for (int i = 0; i < 2; ++i)
            tapOn(f.nav(), f.inDialog<QPushButton>("pickerPlus2"));
        // The stepper starts at 1, so two taps on plus make 3, and the button repeats the quantity
        // it is going to add.
        QCOMPARE(f.inDialog<QPushButton>("pickerAgregar2")->text(), QStringLiteral("Agregar (3)"));
        // Measured in the window's coordinates before the banner is there, to be compared after it
        // has appeared.
        const QPoint listAt = f.inDialog<QWidget>("pickerList")->mapTo(f.nav(), QPoint());
        tapOn(f.nav(), f.inDialog<QPushButton>("pickerAgregar2"));
        // The stepper goes back to 1 with the tap, without waiting for the server, so the quantity
        // of 3 must have been taken over before that.
        QCOMPARE(f.inDialog<QLabel>("pickerQty2")->text(), QStringLiteral("1"));
        // Nothing is announced before the server answers.
        QVERIFY(!f.inDialog<QLabel>("pickerBanner")->isVisible());
        QTRY_VERIFY(f.inDialog<QLabel>("pickerBanner")->isVisible());
        // The announcement takes its own place: the next tap still lands on the dish the cashier sees.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(f.inDialog<QWidget>("pickerList")->mapTo(f.nav(), QPoint()), listAt);
        QCOMPARE(f.inDialog<QLabel>("pickerBanner")->text(),
                 QStringLiteral("¡Agregado exitosamente: Sándwich mechada (x3)!"));
        // 3 at 10000 are posted as one item with a monto of 30000; the server gets the line's
        // total and not the price of a dish.
        COMPARE_JSON(f.lastBody(kAgregar), (Json{{"comanda_id", 77},
                                                 {"items", Json::array({{{"idProducto", 2},
                                                                         {"cantidad", 3},
                                                                         {"monto", 30000.0},
                                                                         {"indicaciones", nullptr},
                                                                         {"cambios", nullptr},
                                                                         {"adicionales", nullptr}}})}}));

        // A refusal shows the server's text in red.
        tapOn(f.nav(), f.inDialog<QPushButton>("pickerAgregar3"));
        // Salon refuses product 3. The text joins the dish, its quantity and the server's own
        // reason, so the cashier knows which tap failed.
        QTRY_COMPARE(f.inDialog<QLabel>("pickerBanner")->text(),
                     QStringLiteral("No se pudo agregar Jugo natural (x1): Producto sin stock en cocina"));
        QCOMPARE(f.inDialog<QLabel>("pickerBanner")->property("ok").toBool(), false);

        // A dish with options goes with the options dialog's quantity and price, not the stepper's.
        tapOn(f.nav(), f.inDialog<QPushButton>("pickerPlus4"));
        tapOn(f.nav(), f.inDialog<QPushButton>("pickerAgregar4"));
        QTRY_VERIFY(f.inDialog<QPushButton>("customizationConfirm"));
        tapOn(f.nav(), f.inDialog<QPushButton>("variantChip_0"));
        // One tap on plus gives 2, so the dialog counts from 1. Had it started at the stepper's 2,
        // the posted quantity would be 3.
        tapOn(f.nav(), f.inDialog<QPushButton>("quantityPlus"));
        tapOn(f.nav(), f.inDialog<QPushButton>("customizationConfirm"));
        // The third request to add a dish, after the sandwich and the refused juice; waiting for
        // the count makes sure lastBody() reads the new one.
        QTRY_COMPARE(f.office.countTo(kAgregar), 3);
        const Json opciones = f.lastBody(kAgregar)["items"][0];
        COMPARE_JSON(opciones["cantidad"], 2);
        // The chosen option's price of 2500 replaces the dish's 2000: 2 at 2500 make 5000. Added
        // on top it would have been 9000.
        COMPARE_JSON(opciones["monto"], 5000.0);
        COMPARE_JSON(opciones["adicionales"], Json::array({"Grande"}));
        QTRY_COMPARE(f.inDialog<QLabel>("pickerBanner")->text(),
                     QStringLiteral("¡Agregado exitosamente: Café con leche (x2)!"));
        QCOMPARE(f.inDialog<QLabel>("pickerQty4")->text(), QStringLiteral("1"));

        // Three letters without accent or capitals have to find both "Café con leche" and "CAFÉ",
        // while the sandwich leaves the list.
        QTest::keyClicks(f.inDialog<QLineEdit>("pickerSearch"), QStringLiteral("caf"));
        QVERIFY(f.inDialog<QPushButton>("pickerAgregar4"));
        QVERIFY(f.inDialog<QPushButton>("pickerAgregar5"));
        QVERIFY(!f.inDialog<QPushButton>("pickerAgregar2"));
        QVERIFY(!f.inDialog<QLabel>("pickerVacio"));
        // Typed without its accent the word still finds both dishes.
        f.inDialog<QLineEdit>("pickerSearch")->setText(QStringLiteral("cafe"));
        QVERIFY(f.inDialog<QPushButton>("pickerAgregar4"));
        QVERIFY(f.inDialog<QPushButton>("pickerAgregar5"));
        // Nothing found says so instead of leaving the list blank.
        f.inDialog<QLineEdit>("pickerSearch")->setText(QStringLiteral("cafe helado"));
        // Both words have to be met, so the two coffees disappear and the text for an empty result
        // takes their place.
        QVERIFY(!f.inDialog<QPushButton>("pickerAgregar4"));
        QVERIFY(f.inDialog<QLabel>("pickerVacio"));
        QCOMPARE(f.inDialog<QLabel>("pickerVacio")->text(),
                 QStringLiteral("No se encontraron productos para esta búsqueda."));

        tapOn(f.nav(), f.inDialog<QPushButton>("pickerListo"));
        // From here the sheet is on top again. Its button goes from 2 to 4: the two pending lines
        // plus the sandwich and the coffee, one line each whatever their quantity; the refused
        // juice adds none.
        QTRY_VERIFY(!f.modals()->findDialog(QStringLiteral("catalogoPickerModal")));
        // The sheet shows the reloaded order with the new dish pending.
        QTRY_COMPARE(f.child<QPushButton>("cocinaButton")->text(), QStringLiteral("Cocina (4)"));
    }

    // --- Moves -----------------------------------------------------------------------------

    void mergeOffersTablesWithTheirState() {
        SheetFixture f;
        // A second order made from the first. Its id has to differ, because Salon finds an order
        // by id and would otherwise take the first table that matches.
        Json precuenta = comandaTipica();
        precuenta["id"] = 88;
        precuenta["estado"] = "precuenta";
        f.salon.mesas.push_back(mesa(9, "Mesa 9", "precuenta", precuenta));
        QVERIFY(f.openSheet());
        tapOn(f.nav(), f.child<QToolButton>("unirButton"));
        QTRY_VERIFY(f.inDialog<QPushButton>("unirMesa9"));
        QCOMPARE(f.inDialog<QLabel>("unirMesa9Estado")->text(),
                 QStringLiteral("En pre-cuenta (se fusionarán consumos)"));
        QCOMPARE(f.inDialog<QLabel>("unirMesa1Estado")->text(), QStringLiteral("Disponible"));
        // The table whose sheet is open is left out, as it cannot be merged with itself.
        QVERIFY(!f.inDialog<QPushButton>("unirMesa4"));
        tapOn(f.nav(), f.inDialog<QPushButton>("unirMesa9"));
        QTRY_COMPARE(f.office.countTo(kUnir), 1);
        // The open table is the one that stays, and the chosen table goes in as a list of one.
        COMPARE_JSON(f.lastBody(kUnir),
                     (Json{{"mesa_principal_id", 4}, {"mesas_a_unir_ids", Json::array({9})}}));
        QTRY_COMPARE(f.snacks()->currentText(), QStringLiteral("✅ Mesa 9 unida exitosamente a Mesa 4."));
        // The order is still at this table after a merge, so the sheet stays open, unlike after a
        // move.
        QVERIFY(f.sheet && !f.sheet->isDone());
    }

    void splitSendsTheChosenLines() {
        SheetFixture f;
        QVERIFY(f.openSheet());
        tapOn(f.nav(), f.child<QToolButton>("separarButton"));
        QTRY_VERIFY(f.inDialog<QPushButton>("splitTransferir"));
        auto* transferir = f.inDialog<QPushButton>("splitTransferir");
        // Nothing is chosen at first, and an empty transfer cannot be sent.
        QCOMPARE(transferir->text(), QStringLiteral("Transferir (0)"));
        QVERIFY(!transferir->isEnabled());
        // The first free table is proposed. Mesa 4 is not in the list, so Terraza 6 has position
        // 1, which is chosen further down.
        QCOMPARE(f.inDialog<QComboBox>("splitTarget")->currentText(), QStringLiteral("Mesa 1 (Disponible)"));
        // The lower line is ticked first on purpose: the posted ids are 503 and then 501, so they
        // follow the order of the ticks and not that of the list.
        f.inDialog<QCheckBox>("splitLine503")->setChecked(true);
        f.inDialog<QCheckBox>("splitLine501")->setChecked(true);
        QCOMPARE(transferir->text(), QStringLiteral("Transferir (2)"));
        f.inDialog<QComboBox>("splitTarget")->setCurrentIndex(1);
        tapOn(f.nav(), transferir);
        QTRY_COMPARE(f.office.countTo(kSeparar), 1);
        COMPARE_JSON(f.lastBody(kSeparar), (Json{{"comanda_origen_id", 77},
                                                 {"mesa_destino_id", 6},
                                                 {"detalle_ids", Json::array({503, 501})}}));
        QTRY_COMPARE(f.snacks()->currentText(),
                     QStringLiteral("✅ Ítems transferidos exitosamente a Terraza 6."));
    }

    // Names from the server with an "&" read as written on every button and check row of the sheet
    // and of the dialogs it opens, and bind no Alt shortcut.
    void namesWithAnAmpersandReadWhole_data() {
        // Qt reads an "&" in a button's text as the mark of an Alt shortcut and does not draw it,
        // and "&&" as one drawn "&". Names therefore have to be doubled before they go into a
        // button, and each row puts the sign in a place where a simple rule could slip.
        QTest::addColumn<QString>("name");
        QTest::newRow("inside a word") << QStringLiteral("Mayo&Ketchup");
        QTest::newRow("between blanks") << QStringLiteral("Salón & Bar");
        QTest::newRow("first") << QStringLiteral("&Co");
        QTest::newRow("last") << QStringLiteral("Pisco&");
        // A name that really has two signs must keep both on screen, so the doubling may not skip
        // text that looks doubled already.
        QTest::newRow("already doubled") << QStringLiteral("A&&B");
    }
    void namesWithAnAmpersandReadWhole() {
        QFETCH(QString, name);
        // Kept in a variable because the builders take a const char*; the pointer has to stay good
        // until the Json values are made.
        const std::string n = name.toStdString();
        SheetFixture f;
        Json c = comandaTipica();
        // The name is used for a dish and for table 1, so that it appears on the lines of the
        // sheet as well as in the lists of the dialogs.
        c["detalles"].push_back(linea(504, n.c_str(), 1, true));
        f.salon.mesas = Json::array({mesa(1, n.c_str(), "disponible"), mesa(4, "Mesa 4", "ocupada", c),
                                     mesa(6, "Terraza 6", "disponible")});
        QVERIFY(f.openSheet());
        QCOMPARE(loneAmpersands(f.sheet), QStringList());

        for (const char* opener : {"separarButton", "trasladarButton", "unirButton"}) {
            tapOn(f.nav(), f.child<QToolButton>(QString::fromLatin1(opener)));
            QTRY_VERIFY2(f.modals()->topDialog() != nullptr, opener);
            // A QPointer, since the events processed next could close the dialog; the check after
            // them then fails with the opener's name and does not touch a deleted object.
            QPointer<ModalDialog> dialog = f.modals()->topDialog();
            QCoreApplication::processEvents();
            QVERIFY2(dialog, opener);
            QCOMPARE(loneAmpersands(dialog), QStringList());
            // Only the split dialog has this row, so the others skip the check. The row's text has
            // further lines below the name, which is why only the first one is compared.
            if (auto* row = dialog->findChild<QCheckBox*>(QStringLiteral("splitLine504")))
                QCOMPARE(drawnButtonText(row->text()).section(u'\n', 0, 0), name);
            dialog->dismiss();
            // The next opener sits on the sheet, so this dialog has to be gone from the top before
            // the loop goes on.
            QTRY_VERIFY(!f.modals()->topDialog() || f.modals()->topDialog() != dialog);
        }
    }

    void moveClosesTheSheet() {
        SheetFixture f;
        QVERIFY(f.openSheet());
        tapOn(f.nav(), f.child<QToolButton>("trasladarButton"));
        QTRY_VERIFY(f.inDialog<QPushButton>("trasladarMesa6"));
        // The move lists free tables only, so the second line tells the capacity instead of a
        // state.
        QCOMPARE(f.inDialog<QLabel>("trasladarMesa6Estado")->text(), QStringLiteral("Capacidad: 4 pers."));
        tapOn(f.nav(), f.inDialog<QPushButton>("trasladarMesa6"));
        // The order now belongs to another table, so this sheet has nothing left to show and
        // closes.
        QTRY_VERIFY(!f.sheet || f.sheet->isDone());
        COMPARE_JSON(f.lastBody(kCambiar), (Json{{"mesa_origen_id", 4}, {"mesa_destino_id", 6}}));
        // The notice belongs to the terminal and not to the sheet, so it can still be read after
        // the sheet is gone.
        QTRY_COMPARE(f.snacks()->currentText(),
                     QStringLiteral("✅ Mesa trasladada exitosamente a Terraza 6."));
    }

    // A change of the order whose answer never came may have been done: the sheet says so, goes
    // once, and does not say that it failed.
    void droppedOrderChangeSaysItMayBeDone_data() {
        // Each row names a request and the text for an unknown outcome; the path also decides
        // below which taps lead to that request.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sinConfirmar");
        QTest::newRow("a line's minus") << kModificar << MesaRepository::kModificarSinConfirmar;
        QTest::newRow("merge") << kUnir << MesaRepository::kUnirSinConfirmar;
        QTest::newRow("split") << kSeparar << MesaRepository::kSepararSinConfirmar;
        QTest::newRow("move") << kCambiar << MesaRepository::kCambiarSinConfirmar;
    }
    void droppedOrderChangeSaysItMayBeDone() {
        QFETCH(QString, path);
        QFETCH(QString, sinConfirmar);
        SheetFixture f;
        Reply dropped = Reply::json(Json{{"success", true}});
        // The connection is cut with no answer at all, which differs from a refusal: the terminal
        // cannot know whether the server did the work.
        dropped.dropConnection = true;
        f.office.enqueue("POST", path, dropped);
        QVERIFY(f.openSheet());
        // A line's minus is the one change here that goes out straight from the sheet; the other
        // three need a table chosen in their dialog first.
        if (path == kModificar) {
            f.tapLine(QStringLiteral("lineMinus502"));
        } else if (path == kUnir) {
            tapOn(f.nav(), f.child<QToolButton>("unirButton"));
            QTRY_VERIFY(f.inDialog<QPushButton>("unirMesa1"));
            tapOn(f.nav(), f.inDialog<QPushButton>("unirMesa1"));
        } else if (path == kSeparar) {
            tapOn(f.nav(), f.child<QToolButton>("separarButton"));
            QTRY_VERIFY(f.inDialog<QCheckBox>("splitLine503"));
            f.inDialog<QCheckBox>("splitLine503")->setChecked(true);
            tapOn(f.nav(), f.inDialog<QPushButton>("splitTransferir"));
        } else {
            tapOn(f.nav(), f.child<QToolButton>("trasladarButton"));
            QTRY_VERIFY(f.inDialog<QPushButton>("trasladarMesa6"));
            tapOn(f.nav(), f.inDialog<QPushButton>("trasladarMesa6"));
        }
        QTRY_COMPARE(f.snacks()->currentText(), sinConfirmar);
        // Exactly one request: sent again, a minus that had already been done would take away a
        // second dish.
        QCOMPARE(f.office.countTo(path), 1);
    }

    void noOtherFreeTable() {
        SheetFixture f;
        // The plan has only the table itself, so neither the move nor the merge has anything to
        // offer.
        f.salon.mesas = Json::array({mesa(4, "Mesa 4", "ocupada", comandaTipica())});
        QVERIFY(f.openSheet());
        tapOn(f.nav(), f.child<QToolButton>("trasladarButton"));
        QTRY_COMPARE(f.snacks()->currentText(),
                     QStringLiteral("No hay mesas disponibles para realizar el traslado."));
        QCOMPARE(f.snacks()->currentBackground(), Theme::Orange);
        // The first notice is removed, so that the next check can only be met by the one the
        // second button brings.
        f.snacks()->clear();
        tapOn(f.nav(), f.child<QToolButton>("unirButton"));
        QTRY_COMPARE(f.snacks()->currentText(), QStringLiteral("No hay otras mesas en el salón para unir."));
        // The one open dialog is the sheet: an empty list leads to a notice and not to an empty
        // dialog.
        QCOMPARE(f.modals()->count(), 1);
    }

    // --- Busy, and a kept approval ---------------------------------------------------------

    // While a request runs nothing of the sheet can be pressed, its close button neither: closing
    // would leave the pre-bill unprinted.
    void busySheetHasNothingToPress() {
        SheetFixture f;
        for (Json& d : f.salon.mesas[1]["comanda_activa"]["detalles"])
            d["impreso_cocina"] = true;
        // Filled in by the fake when the request arrives, and called by the test when the answer
        // may go out; the time between the two is the busy state under test.
        std::function<void()> release;
        Reply held = Reply::json({{"success", true}, {"comanda", comandaTipica()}});
        held.hold = [&](std::function<void()> send) { release = std::move(send); };
        f.office.enqueue("POST", kPrecuenta, held);
        QVERIFY(f.openSheet());
        tapOn(f.nav(), f.child<QPushButton>("precuentaButton"));
        // Proves that the request reached the server before the buttons are looked at; a sheet
        // that had not started yet would be checked too early.
        QTRY_VERIFY(release);
        QVERIFY(f.ctl().busy());
        int shown = 0;
        for (QAbstractButton* b : f.sheet->findChildren<QAbstractButton*>()) {
            // Buttons that are hidden in this state cannot be pressed, so they are left out and do
            // not count.
            if (!b->isVisibleTo(f.sheet))
                continue;
            ++shown;
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        }
        // Guards the loop itself: if the search found no buttons, it would pass without having
        // checked any.
        QVERIFY(shown >= 10);
        tapOn(f.nav(), f.child<QToolButton>("closeSheetButton"));
        QTest::qWait(50);
        // The tap on the disabled close button must leave the sheet both alive and open.
        QVERIFY(f.sheet && !f.sheet->isDone());
        release();
        QTRY_VERIFY(!f.ctl().busy());
        QVERIFY(f.child<QToolButton>("closeSheetButton")->isEnabled());
        // The taps during the wait did not send a second pre-bill.
        QCOMPARE(f.office.countTo(kPrecuenta), 1);
    }

    // A card approval the server did not store binds the order to its amount; a forced logout that
    // closes the sheet cancels it on the terminal.
    void keptApprovalLocksTheOrder() {
        SheetFixture f;
        for (Json& d : f.salon.mesas[1]["comanda_activa"]["detalles"])
            d["impreso_cocina"] = true;
        // Card payment by the cloud terminal needs a gateway in the terminal's setup; its terminal
        // id comes back in the cancel request at the end.
        f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
        const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-5150");
        f.office.onJson("POST", cancelar, {{"success", true}});
        // The card is approved and then the server refuses the sale: money is taken and no sale
        // exists, so the approval has to be kept.
        f.office.onJson("POST", QStringLiteral("/api/mesas/comanda/cobrar"),
                        {{"success", false}, {"error", "Sin conexión con el SII"}}, 422);
        QVERIFY(f.openSheet());
        CobroMesaController& cobro = f.sheet->cobro().controller();
        // Made after the sheet opened, because it takes the place of the sheet as the controller's
        // view.
        CloudCardApproves tarjeta(cobro);
        tapOn(f.nav(), f.child<QPushButton>("cobrarButton"));
        QTRY_VERIFY(cobro.pagoAprobado());
        // The approval comes first and the refused post after it, so the test waits for the whole
        // charge to end before it looks at the buttons.
        QTRY_VERIFY(!f.ctl().busy());
        QVERIFY(f.child<QLabel>("aprobadoBanner")->isVisible());
        const QString banner = f.text("aprobadoBanner");
        // The approved amount includes the tip, 15555 + 1556 = 17111, and the code lets the
        // cashier match it with the card slip.
        QVERIFY2(banner.contains(AppFormatters::formatCurrency(17111)), qPrintable(banner));
        QVERIFY2(banner.contains(QStringLiteral("B-2231")), qPrintable(banner));
        // These would change the order's amount or its table, and then the approved payment would
        // no longer fit it.
        for (const char* name : {"agregarPlatosButton", "lineMinus502", "linePlus502", "lineDelete502",
                                 "trasladarButton", "unirButton", "separarButton"})
            QVERIFY2(!f.child<QAbstractButton>(QString::fromLatin1(name))->isEnabled(), name);
        // What does not change the amount stays open: trying the charge again, closing, freeing
        // and sending to the kitchen.
        for (const char* name : {"cobrarButton", "closeSheetButton", "liberarButton", "cocinaButton"})
            QVERIFY2(f.child<QAbstractButton>(QString::fromLatin1(name))->isEnabled(), name);
        saveScreenshot(f.nav(), QStringLiteral("comanda_mesa_aprobado"));

        // cobro is a plain reference and is not to be used once the sheet is gone; the QPointer
        // tells when the controller has been deleted.
        QPointer<CobroMesaController> charge(&cobro);
        f.modals()->closeAll();
        // The cancel still goes out although its sheet is closed, and just once. The controller
        // has to outlive the sheet for it, and only then may it go.
        QTRY_COMPARE(f.office.countTo(cancelar), 1);
        COMPARE_JSON(f.lastBody(cancelar)["terminal_id"], "T-1");
        QTRY_VERIFY(!charge);
    }

    // The charge's post went out and its answers never came when the session ends, during the post
    // or after it: the server may hold the sale, so the approval is not cancelled and its record says
    // to check the history first. After the next login the charge is posted again with its key, and
    // the server's answer settles it before anything is cancelled.
    void sessionEndWithTheOutcomeUnknownCancelsNothing_data() {
        QTest::addColumn<bool>("duranteElPost");
        QTest::newRow("during the post") << true;
        QTest::newRow("after it") << false;
    }
    void sessionEndWithTheOutcomeUnknownCancelsNothing() {
        QFETCH(bool, duranteElPost);
        SheetFixture f;
        for (Json& d : f.salon.mesas[1]["comanda_activa"]["detalles"])
            d["impreso_cocina"] = true;
        f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
        const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-5150");
        const QString cobrar = QStringLiteral("/api/mesas/comanda/cobrar");
        f.office.onJson("POST", cancelar, {{"success", true}});
        // The answers are lost by dropped connections, not by a short time-out that every other post
        // of the sequence (the plan with its 401 above all) would have to beat on a busy machine.
        std::function<void()> dropFirst;
        if (duranteElPost) {
            Reply held;
            // The first post is held without an answer until the test drops it, so the session can
            // end while that post is still open.
            held.holdUnanswered = [&dropFirst](std::function<void()> drop) { dropFirst = std::move(drop); };
            f.office.enqueue("POST", cobrar, held);
        }
        // Set as the standing answer, so each further post of the charge is lost in the same way
        // until the test sets another one.
        Reply lost;
        lost.dropConnection = true;
        f.office.on("POST", cobrar, lost);
        QVERIFY(f.openSheet());
        CobroMesaController& cobro = f.sheet->cobro().controller();
        QPointer<CobroMesaController> charge(&cobro);
        CloudCardApproves tarjeta(cobro);
        tapOn(f.nav(), f.child<QPushButton>("cobrarButton"));
        QVERIFY(f.office.waitForRequests(cobrar));
        // In this row the charge is left to finish by itself: it posts a second time after the
        // first loss and then gives up with the outcome unknown.
        if (!duranteElPost) {
            QVERIFY(f.office.waitForRequests(cobrar, 2));
            QTRY_VERIFY(!cobro.enCurso());
        }
        // The server ends the session.
        f.office.onHandler("POST", kMapa, [](const Request&) {
            return Reply::json({{"message", "Unauthenticated."}}, 401);
        });
        orvia::test::waitFor(f.mesas().loadMapa(10));
        QTRY_COMPARE(f.pageName(), QStringLiteral("loginScreen"));
        // Only the row "during the post" has something to drop. The loss now reaches a charge
        // whose session is already over.
        if (dropFirst)
            dropFirst();
        QTRY_VERIFY(!charge);
        // Both rows come to two posts: the lost one and its repetition. A higher count would mean
        // that the charge kept posting without a session.
        QCOMPARE(f.office.countTo(cobrar), 2);
        // An unknown outcome is no refusal: cancelling here could take back the payment of a sale
        // the server did store.
        QCOMPARE(f.office.countTo(cancelar), 0);
        // The record belongs to the terminal's payment service and not to the sheet, so it is
        // still there after the controller has been deleted.
        PagosPendientes& registro = f.shell().payments().pendientes();
        QCOMPARE(registro.lista().size(), 1);
        QCOMPARE(int(registro.lista().first().estado), int(PagoPendienteModel::Estado::Dudoso));
        // The first word of the entry is cut off, as section() starts behind the first blank, and
        // the rest is compared with the controller's own text.
        QCOMPARE(registro.lista().first().acciones.last().section(u' ', 1),
                 CobroTerminal::kVerifiqueEnHistorial);

        // The server had recorded it: the post with its key gets that answer, and nothing is cancelled.
        f.office.onJson(
            "POST", cobrar,
            {{"success", true}, {"venta", {{"Id", 7009}}}, {"modo_impresion_dte", "ticket_local"}});
        QVERIFY(f.logInAgain());
        QVERIFY(f.office.waitForRequests(cobrar, 3));
        const QList<Request> posts = f.office.requestsTo(cobrar);
        // The key is what lets the server see the third post as the same charge and not as a new
        // sale, so it must survive the logout unchanged.
        QCOMPARE(posts.last().header("Idempotency-Key"), posts.first().header("Idempotency-Key"));
        QTRY_COMPARE(int(registro.lista().first().estado), int(PagoPendienteModel::Estado::Registrado));
        QCOMPARE(f.office.countTo(cancelar), 0);
    }

    // The server ends the session on the charge's post after the card was approved: the approval is
    // kept, and after the next login the counter shows it in red until the cashier acknowledges it;
    // the cancel goes with the new session.
    void forcedLogoutMidTableChargeShowsThePendingPayment() {
        SheetFixture f;
        for (Json& d : f.salon.mesas[1]["comanda_activa"]["detalles"])
            d["impreso_cocina"] = true;
        f.pasarelas(Json::array({{{"gateway", "transbank_c2c"}, {"terminal_id", "T-1"}}}));
        const QString cancelar = QStringLiteral("/api/v1/pagos/cancelar/TR-5150");
        // The cancel succeeds only with the token of the second login. One sent with the old
        // session gets a 401, so a success shows that the cancel went out under the new one.
        f.office.onHandler("POST", cancelar, [](const Request& r) {
            return r.header("Authorization") == QByteArray("Bearer tok-nuevo")
                       ? Reply::json(Json{{"success", true}})
                       : Reply::json(Json{{"message", "Unauthenticated."}}, 401);
        });
        // The 401 comes on the charge's own post, after the approval: the session ends in the
        // middle of a payment that already took the money.
        f.office.onJson("POST", QStringLiteral("/api/mesas/comanda/cobrar"),
                        {{"message", "Unauthenticated."}}, 401);
        QVERIFY(f.openSheet());
        CobroMesaController& cobro = f.sheet->cobro().controller();
        CloudCardApproves tarjeta(cobro);
        tapOn(f.nav(), f.child<QPushButton>("cobrarButton"));
        QTRY_COMPARE(f.pageName(), QStringLiteral("loginScreen"));
        // The logout has to take the sheet down with it, or it would lie over the login page.
        QVERIFY(!f.modals()->hasOpenDialogs());

        QVERIFY(f.logInAgain());
        // The amount, the approval code and the table are what the cashier needs to recognise the
        // payment, so all three have to be on the counter's notice.
        expectCancelledPendingPayment(
            f, cancelar, "T-1",
            {AppFormatters::formatCurrency(17111), QStringLiteral("B-2231"), QStringLiteral("Mesa 4")},
            QStringLiteral("counter_pending_table_payment"));
    }

    // At the smallest till the sheet, its split dialog and the charge keep their buttons in view
    // without scrolling.
    void waysOutInViewAt1024x768() {
        SheetFixture f;
        for (Json& d : f.salon.mesas[1]["comanda_activa"]["detalles"])
            d["impreso_cocina"] = true;
        QVERIFY(f.openSheet(4, {1024, 768}));
        // Checks a list of buttons inside one dialog. A failed QVERIFY2 only leaves this lambda:
        // the test is marked as failed, but its next steps still run.
        const auto inView = [&](const QPointer<QWidget>& root, std::initializer_list<const char*> names) {
            QVERIFY2(root, "the dialog closed while the test waited");
            // Layout work still waiting is done first, otherwise the buttons would be measured at
            // their old places.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            for (const char* name : names)
                QVERIFY2(shownWhole(f.nav(), root->findChild<QWidget*>(QString::fromLatin1(name))), name);
        };
        inView(f.sheet.data(), {"closeSheetButton", "cocinaButton", "precuentaButton", "cobrarButton"});

        tapOn(f.nav(), f.child<QToolButton>("separarButton"));
        QTRY_VERIFY(f.inDialog<QPushButton>("splitTransferir"));
        QPointer<QWidget> split = f.modals()->topDialog();
        inView(split, {"splitCancelar", "splitTransferir"});
        saveScreenshot(f.nav(), QStringLiteral("comanda_split_1024x768"));
        tapOn(f.nav(), f.inDialog<QPushButton>("splitCancelar"));
        // The charge button is on the sheet, so the test waits until the split dialog no longer
        // covers it.
        QTRY_VERIFY(!split || f.modals()->topDialog() != split);

        tapOn(f.nav(), f.child<QPushButton>("cobrarButton"));
        QTRY_VERIFY(f.modals()->findDialog(CobroMesaModal::kObjectName));
        QPointer<QWidget> charge = f.modals()->findDialog(CobroMesaModal::kObjectName);
        // Gives the modal a moment to reach its final size before its buttons are measured.
        QTest::qWait(30);
        inView(charge, {"cobroCancelar", "cobroConfirmar"});
        saveScreenshot(f.nav(), QStringLiteral("cobro_mesa_1024x768"));
        tapOn(f.nav(), charge->findChild<QPushButton*>(QStringLiteral("cobroCancelar")));
        QTRY_VERIFY(!f.modals()->findDialog(CobroMesaModal::kObjectName));
    }

    void closeButtonClosesTheSheet() {
        SheetFixture f;
        QVERIFY(f.openSheet());
        tapOn(f.nav(), f.child<QToolButton>("closeSheetButton"));
        QTRY_VERIFY(!f.sheet || f.sheet->isDone());
        // Closing is not freeing: the table keeps its order, and no request to free it goes out.
        QCOMPARE(f.office.countTo(kLiberar), 0);
    }
};

// Provides main() with a QApplication and runs the private slots. As the class with Q_OBJECT is
// declared in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(ComandaSheetTest)
#include "test_comanda_sheet.moc"
