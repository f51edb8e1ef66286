// The customer accounts dialog: its controller and the payment's controller against a fake back
// office, the payment receipt on a loopback printer, and the dialog opened from the counter's header.

#include "core/utils/app_formatters.h"
#include "counter/back_office_fixture.h"
#include "counter/counter_app.h"
#include "support/app_fixture.h"
#include "support/ui_test_helpers.h"
#include "ui/accounts/cuentas_corrientes_dialog.h"
#include "ui/common/theme.h"
#include "viewmodels/accounts/cuentas_corrientes_controller.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace orvia;
using namespace orvia::test;

// Checks customer accounts at two levels: the controllers alone against a fake back office, and
// the real dialogs opened from the counter. In the controller cases a payment runs from
// registrarAbono through the view's pedirAbono into an AbonoController, whose confirmar posts it,
// may print a receipt and says whether the dialog closes; a close makes the accounts controller
// reload its list. The five accounts of listaCuentas are shared by the loading, payment and dialog
// cases, so their balances decide many expected figures. Replies have to be registered on the fake
// office before the call that asks for them. Json and Reply are declared as metatypes so that they
// can be columns of the data tables.
Q_DECLARE_METATYPE(orvia::Json)
Q_DECLARE_METATYPE(Reply)

namespace {

const QString kCuentas = QStringLiteral("/api/cuentas-corrientes");
const QString kAbono = QStringLiteral("/api/cuentas-corrientes/abono");
const QString kRapido = QStringLiteral("/api/cuentas-corrientes/rapido");

// The tax id and phone are Json rather than text so that a case can pass nullptr and get a JSON
// null, as an account without them has. The state is fixed to "activo".
Json cuentaJson(qint64 id, const char* nombre, const char* tipo, Json rut, Json telefono, double limite,
                double saldo, double cupo = 0, Json beneficiarios = Json::array()) {
    // Each inner pair starts with a string, which is what makes the braces an object here and not
    // an array of arrays.
    return {{"id", id},
            {"nombre", nombre},
            {"tipo", tipo},
            {"rut", rut},
            {"telefono", telefono},
            {"limite_credito", limite},
            {"saldo_deudor", saldo},
            {"cupo_disponible", cupo},
            {"estado", "activo"},
            {"beneficiarios", beneficiarios}};
}

// Five accounts: two private with debt, a company with workers and debt, a company without
// debt, and a private account with a negative balance (a credit in the customer's favour).
Json listaCuentas() {
    // Json::array is spelled out so that the list stays an array of objects whatever its length;
    // plain braces are open to being read as an object or an array according to their contents.
    const Json trabajadores =
        Json::array({{{"id", 1}, {"nombre", "Pedro"}}, {{"id", 2}, {"nombre", "María"}}});
    // The balances add up to 25000 + 120000 + 8500 + 0 - 500 = 153000, and three of them are above
    // zero. Changing a balance here changes the totals, the debtor filter, the chips and the
    // payment cases that use the first account.
    return {{"success", true},
            {"cuentas",
             Json::array(
                 {cuentaJson(1, "Juan Pérez", "particular", "12345678-5", "+56 9 8765 4321", 100000, 25000,
                             75000),
                  cuentaJson(2, "Constructora Andes SpA", "empresa", "76543210-3", nullptr, 0, 120000, 0,
                             trabajadores),
                  cuentaJson(3, "Almacén Rosa", "particular", nullptr, "+56 9 1111 2222", 0, 8500),
                  cuentaJson(4, "Transportes Ruta 5", "empresa", "77111222-9", "22334455", 300000, 0, 300000),
                  cuentaJson(5, "Sofía Herrera", "particular", "18444555-6", nullptr, 80000, -500, 80000)})}};
}

// Builds a model directly, for cases that need no load from the office. Only the id, name, tax id
// and debt are set; the other fields keep the model's defaults.
CuentaCorrienteModel cuenta(qint64 id, double saldo, const char* nombre = "Juan Pérez",
                            std::optional<QString> rut = QStringLiteral("12345678-5")) {
    CuentaCorrienteModel c;
    c.id = id;
    c.nombre = QString::fromUtf8(nombre);
    c.rut = rut;
    c.saldoDeudor = saldo;
    return c;
}

// The dialog's side: the payment dialog and the quick form answer as a case sets them; unset,
// they are cancelled.
struct AccountsView : CuentasCorrientesView {
    // The view owns the callbacks. A lambda coroutine reads its captures from the lambda object
    // itself, so a callback must not be replaced while a task it started is still suspended.
    std::function<QCoro::Task<bool>(CuentaCorrienteModel)> abono;
    std::function<QCoro::Task<std::optional<CuentaCorrienteModel>>()> nuevaCuenta;

    QCoro::Task<bool> pedirAbono(CuentaCorrienteModel cuenta, std::function<void()>) override {
        // Calling an empty std::function throws, so an unset callback is answered here as a
        // cancel.
        if (!abono)
            co_return false;
        // The account was taken by value and lives in this coroutine's frame, so it can be moved
        // on to the callback without touching the caller's copy.
        const bool registrado = co_await abono(std::move(cuenta));
        co_return registrado;
    }
    QCoro::Task<std::optional<CuentaCorrienteModel>> pedirNuevaCuenta() override {
        // An empty optional stands for a cancelled form; the controller then neither reloads nor
        // gives a notice.
        if (!nuevaCuenta)
            co_return std::nullopt;
        std::optional<CuentaCorrienteModel> creada = co_await nuevaCuenta();
        co_return creada;
    }
};

// The context holds pointers into this fixture, so the fixture has to outlive the controllers
// built from it. The cases declare it first, which makes it the last of them to be destroyed.
struct Accounts : BackOfficeFixture {
    CuentasContext context() {
        return CuentasContext{
            .cuentas = &cuentas, .auth = t.auth.get(), .turno = &turno, .printer = printer.get()};
    }
    // Not connected by itself: a case that pays or creates an account through the accounts
    // controller has to pass it to setView first.
    AccountsView view;
};

// Keeps the order of the list, so comparing the result checks both which accounts are shown and in
// what order.
QStringList ids(const QList<CuentaCorrienteModel>& cuentas) {
    QStringList out;
    for (const CuentaCorrienteModel& c : cuentas)
        out << QString::number(c.id);
    return out;
}

} // namespace

// Qt Test runs each private slot as a case, once for every row of the slot with the same name and
// the _data suffix. Each run builds its own fixture, so no requests or replies carry over between
// rows.
class CuentasCorrientesTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first case, so widgets made later already find the theme applied.
    void initTestCase() { Theme::apply(*qApp); }

    void filtersAndSearchLeaveTheFiguresAlone_data() {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << "todos"
                             << "" << QStringList{"1", "2", "3", "4", "5"};
        // Being a debtor takes a balance above zero: account 4 owes 0 and account 5 has -500, so
        // both are left out.
        QTest::newRow("debtors") << "deudores"
                                 << "" << QStringList{"1", "2", "3"};
        QTest::newRow("private") << "particular"
                                 << "" << QStringList{"1", "3", "5"};
        QTest::newRow("companies") << "empresa"
                                   << "" << QStringList{"2", "4"};
        QTest::newRow("name in any case") << "todos"
                                          << "ROSA" << QStringList{"3"};
        // Only account 2's tax id, 76543210-3, contains these digits. The phone +56 9 8765 4321
        // would match too if its blanks were dropped, so the row also shows that phones are
        // searched as they are written.
        QTest::newRow("tax id") << "todos"
                                << "7654" << QStringList{"2"};
        QTest::newRow("phone") << "todos"
                               << "2233" << QStringList{"4"};
        // "Constructora" and "Ruta" both contain the letters, but account 4 has no debt. The
        // filter and the search must therefore both hold for an account to be shown.
        QTest::newRow("debtors whose name, tax id or phone has 'ru'") << "deudores"
                                                                      << "ru" << QStringList{"2"};
        QTest::newRow("companies with 'ru'") << "empresa"
                                             << "RU" << QStringList{"2", "4"};
        QTest::newRow("blanks count") << "todos"
                                      << " Pérez" << QStringList{"1"};
        QTest::newRow("no match") << "todos"
                                  << "zzz" << QStringList{};
    }
    void filtersAndSearchLeaveTheFiguresAlone() {
        QFETCH(QString, filtro);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        Accounts f;
        f.t.office.onJson("GET", kCuentas, listaCuentas());
        CuentasCorrientesController c(f.context());
        // A new controller counts as loading before any request is made, so an empty list at this
        // point does not mean that there are no accounts.
        QVERIFY(c.isLoading());
        const auto outcome = orvia::test::waitFor(c.cargarCuentas());
        QVERIFY(outcome.refreshed);
        QVERIFY(!c.isLoading());
        // The list is asked for one branch, whose id travels in the query; payments carry the same
        // 10 in their body as IdSucursal.
        QCOMPARE(f.t.office.requestsTo(kCuentas).last().queryValue("sucursal_id"), QStringLiteral("10"));
        c.setFiltro(filtro);
        c.setSearch(search);
        QCOMPARE(ids(c.cuentasFiltradas()), shown);
        // Over every loaded account, whatever is shown; a negative balance lowers the total.
        QCOMPARE(c.cuentas().size(), 5);
        // Accounts 1, 2 and 3. The credit of account 5 lowers the total below but does not make it
        // a debtor.
        QCOMPARE(c.cantidadDeudores(), 3);
        QCOMPARE(c.totalDeudaAcumulada(), 25000.0 + 120000 + 8500 - 500);
    }

    void failedLoadShowsNoAccounts_data() {
        QTest::addColumn<Reply>("reply");
        // Three ways to get no list: an error status, a successful answer lacking "cuentas", and a
        // body that is not JSON. All have to end in the same empty state.
        QTest::newRow("server error") << Reply::json(Json{{"message", "caído"}}, 500);
        QTest::newRow("no list") << Reply::json(Json{{"success", true}});
        QTest::newRow("not JSON") << Reply::text("<html>", 200, "text/html");
    }
    void failedLoadShowsNoAccounts() {
        QFETCH(Reply, reply);
        Accounts f;
        f.t.office.on("GET", kCuentas, reply);
        CuentasCorrientesController c(f.context());
        const auto outcome = orvia::test::waitFor(c.cargarCuentas());
        // A failed load gives no notice, not even for the 500 that brings a message. It still has
        // to end the loading state.
        QVERIFY(outcome.notices.isEmpty());
        QVERIFY(c.cuentas().isEmpty());
        QVERIFY(!c.isLoading());
        QCOMPARE(c.totalDeudaAcumulada(), 0.0);
    }

    void cardsShowLimitAndDebt_data() {
        QTest::addColumn<Json>("account");
        QTest::addColumn<QString>("identidad");
        QTest::addColumn<QString>("trabajadores");
        QTest::addColumn<QString>("limite");
        QTest::addColumn<QString>("disponible");
        QTest::addColumn<bool>("conDeuda");
        QTest::newRow("limited with debt")
            << cuentaJson(1, "Juan", "particular", "12345678-5", "+56 9 8765 4321", 100000, 25000, 75000)
            << "12345678-5 • Tel: +56 9 8765 4321"
            << ""
            << "$ 100.000"
            << "Disp: $ 75.000" << true;
        // With a limit of 0 the server's available credit is also 0, yet the card must say
        // unlimited; the limit decides the text, not cupo_disponible. The workers are counted from
        // the list, so entries with only an id are enough.
        QTest::newRow("limit 0 is unlimited")
            << cuentaJson(2, "Andes", "empresa", nullptr, nullptr, 0, 0, 0,
                          Json::array({{{"id", 1}}, {{"id", 2}}, {{"id", 3}}}))
            << "Sin RUT • Tel: S/N"
            << "3 trabajadores registrados"
            << "ILIMITADO"
            << "Disp: Ilimitado" << false;
        // The debt of 10 makes conDeuda true although there is no limit, so the two are
        // independent.
        QTest::newRow("negative limit is unlimited")
            << cuentaJson(3, "Rosa", "particular", nullptr, nullptr, -1, 10, 0) << "Sin RUT • Tel: S/N"
            << ""
            << "ILIMITADO"
            << "Disp: Ilimitado" << true;
        // An empty worker list leaves the line blank instead of announcing 0 workers, even for a
        // company.
        QTest::newRow("company without workers")
            << cuentaJson(4, "Ruta", "empresa", "1-9", "22", 5000, 0, 5000) << "1-9 • Tel: 22"
            << ""
            << "$ 5.000"
            << "Disp: $ 5.000" << false;
    }
    void cardsShowLimitAndDebt() {
        QFETCH(Json, account);
        QFETCH(QString, identidad);
        QFETCH(QString, trabajadores);
        QFETCH(QString, limite);
        QFETCH(QString, disponible);
        QFETCH(bool, conDeuda);
        // cardOf is static and works from the account alone, so these rows need neither a fixture
        // nor a load.
        const CuentaCard card = CuentasCorrientesController::cardOf(CuentaCorrienteModel::fromJson(account));
        QCOMPARE(card.identidad, identidad);
        QCOMPARE(card.trabajadores, trabajadores);
        QCOMPARE(card.limite, limite);
        QCOMPARE(card.disponible, disponible);
        QCOMPARE(card.conDeuda, conDeuda);
        QCOMPARE(card.tipoBadge, QString::fromStdString(account["tipo"].get<std::string>()).toUpper());
    }

    void chipsFollowTheDebt_data() {
        QTest::addColumn<double>("deuda");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("total");
        // A fixed amount gets a chip only when it is below the debt: 5000 and 10000 are below
        // 12000, 20000 is not.
        QTest::newRow("12000") << 12000.0 << QStringList{"Total Deuda", "$5.000", "$10.000"} << "12000";
        // An amount equal to the debt gets no chip of its own, since the total chip already pays
        // exactly that.
        QTest::newRow("exactly 5000") << 5000.0 << QStringList{"Total Deuda"} << "5000";
        QTest::newRow("exactly 20000")
            << 20000.0 << QStringList{"Total Deuda", "$5.000", "$10.000"} << "20000";
        // 20000 is just below 20000.75, so its chip appears, while the total chip drops the
        // fraction and carries 20000 as well.
        QTest::newRow("20000.75") << 20000.75 << QStringList{"Total Deuda", "$5.000", "$10.000", "$20.000"}
                                  << "20000";
    }
    void chipsFollowTheDebt() {
        QFETCH(double, deuda);
        QFETCH(QStringList, labels);
        QFETCH(QString, total);
        Accounts f;
        AbonoController a(f.context(), cuenta(1, deuda));
        QStringList got;
        for (const auto& chip : a.chips())
            got << chip.label;
        QCOMPARE(got, labels);
        // The first chip and deudaEntera must agree, because both stand for paying everything in
        // whole pesos.
        QCOMPARE(a.chips().first().value, total);
        QCOMPARE(a.deudaEntera(), total);
    }

    // What the amount field means, what the new balance shows, and what goes to the server.
    void paymentAmounts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("nuevoSaldo");
        QTest::addColumn<double>("sent"); // 0: refused, nothing sent
        QTest::addColumn<QString>("refusal");
        const QString cero = AbonoController::kMontoInvalido;
        const QString excede = QStringLiteral("El abono no puede superar la deuda actual de $ 12.000.");
        QTest::newRow("empty pays the whole debt") << "" << 0.0 << 12000.0 << "";
        QTest::newRow("blanks pay the whole debt") << "   " << 0.0 << 12000.0 << "";
        // The point groups thousands, so this is 3500 and the new balance is 12000 - 3500 = 8500.
        // Read as a decimal it would be 3.5.
        QTest::newRow("thousands point") << "3.500" << 8500.0 << 3500.0 << "";
        QTest::newRow("dollar sign and blanks") << " $3.500 " << 8500.0 << 3500.0 << "";
        QTest::newRow("exactly the debt") << "12000" << 0.0 << 12000.0 << "";
        QTest::newRow("comma is unreadable") << "3,5" << 12000.0 << 0.0 << cero;
        QTest::newRow("letters") << "mil" << 12000.0 << 0.0 << cero;
        QTest::newRow("zero") << "0" << 12000.0 << 0.0 << cero;
        QTest::newRow("negative") << "-100" << 12000.0 << 0.0 << cero;
        // This parses to 0.001, a positive number but less than one peso, and is refused like a
        // zero.
        QTest::newRow("part of a peso") << "1e-3" << 12000.0 << 0.0 << cero;
        // Simply removing the point would give 91005 and the message about exceeding the debt. The
        // expected message is the one for an invalid amount, so a point that does not group
        // thousands makes the text unreadable.
        QTest::newRow("a decimal point") << "9100.5" << 12000.0 << 0.0 << cero;
        // The displayed balance stops at 0 instead of showing -1, although the payment itself is
        // refused.
        QTest::newRow("above the debt") << "12001" << 0.0 << 0.0 << excede;
        // Here the display keeps the full 12000 instead of falling to 0 as for 12001, while the
        // refusal is still the one for exceeding the debt. The next row expects the same of a
        // number too large for a double.
        QTest::newRow("absurd") << "1e300" << 12000.0 << 0.0 << excede;
        QTest::newRow("not finite") << "1e999" << 12000.0 << 0.0 << excede;
    }
    void paymentAmounts() {
        QFETCH(QString, typed);
        QFETCH(double, nuevoSaldo);
        QFETCH(double, sent);
        QFETCH(QString, refusal);
        Accounts f;
        // Without "resultado" in the answer nothing is printed, so these rows deal with the amount
        // alone.
        f.t.office.onJson("POST", kAbono, Json{{"success", true}, {"mensaje", "ok"}});
        AbonoController a(f.context(), cuenta(7, 12000));
        a.monto = typed;
        QCOMPARE(a.nuevoSaldo(), nuevoSaldo);
        // The colour follows the displayed balance and not whether the amount is accepted: 12001
        // shows 0 and so gets the colour for a settled debt.
        QCOMPARE(a.nuevoSaldoColor(),
                 nuevoSaldo == 0 ? AbonoController::kSaldoCero : AbonoController::kSaldoPendiente);
        const AbonoController::Outcome o = orvia::test::waitFor(a.confirmar());
        // A refusal has to come before any request. The dialog stays open so that the amount can
        // be corrected.
        if (sent == 0) {
            QCOMPARE(o.kind, AbonoController::Outcome::Kind::Stay);
            QVERIFY(o.notice);
            QCOMPARE(o.notice->text, refusal);
            QCOMPARE(o.notice->durationMs, 4000);
            QCOMPARE(f.t.office.countTo(kAbono), 0);
            return;
        }
        QCOMPARE(o.kind, AbonoController::Outcome::Kind::Close);
        QCOMPARE(f.t.office.countTo(kAbono), 1);
        QCOMPARE(f.lastBody(kAbono)["monto"].get<double>(), sent);
    }

    // The request's means, shift, branch and note, and the receipt's balances when the answer
    // carries them, lacks them or has something else there.
    void paymentRequestAndReceipt_data() {
        QTest::addColumn<int>("medio");
        QTest::addColumn<QString>("nota");
        QTest::addColumn<bool>("imprimir");
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QString>("anterior"); // empty: nothing printed
        QTest::addColumn<QString>("nuevo");
        // These differ on purpose from the local figures, 12000 before and 12000 - 5000 = 7000
        // after, so the printed amounts tell whether the server's balances or the local ones were
        // used.
        const Json balances = {{"saldo_anterior", 13000}, {"saldo_nuevo", 8000}};
        QTest::newRow("cash with the server's balances")
            << 1 << " pago parcial " << true << Json{{"success", true}, {"resultado", balances}} << "$ 13.000"
            << "$ 8.000";
        QTest::newRow("card, balances missing")
            << 2 << "" << true << Json{{"success", true}, {"resultado", Json::object()}} << "$ 12.000"
            << "$ 7.000";
        QTest::newRow("transfer, balances unreadable")
            << 3 << "" << true
            << Json{{"success", true}, {"resultado", {{"saldo_anterior", "n/a"}, {"saldo_nuevo", nullptr}}}}
            << "$ 12.000"
            << "$ 7.000";
        QTest::newRow("balances as text")
            << 1 << "" << true
            << Json{{"success", true}, {"resultado", {{"saldo_anterior", "12000"}, {"saldo_nuevo", "7000"}}}}
            << "$ 12.000"
            << "$ 7.000";
        QTest::newRow("no resultado prints nothing") << 1 << "" << true << Json{{"success", true}} << ""
                                                     << "";
        QTest::newRow("switch off prints nothing")
            << 1 << "" << false << Json{{"success", true}, {"resultado", balances}} << ""
            << "";
    }
    void paymentRequestAndReceipt() {
        QFETCH(int, medio);
        QFETCH(QString, nota);
        QFETCH(bool, imprimir);
        QFETCH(Json, answer);
        QFETCH(QString, anterior);
        QFETCH(QString, nuevo);
        Accounts f;
        // The shift has to be open before the payment, since its id is expected in the request as
        // turno_id.
        f.openShift(31);
        f.t.office.onJson("POST", kAbono, answer);
        AbonoController a(f.context(), cuenta(7, 12000));
        a.monto = QStringLiteral("5.000");
        a.medio = medioPagoDeCodigo(medio);
        a.nota = nota;
        a.imprimir = imprimir;
        const AbonoController::Outcome o = orvia::test::waitFor(a.confirmar());
        QCOMPARE(o.kind, AbonoController::Outcome::Kind::Close);
        Json expected = {{"cuenta_id", 7},
                         {"monto", 5000.0},
                         {"medio_pago", textoAbonoDe(medioPagoDeCodigo(medio)).toStdString()},
                         {"turno_id", 31},
                         {"IdSucursal", 10}};
        // The note is sent trimmed, and a blank one leaves the key out altogether instead of
        // sending an empty text. The comparison covers the whole body, so an extra key would fail
        // it.
        if (!nota.trimmed().isEmpty())
            expected["descripcion"] = nota.trimmed().toStdString();
        COMPARE_JSON(f.lastBody(kAbono), expected);
        if (anterior.isEmpty()) {
            // The print is awaited before the dialog closes: none was started.
            QCOMPARE(f.receipt.connectionCount(), 0);
            return;
        }
        QVERIFY(f.receipt.waitForJobs(1));
        const EscPosReader::Document doc = EscPosReader::read(f.receipt.lastJob());
        const QStringList lines = doc.texts();
        // Rebuilds a receipt line of 42 columns with the label at the left and the amount at the
        // right. "SALDO ANTERIOR:" has 15 characters and "$ 13.000" has 8, which leaves 19 blanks
        // between them.
        auto row = [](const QString& l, const QString& r) {
            return l + QString(42 - l.size() - r.size(), u' ') + r;
        };
        QVERIFY2(lines.contains(row("SALDO ANTERIOR:", anterior)), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains(row("NUEVO SALDO DEUDOR:", nuevo)), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains(QStringLiteral("CENTRO")), qPrintable(lines.join('\n')));
        // The text stops before the accented letter of the surname, so the check does not depend
        // on how the printer's encoding of it is read back.
        QVERIFY(!lines.filter(QStringLiteral("Juan P")).isEmpty());
        QVERIFY(!lines.filter(QStringLiteral("Ana Cajera")).isEmpty());
    }

    void refusedPaymentKeepsTheDialog_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        // Success is judged by the body and not only by the status: a 200 with success false is a
        // refusal and shows the server's own words.
        QTest::newRow("business rule with 200")
            << Reply::json(Json{{"success", false}, {"message", "La cuenta está suspendida."}})
            << "La cuenta está suspendida.";
        QTest::newRow("422 with a message")
            << Reply::json(Json{{"message", "El monto del abono debe ser mayor a 0."}}, 422)
            << "El monto del abono debe ser mayor a 0.";
        QTest::newRow("500 without a message")
            << Reply::json(Json::object(), 500) << "Error en el servidor (500)";
        // A null body confirms nothing, so it counts as a failure and the general message is
        // shown.
        QTest::newRow("200 without a body") << Reply::json(Json(nullptr)) << "Error al registrar abono.";
    }
    void refusedPaymentKeepsTheDialog() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        Accounts f;
        f.t.office.onJson("GET", kCuentas, listaCuentas());
        f.t.office.on("POST", kAbono, reply);
        CuentasCorrientesController c(f.context());
        orvia::test::waitFor(c.cargarCuentas());
        // Kept outside the callback because registrarAbono returns only its own outcome, while the
        // refusal's notice belongs to the payment controller.
        std::optional<AbonoController::Outcome> abono;
        c.setView(&f.view);
        f.view.abono = [&](CuentaCorrienteModel cuenta) -> QCoro::Task<bool> {
            // The controller lives in the coroutine's frame and so survives the wait for the
            // answer. The amount stays empty, which means that the whole debt of 25000 is paid.
            AbonoController a(f.context(), cuenta);
            abono = co_await a.confirmar();
            co_return abono->kind == AbonoController::Outcome::Kind::Close;
        };
        const auto outcome = orvia::test::waitFor(c.registrarAbono(c.cuentas().first()));
        QVERIFY(abono);
        QCOMPARE(abono->kind, AbonoController::Outcome::Kind::Stay);
        QCOMPARE(abono->notice->text, message);
        QCOMPARE(abono->notice->background, QColor::fromRgba(0xFFD32F2F));
        // Nothing reloads and nothing is printed.
        QVERIFY(!outcome.refreshed);
        QVERIFY(outcome.notices.isEmpty());
        // The one request is the load made at the start of the case.
        QCOMPARE(f.t.office.countTo(kCuentas), 1);
        QCOMPARE(f.receipt.connectionCount(), 0);
    }

    void registeredPaymentReloadsTheList() {
        Accounts f;
        f.t.office.onJson("GET", kCuentas, listaCuentas());
        // No "resultado" here either: a payment counts as registered even when the answer has no
        // balances, and only the receipt is left out.
        f.t.office.onJson("POST", kAbono, Json{{"success", true}});
        CuentasCorrientesController c(f.context());
        orvia::test::waitFor(c.cargarCuentas());
        c.setView(&f.view);
        f.view.abono = [&](CuentaCorrienteModel cuenta) -> QCoro::Task<bool> {
            AbonoController a(f.context(), cuenta);
            const auto o = co_await a.confirmar();
            co_return o.kind == AbonoController::Outcome::Kind::Close;
        };
        const auto outcome = orvia::test::waitFor(c.registrarAbono(c.cuentas().first()));
        QVERIFY(outcome.refreshed);
        // One load from the start of the case and one after the payment.
        QCOMPARE(f.t.office.countTo(kCuentas), 2);
        QCOMPARE(outcome.notices.size(), 1);
        QCOMPARE(outcome.notices.first().text, CuentasCorrientesController::kAbonoRegistrado);
        QCOMPARE(outcome.notices.first().background, QColor::fromRgba(0xFF16A34A));
        QCOMPARE(outcome.notices.first().durationMs, 4000);
        // The payment dialog cancelled: nothing happens.
        f.view.abono = [](CuentaCorrienteModel) -> QCoro::Task<bool> { co_return false; };
        const auto cancelled = orvia::test::waitFor(c.registrarAbono(c.cuentas().first()));
        QVERIFY(cancelled.notices.isEmpty());
        QCOMPARE(f.t.office.countTo(kCuentas), 2);
    }

    void secondPressWhilePayingIsIgnored() {
        Accounts f;
        // Holds the office's answer back until release, which keeps the first payment under way
        // for as long as the case needs.
        HeldReply held;
        f.t.office.on("POST", kAbono, held.reply(Json{{"success", true}}));
        AbonoController a(f.context(), cuenta(7, 12000));
        std::optional<AbonoController::Outcome> first;
        // The lambda captures nothing and takes pointers as arguments. Arguments are copied into
        // the coroutine's frame, so the task does not depend on the lambda object; the controller
        // and the result must still outlive it.
        auto run = [](AbonoController* ctrl, std::optional<AbonoController::Outcome>* out) -> QCoro::Task<> {
            *out = co_await ctrl->confirmar();
        };
        auto t1 = run(&a, &first);
        // A QCoro task starts running as soon as it is called, so the controller is already
        // submitting here, before the event loop has turned.
        QVERIFY(a.isSubmitting());
        // The second call has to finish while the first answer is still held, since the release
        // comes only afterwards. It must therefore return at once and not queue behind the first.
        const auto second = orvia::test::waitFor(a.confirmar());
        QCOMPARE(second.kind, AbonoController::Outcome::Kind::Ignored);
        QTRY_VERIFY(held.arrived());
        held.release();
        QTRY_VERIFY(first.has_value());
        QCOMPARE(first->kind, AbonoController::Outcome::Kind::Close);
        QCOMPARE(f.t.office.countTo(kAbono), 1);
    }

    void newAccountReloadsAndNamesIt() {
        Accounts f;
        f.t.office.onJson("GET", kCuentas, listaCuentas());
        CuentasCorrientesController c(f.context());
        orvia::test::waitFor(c.cargarCuentas());
        c.setView(&f.view);
        // The form's result is taken as an account that already exists, so the controller only
        // reloads the list and names the account in its notice.
        f.view.nuevaCuenta = []() -> QCoro::Task<std::optional<CuentaCorrienteModel>> {
            co_return cuenta(9, 0, "Ferretería Sur");
        };
        const auto outcome = orvia::test::waitFor(c.crearNuevoCliente());
        QCOMPARE(f.t.office.countTo(kCuentas), 2);
        QCOMPARE(outcome.notices.size(), 1);
        QCOMPARE(outcome.notices.first().text,
                 QStringLiteral("Cuenta de Ferretería Sur creada exitosamente."));
        f.view.nuevaCuenta = []() -> QCoro::Task<std::optional<CuentaCorrienteModel>> {
            co_return std::nullopt;
        };
        // Cancelling gives neither a notice nor a third load.
        QVERIFY(orvia::test::waitFor(c.crearNuevoCliente()).notices.isEmpty());
        QCOMPARE(f.t.office.countTo(kCuentas), 2);
    }

    void lateAnswerAfterClosingChangesNothing() {
        Accounts f;
        HeldReply held;
        f.t.office.on("GET", kCuentas, held.reply(listaCuentas()));
        CuentasCorrientesController c(f.context());
        std::optional<CuentasCorrientesController::Outcome> out;
        auto run = [](CuentasCorrientesController* ctrl,
                      std::optional<CuentasCorrientesController::Outcome>* o) -> QCoro::Task<> {
            *o = co_await ctrl->cargarCuentas();
        };
        auto t = run(&c, &out);
        QTRY_VERIFY(held.arrived());
        // The order matters: the request has reached the office, the screen goes away, and only
        // then does the answer come. The task must still finish, but without storing the five
        // accounts or reporting a refresh.
        c.screenGone();
        held.release();
        QTRY_VERIFY(out.has_value());
        QVERIFY(!out->refreshed);
        QVERIFY(c.cuentas().isEmpty());
    }

    // The header's accounts button opens the dialog; a payment there goes to the server, prints
    // its receipt and reloads the list.
    void headerOpensTheAccounts() {
        AppFixture f;
        f.office.onJson("GET", kCuentas, listaCuentas());
        f.office.onJson(
            "POST", kAbono,
            Json{{"success", true}, {"resultado", {{"saldo_anterior", 25000}, {"saldo_nuevo", 15000}}}});
        TcpPrinterFake printer;
        startCounter(f, printer, false, QStringLiteral("cuentasButton"));
        // A failed check inside a helper returns from that helper alone, so the case has to stop
        // itself before using a counter that did not start.
        if (QTest::currentTestFailed())
            return;
        auto* button = f.find<QToolButton>("cuentasButton");
        QCOMPARE(button->toolTip(), QStringLiteral("Cuentas Corrientes & Fiados"));
        tapOn(f.nav(), button);
        QTRY_VERIFY(f.modals()->findDialog("cuentasCorrientesDialog"));
        // The pointer turns null if the dialog is destroyed while the event loop runs, so a later
        // check can fail cleanly instead of reading a deleted widget.
        QPointer<ModalDialog> d = f.modals()->findDialog("cuentasCorrientesDialog");
        // The dialog can be there before its list is, so the case waits for the last account's
        // card before reading the figures.
        QTRY_VERIFY(d->findChild<QWidget*>("cuentaCard_5"));
        QVERIFY2(d, "held widget d closed while the test waited");
        QCOMPARE(d->findChild<QLabel*>("totalCuentasValue")->text(), QStringLiteral("5"));
        QCOMPARE(d->findChild<QLabel*>("clientesConDeudaValue")->text(), QStringLiteral("3"));
        QCOMPARE(d->findChild<QLabel*>("deudaTotalValue")->text(), QStringLiteral("$ 153.000"));
        // Account 4 owes nothing, so there is nothing to pay on it.
        QVERIFY(!d->findChild<QPushButton*>("abonarButton_4")->isEnabled());
        QTest::qWait(30);
        saveScreenshot(f.nav(), QStringLiteral("cuentas_corrientes_1366x768"));

        // The search narrows the list at once; the figures stay.
        QPointer search = d->findChild<QLineEdit*>("cuentasSearchField");
        // Only "Constructora Andes SpA" matches, whatever the case of the letters. The card of
        // account 1 has to disappear while the total stays at 5.
        search->setText(QStringLiteral("andes"));
        QTRY_VERIFY(!d->findChild<QWidget*>("cuentaCard_1"));
        QVERIFY(d->findChild<QWidget*>("cuentaCard_2"));
        QCOMPARE(d->findChild<QLabel*>("totalCuentasValue")->text(), QStringLiteral("5"));
        QVERIFY2(search, "held widget search closed while the test waited");
        search->clear();
        QTRY_VERIFY(d->findChild<QWidget*>("cuentaCard_1"));
        QTest::qWait(30); // the new cards take their places on the next turns of the loop

        tapOn(f.nav(), d->findChild<QPushButton*>("abonarButton_1"));
        QTRY_VERIFY(f.modals()->findDialog("abonoDialog"));
        QPointer<ModalDialog> p = f.modals()->findDialog("abonoDialog");
        QTest::qWait(30);
        QVERIFY2(p, "held widget p closed while the test waited");
        QPointer monto = p->findChild<QLineEdit*>("abonoMontoField");
        // The empty field offers the whole debt as its placeholder, and an empty amount pays
        // exactly that, which is why the new balance already reads 0.
        QCOMPARE(monto->placeholderText(), QStringLiteral("25000"));
        QCOMPARE(p->findChild<QLabel*>("abonoNuevoSaldo")->text(), QStringLiteral("$ 0"));
        // Chips are numbered from 0, and a debt of 25000 gives the total, 5000, 10000 and 20000.
        // Number 2 is therefore 10000, which leaves 25000 - 10000 = 15000.
        tapOn(f.nav(), p->findChild<QPushButton*>("abonoChip_2")); // "$10.000"
        QCOMPARE(monto->text(), QStringLiteral("10000"));
        QCOMPARE(p->findChild<QLabel*>("abonoNuevoSaldo")->text(), QStringLiteral("$ 15.000"));
        tapOn(f.nav(), p->findChild<QPushButton*>("abonoMedio2"));
        saveScreenshot(f.nav(), QStringLiteral("cuentas_abono_1366x768"));
        tapOn(f.nav(), p->findChild<QPushButton*>("abonoConfirm"));
        QTRY_VERIFY(!f.modals()->findDialog("abonoDialog"));
        // The button for means 2 has to reach the server as this word. The controller's cases
        // build their expected word with textoAbonoDe, so the literal is checked here.
        COMPARE_JSON(f.office.requestsTo(kAbono).last().json()["medio_pago"], Json("tarjeta"));
        COMPARE_JSON(f.office.requestsTo(kAbono).last().json()["turno_id"], Json(12));
        QVERIFY(printer.waitForJobs(1));
        QTRY_COMPARE(f.snacks()->currentText(), CuentasCorrientesController::kAbonoRegistrado);
        // The opening load and the reload after the payment are the least that must have happened.
        QVERIFY(f.office.countTo(kCuentas) >= 2);

        tapOn(f.nav(), d->findChild<QToolButton*>("cuentasCloseButton"));
        QTRY_VERIFY(!f.modals()->findDialog("cuentasCorrientesDialog"));
    }

    // At the smallest till the accounts and the payment on account show their ways out without
    // scrolling.
    void waysOutInViewAt1024x768() {
        AppFixture f;
        f.office.onJson("GET", kCuentas, listaCuentas());
        TcpPrinterFake printer;
        startCounter(f, printer, false, QStringLiteral("cuentasButton"));
        if (QTest::currentTestFailed())
            return;
        // The window shrinks before the dialogs open, so they are laid out for the small size from
        // the start.
        f.nav()->resize(1024, 768);
        // A failed check in here leaves only the lambda: the case is marked as failed, but the
        // steps after the call still run.
        const auto inView = [&](const QPointer<ModalDialog>& dialog,
                                std::initializer_list<const char*> names) {
            QVERIFY2(dialog, "the dialog closed while the test waited");
            // Layout changes wait in the event queue. Delivering them first makes sure that
            // positions are measured on the finished layout and not on an earlier one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            for (const char* name : names)
                QVERIFY2(shownWhole(f.nav(), dialog->findChild<QWidget*>(QString::fromLatin1(name))), name);
        };
        tapOn(f.nav(), f.find<QToolButton>("cuentasButton"));
        QTRY_VERIFY(f.modals()->findDialog("cuentasCorrientesDialog"));
        QPointer<ModalDialog> d = f.modals()->findDialog("cuentasCorrientesDialog");
        QTRY_VERIFY(d && d->findChild<QWidget*>("cuentaCard_1"));
        QTest::qWait(30);
        inView(d, {"cuentasCloseButton"});
        tapOn(f.nav(), d->findChild<QPushButton*>("abonarButton_1"));
        QTRY_VERIFY(f.modals()->findDialog("abonoDialog"));
        QPointer<ModalDialog> p = f.modals()->findDialog("abonoDialog");
        QTest::qWait(30);
        inView(p, {"abonoCancel", "abonoConfirm"});
        saveScreenshot(f.nav(), QStringLiteral("cuentas_abono_1024x768"));
        tapOn(f.nav(), p->findChild<QPushButton*>("abonoCancel"));
        QTRY_VERIFY(!f.modals()->findDialog("abonoDialog"));
    }

    // A payment on its way holds its dialog; taken after a close anyway, it still reloads the debt,
    // so a second payment of the same debt is checked against what is owed now.
    void paymentOnItsWayHoldsTheDialogAndItsAnswerReloads() {
        AppFixture f;
        f.office.onJson("GET", kCuentas, listaCuentas());
        HeldReply held;
        f.office.on("POST", kAbono, held.reply(Json{{"success", true}}));
        TcpPrinterFake printer;
        startCounter(f, printer, false, QStringLiteral("cuentasButton"));
        if (QTest::currentTestFailed())
            return;
        tapOn(f.nav(), f.find<QToolButton>("cuentasButton"));
        QTRY_VERIFY(f.modals()->findDialog("cuentasCorrientesDialog"));
        QPointer<ModalDialog> d = f.modals()->findDialog("cuentasCorrientesDialog");
        QTRY_VERIFY(d->findChild<QWidget*>("cuentaCard_1"));
        QTest::qWait(30);
        QVERIFY2(d, "held widget d closed while the test waited");
        tapOn(f.nav(), d->findChild<QPushButton*>("abonarButton_1"));
        QTRY_VERIFY(f.modals()->findDialog("abonoDialog"));
        QPointer<ModalDialog> p = f.modals()->findDialog("abonoDialog");
        QTest::qWait(30);
        tapOn(f.nav(), p->findChild<QPushButton*>("abonoConfirm")); // the whole debt, 25,000
        // The payment must really be at the office before the attempts to close start; earlier
        // ones would test a dialog that is not yet waiting for an answer.
        QTRY_VERIFY(held.arrived());

        auto* cancel = p->findChild<QPushButton*>("abonoCancel");
        QVERIFY(!cancel->isEnabled());
        // The click on a disabled button has no effect. Together with Escape and a tap outside, it
        // covers the ways a user could try to leave.
        cancel->click();
        QTest::keyClick(p->focusWidget() ? p->focusWidget() : p.data(), Qt::Key_Escape);
        tapAt(f.nav(), QPoint(4, 4)); // on the barrier, outside the dialog
        QTest::qWait(30);
        QVERIFY(p && !p->isDone());

        // Closed by the program meanwhile (a forced close of every dialog would do the same).
        const int loads = f.office.countTo(kCuentas);
        // The fake office must know the paid state before the held answer is released, because the
        // reload follows that answer and has to bring a debt of 0.
        Json pagada = listaCuentas();
        pagada["cuentas"][0]["saldo_deudor"] = 0;
        f.office.onJson("GET", kCuentas, pagada);
        // Closes the dialog from code, past the hold that stopped the user. The payment is still
        // unanswered at this point.
        p->dismiss();
        QTRY_VERIFY(!f.modals()->findDialog("abonoDialog"));
        held.release();
        QTRY_COMPARE(f.office.countTo(kCuentas), loads + 1);
        // The cards are rebuilt by the reload, so the button is looked up afresh on every try.
        QTRY_VERIFY([d] {
            const auto* abonar = d->findChild<QPushButton*>("abonarButton_1");
            return abonar && !abonar->isEnabled();
        }());
    }
};

// Supplies main with the application object that the theme and the widgets need. The generated moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(CuentasCorrientesTest)
#include "test_cuentas_corrientes.moc"
