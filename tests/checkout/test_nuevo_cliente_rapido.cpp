// The quick customer account form: its checks and request as a table against a fake back office,
// then the form itself in a 1366x768 window, driven by object name.

#include "data/api_test_env.h"
#include "data/services/cuenta_corriente_service.h"
#include "support/terminal_fixture.h"
#include "support/ui_test_helpers.h"
#include "ui/checkout/nuevo_cliente_rapido_dialog.h"
#include "ui/common/modal_host.h"
#include "ui/common/theme.h"
#include "viewmodels/accounts/nuevo_cliente_rapido_controller.h"
#include "wait_for.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <qcoro/qcorotask.h>

using namespace orvia;
using namespace orvia::test;

// Qt Test columns carry their values by meta type, so the types used in addColumn and QFETCH are
// declared here. The macro specialises a Qt template and has to stand at global scope, ahead of
// the unnamed namespace.
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(NuevoClienteRapidoOrigen)
Q_DECLARE_METATYPE(NuevoClienteRapidoController::Outcome::Kind)

namespace {
// One path serves both the fake's routes and the lookups of what was sent, so the two cannot drift
// apart.
const QString kRapido = QStringLiteral("/api/cuentas-corrientes/rapido");

using Kind = NuevoClienteRapidoController::Outcome::Kind;

// The answer's name and type are fixed whatever the form sent, so the tests tell accounts apart by
// id alone. A delay keeps the request open long enough to press or cancel meanwhile.
Reply created(qint64 id = 77, int delayMs = 0) {
    Reply r = Reply::json(Json{{"cuenta", {{"id", id}, {"nombre", "Ana Pérez"}, {"tipo", "particular"}}}});
    r.delayMs = delayMs;
    return r;
}
} // namespace

// Tests that send a request build their own server, directly or inside Screen, so request counts
// start from zero in each. Screen can be declared at the end because inline bodies are compiled
// once the class is complete.
class NuevoClienteRapidoTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the widths and the fit measured later are those of the
    // themed widgets.
    void initTestCase() { Theme::apply(*qApp); }

    // Rows refused on the till still get a reply that would create the account: a request that
    // slipped through would show as the wrong kind, not as some other failure.
    void submit_data() {
        QTest::addColumn<NuevoClienteRapidoOrigen>("origen");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("rut");
        QTest::addColumn<QString>("telefono");
        QTest::addColumn<QString>("limite");
        QTest::addColumn<bool>("empresa");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<Kind>("kind");
        // Empty for Created and also for Ignored, which says nothing to the user.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("body"); // empty: no request
        const auto checkout = NuevoClienteRapidoOrigen::Checkout;
        const auto cuentas = NuevoClienteRapidoOrigen::CuentasCorrientes;
        using C = NuevoClienteRapidoController;

        // The blanks around the name are trimmed, and the empty tax id and phone leave their keys
        // out altogether. Bodies are compared byte for byte, so key order and the form 50000.0
        // count too.
        QTest::newRow("empty limit from checkout is the suggested one")
            << checkout << " Ana Pérez "
            << ""
            << ""
            << "" << false << created() << Kind::Created << ""
            << QByteArray(
                   R"({"nombre":"Ana Pérez","tipo":"particular","limite_credito":50000.0,"IdSucursal":10})");
        // A limit of blanks counts as empty; for this opener empty means 0.0, where checkout would
        // send 50000.0.
        QTest::newRow("empty limit from the accounts dialog is no limit")
            << cuentas << "Ana Pérez"
            << ""
            << ""
            << "  " << false << created() << Kind::Created << ""
            << QByteArray(
                   R"({"nombre":"Ana Pérez","tipo":"particular","limite_credito":0.0,"IdSucursal":10})");
        QTest::newRow("zero from the accounts dialog is no limit")
            << cuentas << "Ana Pérez"
            << ""
            << ""
            << "0" << false << created() << Kind::Created << ""
            << QByteArray(
                   R"({"nombre":"Ana Pérez","tipo":"particular","limite_credito":0.0,"IdSucursal":10})");
        // The sign is dropped and the point read as a thousands mark: "$120.000" becomes 120000.0,
        // not 120.
        QTest::newRow("thousands points and peso sign")
            << checkout << "Ana Pérez"
            << ""
            << ""
            << "$120.000" << false << created() << Kind::Created << ""
            << QByteArray(
                   R"({"nombre":"Ana Pérez","tipo":"particular","limite_credito":120000.0,"IdSucursal":10})");
        // At checkout a typed zero differs from an empty field: zero sends 0.0, empty sends
        // 50000.0.
        QTest::newRow("zero is no limit")
            << checkout << "Ana Pérez"
            << ""
            << ""
            << "0" << false << created() << Kind::Created << ""
            << QByteArray(
                   R"({"nombre":"Ana Pérez","tipo":"particular","limite_credito":0.0,"IdSucursal":10})");
        // Only the outer blanks go; the points and hyphen of the tax id and the inner spaces of
        // the phone are sent as they are. The last digit holds: 12345678 weighted 2 to 7 from the
        // right sums to 138, 138 mod 11 is 6, and 11 - 6 = 5.
        QTest::newRow("tax id as typed, phone, company")
            << cuentas << "Ferreteria Sur"
            << " 12.345.678-5 "
            << " +56 9 1234 5678 "
            << "50.000" << true << created() << Kind::Created << ""
            << QByteArray(R"({"nombre":"Ferreteria Sur","tipo":"empresa","limite_credito":50000.0,)"
                          R"("rut":"12.345.678-5","telefono":"+56 9 1234 5678","IdSucursal":10})");
        // A number with letters in front is not held to the RUT check digit, so a foreign customer
        // can still be entered.
        QTest::newRow("a foreign identity number goes as typed")
            << checkout << "John Smith"
            << "AB1234567"
            << ""
            << "1000" << false << created() << Kind::Created << ""
            << QByteArray(R"({"nombre":"John Smith","tipo":"particular","limite_credito":1000.0,)"
                          R"("rut":"AB1234567","IdSucursal":10})");

        // Ignored differs from Refused: there is no message and no request, as if the button had
        // not been pressed.
        QTest::newRow("a name of blanks does nothing")
            << checkout << "   "
            << ""
            << ""
            << "" << false << created() << Kind::Ignored << "" << QByteArray();
        // The grouping is understood first and the sign refused afterwards, so the message is the
        // one for a negative limit, not the one for an unreadable limit.
        QTest::newRow("negative limit")
            << checkout << "Ana"
            << ""
            << ""
            << "-5.000" << false << created() << Kind::Refused << C::kLimiteNegativo << QByteArray();
        // A comma could mark decimals or thousands, fifty or fifty thousand, so the text is
        // refused instead of guessed at.
        QTest::newRow("limit with a comma")
            << checkout << "Ana"
            << ""
            << ""
            << "50,000" << false << created() << Kind::Refused << C::kLimiteIlegible << QByteArray();
        // One digit after the point is no thousands group, so "50.5" is neither 505 nor 50.5 but
        // unreadable.
        QTest::newRow("limit with a decimal point")
            << cuentas << "Ana"
            << ""
            << ""
            << "50.5" << false << created() << Kind::Refused << C::kLimiteIlegible << QByteArray();
        // The exponent form is read as a number and then found too large, hence the message for
        // excess and not the one for unreadable text.
        QTest::newRow("absurd limit")
            << cuentas << "Ana"
            << ""
            << ""
            << "1e15" << false << created() << Kind::Refused << C::kLimiteExcesivo << QByteArray();
        // The same number as the valid row above, whose digit works out as 5; with 9 it is stopped
        // before any request.
        QTest::newRow("RUT with a wrong check digit")
            << checkout << "Ana"
            << "12.345.678-9"
            << ""
            << "" << false << created() << Kind::Refused << C::kRutInvalido << QByteArray();

        // The request does go out here, so a body is expected. The outcome carries the
        // controller's own constant, not the text of the server's message.
        QTest::newRow("server refuses")
            << checkout << "Ana"
            << ""
            << ""
            << "" << false << Reply::json(Json{{"message", "El RUT ya existe"}}, 422) << Kind::Failed
            << C::kNoCreada
            << QByteArray(R"({"nombre":"Ana","tipo":"particular","limite_credito":50000.0,"IdSucursal":10})");
        // A success flag alone is not enough: without the account in the answer there is nothing
        // to hand to the opener, so it counts as a failure.
        QTest::newRow("answer without the account")
            << checkout << "Ana"
            << ""
            << ""
            << "" << false << Reply::json(Json{{"success", true}}) << Kind::Failed << C::kNoCreada
            << QByteArray(R"({"nombre":"Ana","tipo":"particular","limite_credito":50000.0,"IdSucursal":10})");
    }
    // Drives the controller with no window: the fields are filled as typed, submit is awaited, and
    // the outcome, the form's state and the body sent are checked against the row.
    void submit() {
        QFETCH(NuevoClienteRapidoOrigen, origen);
        QFETCH(QString, nombre);
        QFETCH(QString, rut);
        QFETCH(QString, telefono);
        QFETCH(QString, limite);
        QFETCH(bool, empresa);
        QFETCH(Reply, reply);
        QFETCH(Kind, kind);
        QFETCH(QString, message);
        QFETCH(QByteArray, body);
        ApiTestEnv env;
        env.server.on("POST", kRapido, reply);
        // The service borrows the environment's api object, so the environment is declared first
        // and outlives it.
        CuentaCorrienteService service(env.api.get());
        NuevoClienteRapidoController form(&service, 10, origen);
        form.nombre = nombre;
        form.rut = rut;
        form.telefono = telefono;
        form.limite = limite;
        // Other rows leave the type untouched, so their "particular" in the body also checks the
        // form's initial choice.
        if (empresa)
            form.setTipo(NuevoClienteRapidoController::kEmpresa);

        const auto outcome = orvia::test::waitFor(form.submit());
        QCOMPARE(outcome.kind, kind);
        QCOMPARE(outcome.message, message);
        // No error is turned into an empty string, which matches the empty message of the Created
        // and Ignored rows; the form and the outcome must tell the same story.
        QCOMPARE(form.error().value_or(QString()), message);
        QCOMPARE(outcome.cuenta.has_value(), kind == Kind::Created);
        // Rows that must send nothing expect an empty body here.
        QCOMPARE(env.lastBody(kRapido), body);
        // The flag has to be down after every outcome, early refusals included; left up, it would
        // mark a finished form as still sending.
        QVERIFY(!form.isSubmitting());
    }

    // With no branch the IdSucursal key is missing from the body, not sent as null or zero.
    void withoutABranchTheBranchIsLeftOut() {
        ApiTestEnv env;
        env.server.on("POST", kRapido, created());
        CuentaCorrienteService service(env.api.get());
        NuevoClienteRapidoController form(&service, std::nullopt, NuevoClienteRapidoOrigen::Checkout);
        form.nombre = QStringLiteral("Ana");
        QCOMPARE(orvia::test::waitFor(form.submit()).kind, Kind::Created);
        QCOMPARE(env.lastBody(kRapido),
                 QByteArray(R"({"nombre":"Ana","tipo":"particular","limite_credito":50000.0})"));
    }

    // The four texts follow the order in which the test lists the fields: particular chip, name
    // label, limit help, save button.
    void textsByOpener_data() {
        QTest::addColumn<NuevoClienteRapidoOrigen>("origen");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("width");
        QTest::newRow("checkout") << NuevoClienteRapidoOrigen::Checkout
                                  << QStringList{"Cliente Particular (Fiado)", "Nombre / Razón Social *",
                                                 "Dejar vacío para límite sugerido (50.000)",
                                                 "Guardar y Seleccionar"}
                                  << 420;
        QTest::newRow("accounts") << NuevoClienteRapidoOrigen::CuentasCorrientes
                                  << QStringList{"Particular (Fiado)", "Nombre Completo / Razón Social *",
                                                 "Dejar vacío o 0 para crédito ilimitado", "Crear Cuenta"}
                                  << 440;
    }
    void textsByOpener() {
        QFETCH(NuevoClienteRapidoOrigen, origen);
        QFETCH(QStringList, texts);
        QFETCH(int, width);
        const NuevoClienteRapidoTexts t = NuevoClienteRapidoTexts::of(origen);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{t.chipParticular, t.campoNombre, t.ayudaLimite, t.guardar}), texts);
        // From here to the limit's hint the texts are the same for both openers, so they are
        // checked here and not in the table.
        QCOMPARE(t.titulo, QStringLiteral("Nuevo Cliente a Crédito / Fiado"));
        QCOMPARE(t.chipEmpresa, QStringLiteral("Empresa (Convenio)"));
        QCOMPARE(t.campoRut, QStringLiteral("RUT / DNI (Opcional)"));
        QCOMPARE(t.campoTelefono, QStringLiteral("Teléfono (Opcional)"));
        QCOMPARE(t.campoLimite, QStringLiteral("Límite de Crédito ($)"));
        QCOMPARE(t.pistaLimite, QStringLiteral("50000"));
        QCOMPARE(t.ancho, width);
    }

    // ---- the form on screen

    // At the smallest till the form's ways out show without scrolling, with a refusal's text too.
    void waysOutInViewAt1024x768() {
        Screen s;
        // The window shrinks before the form opens, so the form is laid out for the small size
        // from the start.
        s.window.resize(1024, 768);
        s.env.server.on(
            "POST", kRapido,
            Reply::json(Json{{"success", false},
                             {"message", "Ya existe una cuenta con ese RUT en la sucursal; revise el "
                                         "RUT o busque la cuenta existente en el listado."}},
                        422));
        s.open(NuevoClienteRapidoOrigen::CuentasCorrientes);
        QTest::keyClicks(s.child<QLineEdit>("nombreField"), "Ferreteria Sur");
        tapOn(&s.window, s.child<QPushButton>("clienteRapidoSubmit"));
        // The error line takes up height of its own, so the buttons are measured only once it has
        // text.
        QTRY_VERIFY(!s.child<QLabel>("clienteRapidoError")->text().isEmpty());
        // A changed label asks for a new layout through a posted event. Delivering it now gives
        // the final positions; without it the check could measure the layout from before the
        // error.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // Passing the name to the check makes a failure say which button is cut off.
        for (const char* name : {"clienteRapidoCancel", "clienteRapidoSubmit"})
            QVERIFY2(shownWhole(&s.window, s.child<QWidget>(name)), name);
        saveScreenshot(&s.window, "nuevo_cliente_rapido_1024x768");
    }

    void createdAccountClosesTheForm() {
        Screen s;
        s.env.server.on("POST", kRapido, created(77));
        s.open(NuevoClienteRapidoOrigen::Checkout);
        QCOMPARE(s.dialog()->width(), 420);
        QVERIFY(s.child<QPushButton>("tipoParticularChip")->isChecked());
        // The chips exclude each other: choosing the company must also release the one selected at
        // the start.
        tapOn(&s.window, s.child<QPushButton>("tipoEmpresaChip"));
        QVERIFY(s.child<QPushButton>("tipoEmpresaChip")->isChecked());
        QVERIFY(!s.child<QPushButton>("tipoParticularChip")->isChecked());
        // The selected chip tapped again stays selected.
        tapOn(&s.window, s.child<QPushButton>("tipoEmpresaChip"));
        QVERIFY(s.child<QPushButton>("tipoEmpresaChip")->isChecked());
        QTest::keyClicks(s.child<QLineEdit>("nombreField"), "Ferreteria Sur");
        // A valid RUT whose digit is zero: the weighted sum of 76123456 is 110, a multiple of 11,
        // so the remainder is 0 and 11 is written as 0.
        QTest::keyClicks(s.child<QLineEdit>("rutField"), "76.123.456-0");
        QTest::keyClicks(s.child<QLineEdit>("limiteField"), "200.000");
        QCOMPARE(s.child<QLineEdit>("limiteField")->placeholderText(), QStringLiteral("50000"));
        saveScreenshot(&s.window, "nuevo_cliente_rapido");

        tapOn(&s.window, s.child<QPushButton>("clienteRapidoSubmit"));
        // The outer optional says the form has finished, the inner one whether it gave an account;
        // both are needed to tell a cancel from a form still open.
        QTRY_VERIFY(s.result.has_value());
        QVERIFY(s.result->has_value());
        QCOMPARE((*s.result)->id, 77);
        // Single fields are read from the parsed request here, since the exact bytes are covered
        // by the table above.
        const Json sent = s.env.server.requestsTo(kRapido).first().json();
        COMPARE_JSON(sent["tipo"], Json("empresa"));
        COMPARE_JSON(sent["limite_credito"], Json(200000.0));
        COMPARE_JSON(sent["rut"], Json("76.123.456-0"));
        // The form must also be gone from its host, not merely have answered.
        QCOMPARE(s.host.count(), 0);
    }

    // An empty limit sends what the line under the field promises, for each opener.
    void emptyLimitDoesWhatItsLineSays_data() {
        QTest::addColumn<NuevoClienteRapidoOrigen>("origen");
        QTest::addColumn<QString>("linea");
        // The limit expected in the request, paired with the help text so that changing one
        // without the other fails.
        QTest::addColumn<double>("enviado");
        QTest::newRow("checkout: the suggested limit")
            << NuevoClienteRapidoOrigen::Checkout << "Dejar vacío para límite sugerido (50.000)" << 50000.0;
        QTest::newRow("accounts dialog: no limit")
            << NuevoClienteRapidoOrigen::CuentasCorrientes << "Dejar vacío o 0 para crédito ilimitado" << 0.0;
    }
    void emptyLimitDoesWhatItsLineSays() {
        QFETCH(NuevoClienteRapidoOrigen, origen);
        QFETCH(QString, linea);
        QFETCH(double, enviado);
        Screen s;
        s.env.server.on("POST", kRapido, created(80));
        s.open(origen);
        QCOMPARE(s.child<QLabel>("limiteAyuda")->text(), linea);
        QTest::keyClicks(s.child<QLineEdit>("nombreField"), "Ana Perez");
        // The placeholder is not part of the text, so the field is empty even while it shows
        // 50000.
        QVERIFY(s.child<QLineEdit>("limiteField")->text().isEmpty());
        tapOn(&s.window, s.child<QPushButton>("clienteRapidoSubmit"));
        QTRY_VERIFY(s.result.has_value());
        // Exactly one request, so the first one read below is the one this press sent.
        QCOMPARE(s.env.server.countTo(kRapido), 1);
        COMPARE_JSON(s.env.server.requestsTo(kRapido).first().json()["limite_credito"], Json(enviado));
    }

    void failedCreateKeepsTheFormWithTheError() {
        Screen s;
        // The queued reply is used up by the first request; the standing one set next answers the
        // retry.
        s.env.server.enqueue("POST", kRapido, Reply::json(Json{{"message", "Error interno"}}, 500));
        s.env.server.on("POST", kRapido, created(78));
        s.open(NuevoClienteRapidoOrigen::CuentasCorrientes);
        QCOMPARE(s.dialog()->width(), 440);
        QTest::keyClicks(s.child<QLineEdit>("nombreField"), "Ana Perez");
        tapOn(&s.window, s.child<QPushButton>("clienteRapidoSubmit"));
        // Waits, because this error comes only after the server has answered.
        QTRY_COMPARE(s.errorText(), NuevoClienteRapidoController::kNoCreada);
        QVERIFY(s.dialog());
        // The form is still open and its coroutine has written no answer, so the opener has not
        // been told anything yet.
        QVERIFY(!s.result);
        QCOMPARE(s.child<QLineEdit>("nombreField")->text(), QStringLiteral("Ana Perez"));
        QVERIFY(s.child<QPushButton>("clienteRapidoSubmit")->isEnabled());
        saveScreenshot(&s.window, "nuevo_cliente_rapido_error");

        // A refused limit says why and sends nothing.
        QTest::keyClicks(s.child<QLineEdit>("limiteField"), "-100");
        // The limit is refused within the press itself, so the text is compared at once, without
        // waiting. The count stays at the one failed request.
        tapOn(&s.window, s.child<QPushButton>("clienteRapidoSubmit"));
        QCOMPARE(s.errorText(), NuevoClienteRapidoController::kLimiteNegativo);
        QCOMPARE(s.env.server.countTo(kRapido), 1);

        // Corrected, the second try creates the account.
        s.child<QLineEdit>("limiteField")->clear();
        tapOn(&s.window, s.child<QPushButton>("clienteRapidoSubmit"));
        QTRY_VERIFY(s.result.has_value());
        QCOMPARE((*s.result)->id, 78);
        // The failed request and the successful one; the refused limit in between added none.
        QCOMPARE(s.env.server.countTo(kRapido), 2);
    }

    void secondPressWhileSendingCreatesNothingMore() {
        Screen s;
        // The answer is held for 200 ms, so the presses below fall while the first request is
        // still open.
        s.env.server.on("POST", kRapido, created(79, 200));
        s.open(NuevoClienteRapidoOrigen::Checkout);
        QTest::keyClicks(s.child<QLineEdit>("nombreField"), "Ana");
        auto* submit = s.child<QPushButton>("clienteRapidoSubmit");
        tapOn(&s.window, submit);
        // Checked without waiting: the button has to be disabled before the first press returns,
        // or a quick second tap would get through.
        QVERIFY(!submit->isEnabled());
        tapOn(&s.window, submit);
        // The keyboard is another way to press the button and must be just as dead as the tap.
        QTest::keyClick(submit, Qt::Key_Space);
        QTRY_VERIFY(s.result.has_value());
        QCOMPARE((*s.result)->id, 79);
        flushDeletes();
        // A second request would arrive late, so it is given time to show up before the count.
        QTest::qWait(50);
        QCOMPARE(s.env.server.countTo(kRapido), 1);
    }

    void cancelledWhileSendingGivesNothing() {
        Screen s;
        LogCapture log;
        s.env.server.on("POST", kRapido, created(80, 150));
        s.open(NuevoClienteRapidoOrigen::Checkout);
        QTest::keyClicks(s.child<QLineEdit>("nombreField"), "Ana");
        tapOn(&s.window, s.child<QPushButton>("clienteRapidoSubmit"));
        // Cancelling only after the server has the request makes this a cancel in flight and not
        // one before sending.
        QVERIFY(s.env.server.waitForRequests(kRapido));
        tapOn(&s.window, s.child<QPushButton>("clienteRapidoCancel"));
        QTRY_VERIFY(s.result.has_value());
        // Finished with no account: this is how a cancel reaches the opener.
        QVERIFY(!s.result->has_value());
        flushDeletes();
        // The account the server made meanwhile is not handed to anyone.
        QTRY_VERIFY(log.contains(QStringLiteral("Response (200)")));
        // The log line marks the arrival of the late answer; the short wait lets whatever follows
        // it run before the result is checked again.
        QTest::qWait(20);
        QVERIFY(!s.result->has_value());
    }

private:
    // A till window with a modal host and its own fake server. The order of members matters: the
    // service borrows from the environment and the host from the window, and each is destroyed
    // before what it borrows.
    struct Screen {
        ApiTestEnv env;
        CuentaCorrienteService service{env.api.get()};
        QWidget window;
        ModalHost host{&window};
        // Shared with the coroutine that waits for the form, which may finish after the screen is gone.
        std::shared_ptr<std::optional<std::optional<CuentaCorrienteModel>>> answer =
            std::make_shared<std::optional<std::optional<CuentaCorrienteModel>>>();
        // A shorthand for the shared value, declared after it because members are initialised in
        // that order.
        std::optional<std::optional<CuentaCorrienteModel>>& result = *answer;

        Screen() {
            window.setObjectName(QStringLiteral("tillWindow"));
            window.resize(1366, 768);
            // The rule is tied to the window's object name so that its background does not spread
            // to the widgets of the form.
            window.setStyleSheet(QStringLiteral("QWidget#tillWindow { background: %1; }")
                                     .arg(Theme::rgba(Theme::PageBackground)));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // Closes the form while the window and the service still exist, since this body runs
        // before the members are destroyed.
        ~Screen() { host.closeAll(); }

        // Starts the form and returns once it can be found on screen; its answer arrives later in
        // result, which the tests wait for.
        void open(NuevoClienteRapidoOrigen origen) {
            // The lambda captures nothing and takes its values as parameters: those are copied
            // into the coroutine's frame, while captures would die with the lambda when open
            // returns.
            auto run = [](Screen* s, std::shared_ptr<std::optional<std::optional<CuentaCorrienteModel>>> out,
                          NuevoClienteRapidoOrigen o) -> QCoro::Task<> {
                *out = co_await NuevoClienteRapidoDialog::show(&s->window, &s->service, 10, o);
            };
            auto task = run(this, answer, origen);
            // The task is dropped on purpose: a QCoro coroutine starts at once and runs on without
            // its task object, so the test can go on tapping while the form is open.
            Q_UNUSED(task);
            QTRY_VERIFY(dialog());
        }
        // Looked up anew on each call, so a closed form gives null instead of a stale pointer.
        ModalDialog* dialog() const { return host.findDialog(QStringLiteral("nuevoClienteRapidoDialog")); }
        // Null when no form is open, or when no widget has both that name and the type asked for.
        template <typename T = QWidget> T* child(const char* name) const {
            return dialog() ? dialog()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        }
        // Gives only what the user can see: a hidden label counts as no error, even if it still
        // holds text.
        QString errorText() const {
            QLabel* l = child<QLabel>("clienteRapidoError");
            return l && l->isVisible() ? l->text() : QString();
        }
    };
};

// Builds the main function with a QApplication, which the widgets and the theme need. The class is
// declared in a source file, so its generated meta-object code has to be included after it.
QTEST_MAIN(NuevoClienteRapidoTest)
#include "test_nuevo_cliente_rapido.moc"
