// The sales history: its controller against a fake back office (chips to request bodies,
// overlapping loads, the void with its PIN and role, the cash confirmation chain, busy sales), the
// reprint and the confirmation's ticket on loopback printers, and the dialog opened from the header
// after a staff PIN.

#include "counter/back_office_fixture.h"
#include "counter/counter_app.h"
#include "data/services/device_service.h"
#include "support/app_fixture.h"
#include "support/ui_test_helpers.h"
#include "ui/common/keypad.h"
#include "ui/common/theme.h"
#include "ui/history/historial_ventas_dialog.h"
#include "viewmodels/history/historial_ventas_controller.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace orvia;
using namespace orvia::test;

// Sale bodies, replies and optional reasons are used as data table cells below, and Qt Test
// handles those by metatype.
Q_DECLARE_METATYPE(orvia::Json)
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(std::optional<QString>)

#define VERIFY_LINES_CONTAIN(lines, line)                                                                    \
    QVERIFY2((lines).contains(line),                                                                         \
             qPrintable(QString(line) + QStringLiteral(" not in:\n") + (lines).join(u'\n')))

namespace {

const QString kHistorial = QStringLiteral("/api/ventas/historial");
const QString kAnular = QStringLiteral("/api/ventas/anular");
const QString kConfirmar = QStringLiteral("/api/ventas/confirmar-efectivo");
const QString kPin = QStringLiteral("/api/auth/validate-pin");
const QString kTurno = QStringLiteral("/api/caja/turno-activo");

Json linea(qint64 id, const char* nombre, double cantidad, double precio, Json cocina = nullptr) {
    return {{"id", id},
            {"producto_id", 200 + id},
            {"cocina_id", cocina},
            {"nombre", nombre},
            {"cantidad", cantidad},
            {"precio_unitario", precio},
            {"unidad_medida", "un"},
            {"indicaciones", nullptr},
            {"cambios", Json::array()},
            {"adicionales", Json::array()}};
}

// A complete sale with amounts that agree: 2 × 1990 = 3980, split into 3345 net and 635 tax. By
// default it is a cash ticket with no folio, and its single line goes to kitchen 1. The state is a
// text code, not a number.
Json venta(qint64 id, const char* estado, Json extra = Json::object()) {
    Json v = {{"id", id},
              {"total", 3980},
              {"monto_neto", 3345},
              {"monto_iva", 635},
              {"monto_propina", 0},
              {"estado", estado},
              {"comprador", "Tótem 2"},
              {"medio", 1},
              {"tipo_dte", 0},
              {"folio_dte", nullptr},
              {"dte_link_pdf", nullptr},
              {"created_at", "2025-03-05 13:10:00"},
              {"items", Json::array({linea(5, "Bebida cola", 2, 1990, 1)})}};
    // Keys in extra replace a default or add a new one: {"medio", 6} overwrites the cash mean,
    // while "dte_nc_folio" is added.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        v[it.key()] = it.value();
    return v;
}

Json ventas(Json list) {
    return {{"success", true}, {"ventas", std::move(list)}};
}

// The dialog's side: the PIN check asks the server with the PIN given, the void confirmation
// answers `motivo`, the cash confirmation `confirmar`, and a link opens when `opens` says so.
struct HistoryView : HistorialVentasView {
    // pedirPin dereferences this, so it has to be set before the first void; History::controller()
    // does that.
    MesasViewModel* mesas = nullptr;
    QString pin;
    // Two different answers: an empty optional means the confirmation was cancelled, while a blank
    // text means it was confirmed without giving a reason.
    std::optional<QString> motivo;
    bool confirmar = true;
    bool opens = false;
    QStringList pinTitles;
    QList<QUrl> opened;

    // Records the title and subtitle, then runs the real server check for branch 10. A refused PIN
    // returns no user, which the controller cannot tell from a dismissed dialog.
    QCoro::Task<std::optional<MozoModel>> pedirPin(QString titulo, QString subtitulo) override {
        pinTitles << titulo << subtitulo;
        const PinResult r = co_await mesas->validatePin(pin, 10);
        co_return r.success ? r.user : std::nullopt;
    }
    QCoro::Task<std::optional<QString>> confirmarAnulacion(VentaHistorialModel) override { co_return motivo; }
    QCoro::Task<bool> confirmarEfectivo(VentaHistorialModel) override { co_return confirmar; }
    // Records the address even when it reports failure, so a test can see whether the controller
    // got as far as asking.
    bool openUrl(const QUrl& url) override {
        opened << url;
        return opens;
    }
};

// The controller's collaborators come from the base fixture and only its view is replaced.
// Controllers keep pointers into this object, so a test must declare its History before the
// controller.
struct History : BackOfficeFixture {
    explicit History(bool withBranch = true) : BackOfficeFixture(withBranch) {}
    // Hands out pointers to the fixture's own services and passes no ownership.
    HistorialContext context() {
        return HistorialContext{.pos = &pos,
                                .auth = t.auth.get(),
                                .turno = &turno,
                                .printer = printer.get(),
                                .kitchen = &kitchen};
    }

    // A controller over `view`, answering as given.
    std::unique_ptr<HistorialVentasController>
    controller(QString pin = QStringLiteral("4321"),
               std::optional<QString> motivo = QStringLiteral("Duplicado"), bool confirmar = true) {
        // Each call rewires the one shared view, so a second controller from the same History
        // would change the answers given to the first.
        view.mesas = &mesas;
        view.pin = std::move(pin);
        view.motivo = std::move(motivo);
        view.confirmar = confirmar;
        auto c = std::make_unique<HistorialVentasController>(context());
        c->setView(&view);
        return c;
    }

    // The PIN check succeeds whatever PIN was typed. Only the role varies, since that is what
    // decides whether the user may void.
    void answerPin(const char* rol) {
        t.office.onJson("POST", kPin,
                        Json{{"success", true}, {"user", {{"id", 14}, {"name", "Marta"}, {"rol", rol}}}});
    }

    HistoryView view;
};

// Turning the list into ids lets one comparison check count, order and identity, and prints
// readable values on failure.
QStringList ventaIds(const QList<VentaHistorialModel>& list) {
    QStringList out;
    for (const VentaHistorialModel& v : list)
        out << QString::number(v.id);
    return out;
}

QStringList texts(const QList<Notice>& notices) {
    QStringList out;
    for (const Notice& n : notices)
        out << n.text;
    return out;
}

} // namespace

class HistorialVentasTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before any test, because the dialogs and the notice colours compared later depend
    // on the theme.
    void initTestCase() { Theme::apply(*qApp); }

    void chipsAndSearchMakeTheRequest_data() {
        QTest::addColumn<int>("dias");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("search");
        QTest::addColumn<Json>("body");
        // The "todas" chip sends no "estado" key at all; it does not send an empty one.
        QTest::newRow("opening") << 1 << "todas"
                                 << "" << Json{{"sucursal_id", 10}, {"dias", 1}};
        // The chips map to mixed values: "8" and "9" are state codes, while "emitidas" is a word
        // the server receives as such.
        QTest::newRow("pending cash") << 2 << "pendientes_efectivo"
                                      << "" << Json{{"sucursal_id", 10}, {"dias", 2}, {"estado", "8"}};
        QTest::newRow("issued") << 3 << "completadas"
                                << "" << Json{{"sucursal_id", 10}, {"dias", 3}, {"estado", "emitidas"}};
        // The search is trimmed before sending, so "  812 " travels as "812".
        QTest::newRow("voided with a search")
            << 1 << "anuladas"
            << "  812 " << Json{{"sucursal_id", 10}, {"dias", 1}, {"search", "812"}, {"estado", "9"}};
        // After trimming nothing is left, and the key is dropped so the server is not asked to
        // search for an empty text.
        QTest::newRow("blanks send no search") << 1 << "todas"
                                               << "   " << Json{{"sucursal_id", 10}, {"dias", 1}};
    }
    void chipsAndSearchMakeTheRequest() {
        QFETCH(int, dias);
        QFETCH(QString, filtro);
        QFETCH(QString, search);
        QFETCH(Json, body);
        History f;
        f.t.office.onJson("POST", kHistorial, ventas(Json::array({venta(1, "7")})));
        auto c = f.controller();
        // A new controller reports loading before any request, so a view shows no empty list in
        // the meantime. The first load has to clear it.
        QVERIFY(c->isLoading());
        c->setDias(dias);
        c->setFiltroEstado(filtro);
        c->search = search;
        const auto out = orvia::test::waitFor(c->cargarHistorial());
        QVERIFY(out.refreshed);
        QVERIFY(!c->isLoading());
        COMPARE_JSON(f.lastBody(kHistorial), body);
        QCOMPARE(ventaIds(c->ventas()), QStringList{"1"});
    }

    // With no branch there is nothing to ask for, but the call must still end the initial loading
    // state, or the view would wait forever.
    void withoutABranchNothingIsAsked() {
        History f(false);
        auto c = f.controller();
        orvia::test::waitFor(c->cargarHistorial());
        QVERIFY(!c->isLoading());
        QVERIFY(c->ventas().isEmpty());
        QCOMPARE(f.t.office.countTo(kHistorial), 0);
    }

    void newestLoadSetsTheList() {
        History f;
        HeldReply older, newer;
        // Replies are handed out in request order: the first load gets sale 1, the second gets
        // sales 2 and 3. Each stays held until release() is called.
        f.t.office.enqueue("POST", kHistorial, older.reply(ventas(Json::array({venta(1, "7")}))));
        f.t.office.enqueue("POST", kHistorial,
                           newer.reply(ventas(Json::array({venta(2, "7"), venta(3, "9")}))));
        auto c = f.controller();
        // Controller and flag are parameters because a coroutine copies those into its frame,
        // whereas captures would live in the lambda object.
        auto load = [](HistorialVentasController* ctrl, bool* done) -> QCoro::Task<> {
            co_await ctrl->cargarHistorial();
            *done = true;
        };
        bool firstDone = false, secondDone = false;
        auto t1 = load(c.get(), &firstDone);
        // The first request must have reached the server before the second starts, or the two
        // could take each other's queued reply.
        QTRY_VERIFY(older.arrived());
        c->setFiltroEstado(HistorialVentasController::kAnuladas);
        auto t2 = load(c.get(), &secondDone);
        QTRY_VERIFY(newer.arrived());
        newer.release();
        QTRY_VERIFY(secondDone);
        QCOMPARE(ventaIds(c->ventas()), (QStringList{"2", "3"}));
        // Loading ends with the newest request, even though the older one is still waiting for its
        // answer.
        QVERIFY(!c->isLoading());
        // The older answer comes last and changes nothing.
        older.release();
        QTRY_VERIFY(firstDone);
        QCOMPARE(ventaIds(c->ventas()), (QStringList{"2", "3"}));
    }

    void cardsShowStateAndButtons_data() {
        QTest::addColumn<Json>("sale");
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("documento");
        QTest::addColumn<QString>("folio");
        QTest::addColumn<QString>("nota");
        QTest::addColumn<bool>("validar");
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<bool>("anular");
        QTest::newRow("paid cash") << venta(1, "7") << "PAGADA"
                                   << "Ticket Interno POS"
                                   << ""
                                   << "" << false << false << true;
        // State "8" is the one that offers the button to confirm the cash, and the sale can still
        // be voided while it is pending.
        QTest::newRow("pending cash") << venta(2, "8") << "EFECT. PEND."
                                      << "Ticket Interno POS"
                                      << ""
                                      << "" << true << false << true;
        // The PDF button follows the link: this is the only row that has one, and the only row
        // that shows the button.
        QTest::newRow("receipt with folio and PDF")
            << venta(3, "1",
                     {{"tipo_dte", 39}, {"folio_dte", "4455"}, {"dte_link_pdf", "https://dte.cl/4455.pdf"}})
            << "EMITIDA"
            << "Boleta Electrónica (39)"
            << "FOLIO #4455"
            << "" << false << true << true;
        // The courtesy mean decides the document name: type 39 would otherwise read "Boleta
        // Electrónica (39)".
        QTest::newRow("courtesy whatever the type")
            << venta(4, "1", {{"tipo_dte", 39}, {"medio", 6}}) << "EMITIDA"
            << "Ticket Cortesía"
            << ""
            << "" << false << false << true;
        // The credit note folio outweighs the state code. With "8" alone the card would be pending
        // and offer the cash confirmation; here it is voided and offers neither button.
        QTest::newRow("voided with credit note")
            << venta(5, "8", {{"tipo_dte", 33}, {"folio_dte", "77"}, {"dte_nc_folio", "12"}}) << "ANULADA"
            << "Factura Electrónica (33)"
            << "FOLIO #77"
            << "NC #12" << false << false << false;
        // A third way to be voided: the state code is "1", but the document's own state says so.
        QTest::newRow("voided by its document state")
            << venta(6, "1", {{"tipo_dte", 41}, {"dte_estado", "anulado"}}) << "ANULADA"
            << "Boleta Exenta (41)"
            << ""
            << "" << false << false << false;
        QTest::newRow("exempt invoice") << venta(7, "1", {{"tipo_dte", 34}}) << "EMITIDA"
                                        << "Factura Exenta (34)"
                                        << ""
                                        << "" << false << false << true;
    }
    void cardsShowStateAndButtons() {
        QFETCH(Json, sale);
        QFETCH(QString, estado);
        QFETCH(QString, documento);
        QFETCH(QString, folio);
        QFETCH(QString, nota);
        QFETCH(bool, validar);
        QFETCH(bool, pdf);
        QFETCH(bool, anular);
        const VentaHistorialModel v = VentaHistorialModel::fromJson(sale);
        const VentaCard c = HistorialVentasController::cardOf(v);
        QCOMPARE(c.estado, estado);
        QCOMPARE(c.documento, documento);
        QCOMPARE(c.folio, folio);
        QCOMPARE(c.notaCredito, nota);
        QCOMPARE(c.validar, validar);
        QCOMPARE(c.pdf, pdf);
        QCOMPARE(c.anular, anular);
        // The total is struck through exactly when the sale can no longer be voided, so the two
        // flags must stay opposite.
        QCOMPARE(c.totalTachado, !anular);
        // The count is of lines and not of units: the sale has one line with a quantity of 2 and
        // reads "1 ítems".
        QCOMPARE(c.fecha, QStringLiteral("Fecha: 2025-03-05 13:10:00 · 1 ítems vendidos"));
    }

    void voidNeedsAPinARoleAndAConfirmation_data() {
        QTest::addColumn<QString>("rol"); // empty: the PIN is refused
        QTest::addColumn<std::optional<QString>>("motivo");
        QTest::addColumn<Reply>("answer");
        QTest::addColumn<Json>("body"); // null: nothing sent
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("green");
        const Reply ok = Reply::json(Json{{"success", true}, {"message", "Venta anulada correctamente"}});
        const Json full = {{"venta_id", 812}, {"sucursal_id", 10}, {"motivo", "Duplicado"}};
        // The reason is trimmed before it is sent, so both blanks around "Duplicado" disappear
        // from the body.
        QTest::newRow("supervisor") << "supervisor" << std::optional<QString>(" Duplicado ") << ok << full
                                    << "Venta anulada correctamente" << true;
        // The role is matched without regard to capitals. A reason made of blanks counts as none,
        // so "motivo" is left out of the body.
        QTest::newRow("administrator in capitals, no reason")
            << "Administrador" << std::optional<QString>("   ") << ok
            << Json{{"venta_id", 812}, {"sucursal_id", 10}} << "Venta anulada correctamente" << true;
        QTest::newRow("admin, success without message")
            << "admin" << std::optional<QString>("Duplicado") << Reply::json(Json{{"success", true}}) << full
            << "Venta anulada correctamente" << true;
        // The PIN itself is valid here. The refusal comes from the role, is decided on the
        // terminal, and sends no void.
        QTest::newRow("waiter may not void") << "mozo" << std::optional<QString>("Duplicado") << ok << Json()
                                             << HistorialVentasController::kSinPermiso << false;
        // No second notice is raised for a refused PIN, nor for a cancelled confirmation in the
        // next row.
        QTest::newRow("PIN refused") << "" << std::optional<QString>("Duplicado") << ok << Json() << ""
                                     << false;
        QTest::newRow("confirmation cancelled")
            << "supervisor" << std::optional<QString>() << ok << Json() << "" << false;
        QTest::newRow("server refuses") << "supervisor" << std::optional<QString>("Duplicado")
                                        << Reply::json(Json{{"message", "La venta ya está anulada"}}, 422)
                                        << full << "La venta ya está anulada" << false;
        // A 2xx status is not enough: without "success" the void is treated as failed and gets a
        // default text.
        QTest::newRow("2xx without success")
            << "supervisor" << std::optional<QString>("Duplicado") << Reply::json(Json::object()) << full
            << "Error al anular la venta" << false;
        // Success must be the boolean true; the text "true" does not count. The reason is then
        // read from "error", as there is no "message".
        QTest::newRow("2xx with success as text")
            << "supervisor" << std::optional<QString>("Duplicado")
            << Reply::json(Json{{"success", "true"}, {"error", "No se emitió la nota de crédito"}}) << full
            << "No se emitió la nota de crédito" << false;
    }
    void voidNeedsAPinARoleAndAConfirmation() {
        QFETCH(QString, rol);
        QFETCH(std::optional<QString>, motivo);
        QFETCH(Reply, answer);
        QFETCH(Json, body);
        QFETCH(QString, notice);
        QFETCH(bool, green);
        History f;
        if (rol.isEmpty())
            f.t.office.onJson("POST", kPin,
                              Json{{"success", false}, {"message", "PIN inválido o no autorizado."}}, 401);
        else
            f.answerPin(rol.toUtf8().constData());
        // Armed even for rows that must send nothing, so the count of zero below proves that the
        // controller stopped by itself.
        f.t.office.on("POST", kAnular, answer);
        f.t.office.onJson("POST", kHistorial, ventas(Json::array({venta(812, "7")})));
        auto c = f.controller(QStringLiteral("0042"), motivo);
        orvia::test::waitFor(c->cargarHistorial());
        const auto out = orvia::test::waitFor(c->solicitarAnulacion(c->ventas().first()));
        // The PIN is asked for in every row, before the role or the confirmation can stop the
        // void, and the subtitle names the sale.
        QCOMPARE(f.view.pinTitles,
                 (QStringList{"Autorización para Anular Venta",
                              "Ingrese el PIN de supervisor o administrador para anular la venta #812"}));
        // The PIN goes to its check only, with its leading zeros.
        COMPARE_JSON(f.lastBody(kPin)["pin"], Json("0042"));
        if (body.is_null()) {
            QCOMPARE(f.t.office.countTo(kAnular), 0);
            QVERIFY(!out.sent);
        } else {
            // The request names neither the staff member nor the PIN.
            COMPARE_JSON(f.lastBody(kAnular), body);
        }
        QCOMPARE(texts(out.notices), notice.isEmpty() ? QStringList() : QStringList{notice});
        // fromRgba reads its number as alpha, red, green, blue, so the leading FF makes this an
        // opaque red.
        if (!notice.isEmpty())
            QCOMPARE(out.notices.first().background,
                     green ? Theme::SuccessGreen : QColor::fromRgba(0xFFD32F2F));
        QCOMPARE(out.refreshed, green);
        // One request from the first load, plus a reload only after a successful void.
        QCOMPARE(f.t.office.countTo(kHistorial), green ? 2 : 1);
        // The mark must be cleared on every way out, including the early ones, or the sale's
        // button would stay dead.
        QVERIFY(!c->isBusy(HistorialVentasController::Operacion::Anular, 812));
    }

    // The confirmation's chain: drawer, shift refresh, message, reload, kitchen, ticket, each
    // under its own condition, with the document the server just issued.
    void cashConfirmationChain_data() {
        QTest::addColumn<Reply>("answer");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("autoDrawer");
        QTest::addColumn<bool>("autoPrint");
        QTest::addColumn<QStringList>("notices");
        // The answer calls the link "link_pdf", while a listed sale calls it "dte_link_pdf"; the
        // controller has to carry it from one to the other.
        const Reply ok = Reply::json(Json{{"success", true},
                                          {"message", "Pago en efectivo confirmado correctamente"},
                                          {"folio_dte", "4455"},
                                          {"link_pdf", "https://dte.cl/4455.pdf"}});
        const QString confirmado = QStringLiteral("Pago en efectivo confirmado correctamente");
        const QString impreso = QStringLiteral("Ticket de reimpresión enviado a la impresora.");
        // Two notices in order: the confirmation first, then the result of the print, which
        // happens later in the chain.
        QTest::newRow("drawer and ticket") << ok << true << true << true << QStringList{confirmado, impreso};
        QTest::newRow("ticket without drawer")
            << ok << true << false << true << QStringList{confirmado, impreso};
        QTest::newRow("drawer without ticket") << ok << true << true << false << QStringList{confirmado};
        // Disabling printing overrides both automatic settings, so neither drawer nor ticket
        // follows although the payment is confirmed.
        QTest::newRow("printing disabled") << ok << false << true << true << QStringList{confirmado};
        QTest::newRow("refused with 200")
            << Reply::json(
                   Json{{"success", false}, {"message", "La venta no tiene un pago en efectivo pendiente"}})
            << true << true << true << QStringList{"La venta no tiene un pago en efectivo pendiente"};
        // A folio in the answer does not make up for the missing "success"; nothing after the
        // confirmation may run.
        QTest::newRow("2xx without success") << Reply::json(Json{{"folio_dte", "1"}}) << true << true << true
                                             << QStringList{"Error al confirmar el pago en efectivo"};
    }
    void cashConfirmationChain() {
        QFETCH(Reply, answer);
        QFETCH(bool, enabled);
        QFETCH(bool, autoDrawer);
        QFETCH(bool, autoPrint);
        QFETCH(QStringList, notices);
        History f;
        // The open shift supplies the turno_id of 31 that the confirmation must send below.
        f.openShift(31);
        f.setPrinting(enabled, autoDrawer, autoPrint);
        TcpPrinterFake kitchen;
        // The printer must be listening before its port is written into the configuration below.
        kitchen.start();
        // Kitchen 1 is the one named by the sale's line, so the order for the cola is routed to
        // this fake printer and not to the receipt printer.
        f.t.device->setLatestImpresoras(Json::array({{{"id_cocina", 1},
                                                      {"direccion_ip", "127.0.0.1"},
                                                      {"puerto", kitchen.port()},
                                                      {"cocina", {{"nombre", "Barra"}, {"sucursal_id", 10}}},
                                                      {"id_sucursal", 10}}}));
        // The kiosk sale without "servir_llevar" (to take away); once paid the server lists it as "7".
        Json pending = venta(900, "8", {{"tipo_dte", 39}});
        pending.erase("servir_llevar");
        // Used up by the first load. The reply set with onJson below then serves the reload, so
        // the sale appears to change state on the server.
        f.t.office.enqueue("POST", kHistorial, Reply::json(ventas(Json::array({pending}))));
        // The buyer's name differs from the pending sale's, which later shows whether the printed
        // sale came from the reload or from the old list.
        Json paid = venta(900, "7", {{"tipo_dte", 39}, {"comprador", "Tótem 2 pagado"}});
        f.t.office.onJson("POST", kHistorial, ventas(Json::array({paid})));
        f.t.office.on("POST", kConfirmar, answer);
        auto c = f.controller();
        orvia::test::waitFor(c->cargarHistorial());
        // A baseline, because the shift may already have been checked while it was being opened.
        const int turnoChecks = f.t.office.countTo(kTurno);
        const auto out = orvia::test::waitFor(c->confirmarPagoEfectivoTotem(c->ventas().first()));
        COMPARE_JSON(f.lastBody(kConfirmar),
                     (Json{{"venta_id", 900}, {"sucursal_id", 10}, {"turno_id", 31}}));
        QCOMPARE(texts(out.notices), notices);
        // Derived from the expected notices: two of them, or a first one starting with "Pago",
        // mean that the row expects success.
        const bool ok = notices.size() > 1 || notices.first().startsWith(QStringLiteral("Pago"));
        QCOMPARE(out.notices.first().background, ok ? Theme::SuccessGreen : QColor::fromRgba(0xFFD32F2F));
        QVERIFY(!c->isBusy(HistorialVentasController::Operacion::Validar, 900));
        // After a refusal nothing else may happen: no reload, no drawer, no ticket, no kitchen
        // order and no shift refresh.
        if (!ok) {
            QCOMPARE(f.t.office.countTo(kHistorial), 1);
            QCOMPARE(f.receipt.connectionCount(), 0);
            QCOMPARE(kitchen.connectionCount(), 0);
            QCOMPARE(f.t.office.countTo(kTurno), turnoChecks);
            return;
        }
        QTRY_VERIFY(f.t.office.countTo(kTurno) > turnoChecks);
        QCOMPARE(f.t.office.countTo(kHistorial), 2);
        // The kitchen hears of the sale whatever the printer settings.
        QVERIFY(kitchen.waitForJobs(1));
        const QStringList comanda = EscPosReader::read(kitchen.lastJob()).texts();
        // The sale does not say whether it is to take away, and the kitchen order must then be
        // marked as such.
        QVERIFY2(!comanda.filter(QStringLiteral("PARA LLEVAR")).isEmpty(), qPrintable(comanda.join('\n')));
        QVERIFY(!comanda.filter(QStringLiteral("Bebida cola"), Qt::CaseInsensitive).isEmpty());

        const bool drawer = enabled && autoDrawer;
        const bool ticket = enabled && autoPrint;
        // The drawer opens once: by the cash ticket when one prints, else by a pulse of its own.
        const int jobs = ticket ? 1 : int(drawer);
        QVERIFY(f.receipt.waitForJobs(jobs));
        QCOMPARE(f.receipt.jobs().size(), jobs);
        int openings = 0;
        // Counts the jobs that contain a drawer command, so an opening inside the ticket weighs
        // the same as a separate pulse.
        for (const QByteArray& job : f.receipt.jobs())
            openings += EscPosReader::read(job).drawerPins.isEmpty() ? 0 : 1;
        QCOMPARE(openings, int(drawer));
        if (drawer && !ticket)
            QCOMPARE(f.receipt.jobs().first(), PrinterService::kDrawerPulse);
        if (!ticket) {
            QVERIFY(!out.impresa);
            return;
        }
        // The reloaded sale with the folio and link of the answer, printed as an original.
        QVERIFY(out.impresa);
        // This name exists only in the reloaded list, so the ticket was not built from the sale
        // passed in.
        QCOMPARE(out.impresa->comprador, QStringLiteral("Tótem 2 pagado"));
        // The reloaded sale has a null folio and no link, so these two values can only come from
        // the confirmation's answer.
        QCOMPARE(out.impresa->folioDte.value_or(QString()), QStringLiteral("4455"));
        QCOMPARE(out.impresa->dteLinkPdf.value_or(QString()), QStringLiteral("https://dte.cl/4455.pdf"));
        const EscPosReader::Document doc = EscPosReader::read(f.receipt.jobs().last());
        const QStringList lines = doc.texts();
        QVERIFY2(lines.contains(QStringLiteral("Boleta Nro: 4455")), qPrintable(lines.join('\n')));
        // A reprint carries the copy banner; this first ticket must not.
        QVERIFY(lines.filter(QStringLiteral("COPIA")).isEmpty());
        // The code may be printed as a native QR command or as a picture. The address can be read
        // back only from the former, so for the latter an image is accepted.
        QVERIFY(doc.qrCodes.contains(QStringLiteral("https://dte.cl/4455.pdf")) || !doc.images.isEmpty());
    }

    void reprintIsACopyOrVoided_data() {
        QTest::addColumn<Json>("sale");
        QTest::addColumn<QString>("banner");
        QTest::newRow("copy") << venta(812, "7", {{"monto_propina", 500}}) << "*** COPIA / REIMPRESION ***";
        // A voided sale prints its own banner in place of the copy one, so its paper cannot pass
        // for a valid receipt.
        QTest::newRow("voided") << venta(813, "9") << "***      VENTA ANULADA          ***";
    }
    void reprintIsACopyOrVoided() {
        QFETCH(Json, sale);
        QFETCH(QString, banner);
        History f;
        f.setPrinting(true, false, true);
        auto c = f.controller();
        const VentaHistorialModel v = VentaHistorialModel::fromJson(sale);
        const auto out = orvia::test::waitFor(c->reimprimirTicket(v));
        QCOMPARE(texts(out.notices), QStringList{"Ticket de reimpresión enviado a la impresora."});
        QVERIFY(f.receipt.waitForJobs(1));
        const QStringList lines = EscPosReader::read(f.receipt.lastJob()).texts();
        VERIFY_LINES_CONTAIN(lines, banner);
        // The stored moment (no zone: the shop's own clock) written as every document date.
        VERIFY_LINES_CONTAIN(lines, QStringLiteral("Fecha emision: 05/03/2025 13:10"));
        VERIFY_LINES_CONTAIN(lines, QStringLiteral("Cajero: Ana Cajera"));
        // With no folio, the ticket's number is the sale id.
        VERIFY_LINES_CONTAIN(lines, QStringLiteral("TICKET Nro: ") + QString::number(v.id));
        QVERIFY2(!lines.filter(QStringLiteral("Bebida cola")).isEmpty(), qPrintable(lines.join('\n')));
        // The lines as cart lines keep the sale's identifiers.
        QCOMPARE(HistorialVentasController::lineasDe(v).first().lineKey(),
                 QStringLiteral("hist_%1_5").arg(v.id));
    }

    // With printing disabled the reprint cannot succeed, and the user must be told so in red
    // instead of getting silence.
    void reprintFailureIsRed() {
        History f;
        f.setPrinting(false, false, false);
        auto c = f.controller();
        const auto out =
            orvia::test::waitFor(c->reimprimirTicket(VentaHistorialModel::fromJson(venta(1, "7"))));
        QCOMPARE(texts(out.notices), QStringList{"Error al reimprimir comprobante."});
        QCOMPARE(out.notices.first().background, QColor::fromRgba(0xFFD32F2F));
    }

    // Each operation marks its own sales: one sale's reprint under way leaves every other sale's
    // buttons, and the same sale's other operations, free.
    void busyIsPerSaleAndOperation() {
        History f;
        f.t.office.onJson("POST", kHistorial, ventas(Json::array({venta(1, "8"), venta(2, "8")})));
        HeldReply first, second;
        // Both answers are refusals, so no reload follows and the mark depends on the confirmation
        // request alone.
        f.t.office.enqueue("POST", kConfirmar, first.reply(Json{{"success", false}, {"message", "uno"}}));
        f.t.office.enqueue("POST", kConfirmar, second.reply(Json{{"success", false}, {"message", "dos"}}));
        auto c = f.controller();
        orvia::test::waitFor(c->cargarHistorial());
        using Op = HistorialVentasController::Operacion;
        auto run = [](HistorialVentasController* ctrl, VentaHistorialModel v, bool* done) -> QCoro::Task<> {
            co_await ctrl->confirmarPagoEfectivoTotem(v);
            *done = true;
        };
        bool d1 = false, d2 = false, d3 = false;
        auto t1 = run(c.get(), c->ventas().at(0), &d1);
        // Only once the request is on its way can the mark be checked in a known state.
        QTRY_VERIFY(first.arrived());
        QVERIFY(c->isBusy(Op::Validar, 1));
        QVERIFY(!c->isBusy(Op::Validar, 2));
        QVERIFY(!c->isBusy(Op::Anular, 1));
        auto t2 = run(c.get(), c->ventas().at(1), &d2);
        QTRY_VERIFY(second.arrived());
        // A second press on the first sale sends nothing more.
        auto t3 = run(c.get(), c->ventas().at(0), &d3);
        // The third call ends while the first is still held, so it was turned away at once and not
        // queued behind it.
        QTRY_VERIFY(d3);
        QCOMPARE(f.t.office.countTo(kConfirmar), 2);
        // The first to finish frees its own sale only.
        first.release();
        QTRY_VERIFY(d1);
        QVERIFY(!c->isBusy(Op::Validar, 1));
        QVERIFY(c->isBusy(Op::Validar, 2));
        second.release();
        QTRY_VERIFY(d2);
        QVERIFY(!c->isBusy(Op::Validar, 2));
    }

    // A sale confirmed or voided stays busy until the list shows it so: a second press while the
    // reload is slow sends nothing.
    void saleStaysBusyUntilTheListShowsIt_data() {
        QTest::addColumn<bool>("anular"); // else the cash confirmation
        QTest::newRow("cash confirmed") << false;
        QTest::newRow("voided") << true;
    }
    void saleStaysBusyUntilTheListShowsIt() {
        QFETCH(bool, anular);
        History f;
        f.answerPin("supervisor");
        // The list before the operation: a void starts from a paid sale, a confirmation from one
        // with its cash pending.
        f.t.office.enqueue("POST", kHistorial,
                           Reply::json(ventas(Json::array({venta(1, anular ? "7" : "8")}))));
        HeldReply reload;
        // The second load is held back, which stretches the moment between the server's success
        // and the list showing it.
        f.t.office.enqueue("POST", kHistorial,
                           reload.reply(ventas(Json::array({venta(1, anular ? "9" : "7")}))));
        f.t.office.onJson("POST", kConfirmar, Json{{"success", true}});
        f.t.office.onJson("POST", kAnular, Json{{"success", true}});
        // Answers the shift refresh that follows a cash confirmation.
        f.t.office.onJson("GET", kTurno, Json{{"success", true}, {"turno", nullptr}});
        auto c = f.controller();
        orvia::test::waitFor(c->cargarHistorial());
        using Op = HistorialVentasController::Operacion;
        const Op op = anular ? Op::Anular : Op::Validar;
        const QString path = anular ? kAnular : kConfirmar;
        // Both operations return the same kind of task, so the rest of the test can treat them
        // alike. The sale is moved into whichever is chosen.
        auto act = [anular](HistorialVentasController* ctrl, VentaHistorialModel v) {
            return anular ? ctrl->solicitarAnulacion(std::move(v))
                          : ctrl->confirmarPagoEfectivoTotem(std::move(v));
        };
        bool done = false;
        // This coroutine captures act, and captures live in the lambda object and not in the
        // coroutine's frame. The named variable must therefore stay in scope until the task has
        // finished.
        auto run = [act](HistorialVentasController* ctrl, VentaHistorialModel v, bool* d) -> QCoro::Task<> {
            co_await act(ctrl, std::move(v));
            *d = true;
        };
        auto t = run(c.get(), c->ventas().at(0), &done);
        // The reload is only requested after the operation itself succeeded, so from here on just
        // the list is out of date.
        QTRY_VERIFY(reload.arrived());
        // The list still shows the sale as it was: a second press sends nothing.
        QVERIFY(c->isBusy(op, 1));
        const auto second = orvia::test::waitFor(act(c.get(), c->ventas().at(0)));
        // The caller learns that nothing went out from this flag, and the count below confirms it
        // on the server's side.
        QVERIFY(!second.sent);
        QCOMPARE(f.t.office.countTo(path), 1);
        reload.release();
        QTRY_VERIFY(done);
        QVERIFY(!c->isBusy(op, 1));
        // The mark may be lifted only now that the list shows the sale as voided or paid, and so
        // no longer offers the same action.
        QVERIFY(anular ? c->ventas().at(0).esAnulada() : c->ventas().at(0).esEfectivoPagado());
    }

    // A link needs an http or https scheme and a host. The links come from server data, so local
    // files and programs must not reach the system's opener.
    void pdfOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://dte.cl/4455.pdf" << true;
        QTest::newRow("http") << "http://127.0.0.1:8000/dte/pdf/1.pdf" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        // The drive letter and colon can look like a URL scheme, so checking merely that some
        // scheme is present would let this through.
        QTest::newRow("program") << "C:\\Windows\\System32\\calc.exe" << false;
        QTest::newRow("no host") << "https:///x.pdf" << false;
    }
    void pdfOpensOnlyWebAddresses() {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        History f;
        auto c = f.controller();
        // The view would report success for any address, so a false result can only come from the
        // controller's own check.
        f.view.opens = true;
        QCOMPARE(c->abrirPdf(link), opened);
        // A refused link is stopped before the view is asked at all.
        QCOMPARE(f.view.opened.size(), opened ? 1 : 0);
    }

    // The header's history button asks for a staff PIN first; the dialog lists the branch's sales
    // and a reprint from its card reaches the printer.
    void headerOpensTheHistoryAfterAPin() {
        AppFixture f;
        // The user has a waiter's role: enough to open the history, not enough to void later in
        // this test.
        f.office.onJson("POST", kPin,
                        Json{{"success", true}, {"user", {{"id", 11}, {"name", "Pedro"}, {"rol", "mozo"}}}});
        f.office.onJson(
            "POST", kHistorial,
            ventas(Json::array(
                {venta(900, "8"),
                 venta(812, "7",
                       {{"tipo_dte", 39},
                        {"folio_dte", "4455"},
                        {"dte_link_pdf", "https://dte.cl/4455.pdf"},
                        {"monto_propina", 400}}),
                 venta(811, "9", {{"tipo_dte", 39}, {"folio_dte", "4454"}, {"dte_nc_folio", "31"}})})));
        TcpPrinterFake printer;
        startCounter(f, printer, true, QStringLiteral("historyButton"));
        // A failed check inside startCounter only leaves that helper, so the test must stop here
        // itself or go on with missing widgets.
        if (QTest::currentTestFailed())
            return;
        auto* button = f.find<QToolButton>("historyButton");
        QCOMPARE(button->toolTip(), QStringLiteral("Historial de Ventas (Reimprimir / Anular)"));
        tapOn(f.nav(), button);
        QTRY_VERIFY(f.modals()->findDialog("pinAuthDialog"));
        ModalDialog* pin = f.modals()->findDialog("pinAuthDialog");
        // Any staff member the server accepts opens the history.
        for (const char* k : {"1", "2", "3", "4"}) {
            auto* key = pin->findChild<QPushButton*>(QStringLiteral("key_") + k);
            QVERIFY2(key, k);
            tapOn(f.nav(), key);
        }
        QTRY_VERIFY(f.modals()->findDialog("historialVentasDialog"));
        QVERIFY(!f.modals()->findDialog("pinAuthDialog"));
        // A QPointer becomes null if the dialog is destroyed while the test waits, so a check can
        // fail cleanly instead of touching a dead widget.
        QPointer<ModalDialog> d = f.modals()->findDialog("historialVentasDialog");
        // The cards exist only after the load is answered, so the dialog being open is not enough.
        QTRY_VERIFY(d->findChild<QWidget*>("ventaCard_811"));
        COMPARE_JSON(f.office.requestsTo(kHistorial).last().json(), (Json{{"sucursal_id", 10}, {"dias", 1}}));
        QVERIFY2(d, "held widget d closed while the test waited");
        // Sale 900 is pending and gets the button to confirm its cash; 812 is already paid and
        // does not.
        QVERIFY(d->findChild<QPushButton*>("validarButton_900"));
        QVERIFY(!d->findChild<QPushButton*>("validarButton_812"));
        QVERIFY(d->findChild<QToolButton*>("pdfButton_812"));
        // The voided sale cannot be voided again but can still be reprinted.
        QVERIFY(!d->findChild<QToolButton*>("anularButton_811"));
        QVERIFY(d->findChild<QToolButton*>("reimprimirButton_811"));
        QCOMPARE(d->findChild<QPushButton*>("diasChip1")->isChecked(), true);
        QCOMPARE(d->findChild<QPushButton*>("estadoChip_todas")->isChecked(), true);
        QTest::qWait(30);
        saveScreenshot(f.nav(), QStringLiteral("historial_ventas_1366x768"));

        // With a text typed, the clear cross stands inside the field, on the text's line.
        QPointer field = d->findChild<QLineEdit*>("historialSearchField");
        QTest::keyClicks(field, QStringLiteral("812"));
        QPointer cross = d->findChild<QToolButton*>("historialSearchClear");
        QTRY_VERIFY(cross && cross->isVisible());
        QVERIFY2(cross, "held widget cross closed while the test waited");
        QVERIFY2(field, "held widget field closed while the test waited");
        // The cross's rectangle in the field's own coordinates, needed to compare the two whatever
        // the parent of the cross.
        const QRect at(cross->mapTo(field, QPoint(0, 0)), cross->size());
        // The cross must lie at least 4 pixels inside each edge, so it does not cover the field's
        // border.
        QVERIFY2(field->rect().adjusted(4, 4, -4, -4).contains(at),
                 qPrintable(
                     QStringLiteral("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())));
        // Allows 2 pixels between the two vertical centres, enough for rounding but not for a
        // cross that sits off the text's line.
        QVERIFY(qAbs(at.center().y() - field->rect().center().y()) <= 2);
        saveScreenshot(f.nav(), QStringLiteral("historial_ventas_search_1366x768"));
        tapOn(f.nav(), cross);
        QTRY_COMPARE(field->text(), QString());
        QVERIFY(!cross->isVisible());

        // A state chip reloads with its "estado".
        tapOn(f.nav(), d->findChild<QPushButton*>("estadoChip_pendientes_efectivo"));
        QTRY_VERIFY(f.office.requestsTo(kHistorial).last().json().value("estado", Json()) == Json("8"));
        // The reload may rebuild the cards, so buttons are looked up again by name and pointers
        // from before are not reused.
        QTRY_VERIFY(d->findChild<QToolButton*>("reimprimirButton_812"));
        QTest::qWait(30);

        tapOn(f.nav(), d->findChild<QToolButton*>("reimprimirButton_812"));
        QVERIFY(printer.waitForJobs(1));
        QTRY_COMPARE(f.snacks()->currentText(),
                     QStringLiteral("Ticket de reimpresión enviado a la impresora."));
        // Clears the notice, so the text checked after the void attempt cannot be this one still
        // on show.
        f.snacks()->hideCurrent();
        VERIFY_LINES_CONTAIN(EscPosReader::read(printer.lastJob()).texts(),
                             QStringLiteral("*** COPIA / REIMPRESION ***"));

        // The void asks for a supervisor's PIN: a waiter's is refused on the terminal.
        QTest::qWait(30); // the cards rebuilt after the reprint take their places
        tapOn(f.nav(), d->findChild<QToolButton*>("anularButton_812"));
        QTRY_VERIFY(f.modals()->findDialog("pinAuthDialog"));
        // A second PIN dialog, separate from the one that opened the history: having passed the
        // first grants no right to void.
        pin = f.modals()->findDialog("pinAuthDialog");
        for (const char* k : {"1", "2", "3", "4"})
            tapOn(f.nav(), pin->findChild<QPushButton*>(QStringLiteral("key_") + k));
        QTRY_COMPARE(f.snacks()->currentText(), HistorialVentasController::kSinPermiso);
        // The role is checked before the confirmation opens, so a waiter does not get to type a
        // reason in vain.
        QVERIFY(!f.modals()->findDialog("anulacionDialog"));
        QCOMPARE(f.office.countTo(kAnular), 0);

        tapOn(f.nav(), d->findChild<QToolButton*>("historialCloseButton"));
        QTRY_VERIFY(!f.modals()->findDialog("historialVentasDialog"));
    }

    // At 1024 px with a list long enough to scroll, every card keeps its whole border beside the
    // scroll bar and its buttons inside it.
    void cardsFitBesideTheScrollBarAt1024() {
        AppFixture f;
        // The user has no role at all and the history must still open, since entering it asks only
        // for an accepted PIN.
        f.office.onJson("POST", kPin, Json{{"success", true}, {"user", {{"id", 11}, {"name", "Pedro"}}}});
        Json list = Json::array();
        // Three rounds give nine cards, with ids 900 to 902, 800 to 802 and 700 to 702, mixing
        // pending, paid and voided sales so that the different sets of buttons are measured.
        for (int i = 0; i < 3; ++i) {
            // A kiosk sale with a long customer name beside its three buttons.
            list.push_back(venta(900 + i, "8",
                                 {{"comprador", "Distribuidora y Comercializadora del Pacífico Sur Ltda."}}));
            list.push_back(venta(800 + i, "7",
                                 {{"tipo_dte", 39},
                                  {"folio_dte", "4455"},
                                  {"dte_link_pdf", "https://dte.cl/4455.pdf"},
                                  {"monto_propina", 400}}));
            list.push_back(
                venta(700 + i, "9", {{"tipo_dte", 39}, {"folio_dte", "4454"}, {"dte_nc_folio", "31"}}));
        }
        f.office.onJson("POST", kHistorial, ventas(list));
        TcpPrinterFake printer;
        startCounter(f, printer, true, QStringLiteral("historyButton"));
        if (QTest::currentTestFailed())
            return;
        f.nav()->resize(1024, 768);
        QTRY_VERIFY(f.find<QToolButton>("historyButton")->isVisibleTo(f.nav()));
        tapOn(f.nav(), f.find<QToolButton>("historyButton"));
        QTRY_VERIFY(f.modals()->findDialog("pinAuthDialog"));
        // Here the digits come from the keyboard, whereas the other dialog tests tap the on-screen
        // keys.
        QTest::keyClicks(f.modals()->findDialog("pinAuthDialog"), QStringLiteral("1234"));
        QTRY_VERIFY(f.modals()->findDialog("historialVentasDialog"));
        QPointer<ModalDialog> d = f.modals()->findDialog("historialVentasDialog");
        // Sale 702 is the last in the list, so its card being there means the others have been
        // built as well.
        QTRY_VERIFY(d->findChild<QWidget*>("ventaCard_702"));
        QTest::qWait(30);
        QVERIFY2(d, "held widget d closed while the test waited");
        QPointer scroll = d->findChild<QScrollArea*>("historialList");
        QVERIFY(scroll);
        // The scroll bar takes width from the cards, so measuring before it is visible would prove
        // nothing.
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY2(scroll, "held widget scroll closed while the test waited");
        // A maximum of 0 means there is nothing to scroll sideways, so no content is wider than
        // the viewport.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        const QRect viewport = scroll->viewport()->rect();
        for (QFrame* card : d->findChildren<QFrame*>(QRegularExpression(QStringLiteral("^ventaCard_")))) {
            const QRect at(card->mapTo(scroll->viewport(), QPoint()), card->size());
            // QRect::right() is the last pixel inside the rectangle. Staying 2 below the
            // viewport's leaves two clear pixels beside the card's border.
            QVERIFY2(at.right() <= viewport.right() - 2, qPrintable(card->objectName()));
            for (QAbstractButton* b : card->findChildren<QAbstractButton*>()) {
                const QRect r(b->mapTo(card, QPoint()), b->size());
                // With a card 600 wide, a button's last pixel may be at 590 at most, which leaves
                // 9 pixels up to the card's own edge at 599.
                QVERIFY2(r.right() <= card->width() - 10, qPrintable(b->objectName()));
            }
        }
        saveScreenshot(f.nav(), QStringLiteral("historial_ventas_1024x768"));
    }

    void dismissedPinKeepsTheHistoryClosed() {
        AppFixture f;
        // The shift module is on and the shift check below returns no shift, which leads to the
        // opening dialog mentioned further down.
        f.office.onJson("POST", "/api/refreshProductosPorSucursal",
                        Json{{"Configuraciones", Json::array({{{"modulo_turnos", 1}}})},
                             {"categorias", Json::array()},
                             {"impresoras", Json::array()}});
        f.office.onJson("POST", kTurno, Json::object());
        f.office.onJson("POST", "/api/sucursales", Json{{"sucursales", Json::array()}});
        f.office.onJson("POST", kPin, Json{{"success", false}, {"message", "PIN inválido o no autorizado."}},
                        401);
        // The login must be stored before start(), so that the application comes up at the counter
        // without asking for one.
        f.storeLogin();
        f.start();
        QVERIFY(QTest::qWaitForWindowExposed(f.nav()));
        f.nav()->resize(1366, 768);
        // The button may not exist yet, so its presence is tested first; the visibility check
        // would otherwise dereference null.
        QTRY_VERIFY_WITH_TIMEOUT(f.find<QToolButton>("historyButton") &&
                                     f.find<QToolButton>("historyButton")->isVisibleTo(f.nav()),
                                 5000);
        // Without an open shift the start-up offers the opening dialog; it goes first.
        f.modals()->closeAll();
        tapOn(f.nav(), f.find<QToolButton>("historyButton"));
        QTRY_VERIFY(f.modals()->findDialog("pinAuthDialog"));
        QPointer<ModalDialog> pin = f.modals()->findDialog("pinAuthDialog");
        for (const char* k : {"9", "9", "9", "9"})
            tapOn(f.nav(), pin->findChild<QPushButton*>(QStringLiteral("key_") + k));
        // Four digits cause exactly one check without any confirm key being pressed.
        QTRY_COMPARE(f.office.countTo(kPin), 1);
        QVERIFY2(pin, "held widget pin closed while the test waited");
        // The refused PIN leaves the dialog open with its error, so closing it is up to the user,
        // as the next step does.
        QTRY_VERIFY(pin->findChild<QLabel*>("pinError") && pin->findChild<QLabel*>("pinError")->isVisible());
        pin->dismiss();
        // Gives a history dialog opened by mistake the time to appear; without this pause the
        // negative check would pass too early.
        QTest::qWait(50);
        QVERIFY(!f.modals()->findDialog("historialVentasDialog"));
        // Not even the list is requested: sales data stays on the server until a PIN has been
        // accepted.
        QCOMPARE(f.office.countTo(kHistorial), 0);
    }
};

// This main creates a full QApplication, which widgets need; the GUILESS variant would not be
// enough for the dialogs tested here.
QTEST_MAIN(HistorialVentasTest)
#include "test_historial_ventas.moc"
