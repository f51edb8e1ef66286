/*
 * Drives the opening, petty-cash and closing dialog controllers against a fake HTTP back office
 * and a loopback receipt printer, and checks what the cashier is told, what is sent and which
 * shift the terminal then holds. The usual path is to set up a Shift, register the server's reply,
 * fill the controller's text fields, press the button through a coroutine call and inspect the
 * outcome, the request body and the view model. Controllers in one test share its view model, so a
 * shift must be held before a movement or a closing can succeed. The remaining cases feed JSON
 * straight into the functions that build the closing summary, with no server involved.
 */
#include "../data/api_test_env.h"
#include "data/repositories/turno_repository.h"
#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/tcp_printer_fake.h"
#include "ui/common/theme.h"
#include "viewmodels/shift/apertura_caja_controller.h"
#include "viewmodels/shift/cierre_caja_controller.h"
#include "viewmodels/shift/cierre_z_rows.h"
#include "viewmodels/shift/movimiento_caja_controller.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QTest>

using namespace orvia;
using namespace orvia::test;

// addColumn and QFETCH carry values through Qt's metatype system, so custom column types such as
// Json, Reply and ZResultado::Kind must be declared here. The macro specialises a Qt template and
// has to stay at global scope, outside both the orvia and the anonymous namespace.
Q_DECLARE_METATYPE(orvia::Json)
Q_DECLARE_METATYPE(orvia::test::Reply)
Q_DECLARE_METATYPE(orvia::TurnoModel)
Q_DECLARE_METATYPE(orvia::ZResultado::Kind)
Q_DECLARE_METATYPE(orvia::TurnoDialogOutcome::Kind)

namespace {

using Kind = TurnoDialogOutcome::Kind;

// These paths serve as keys in the fake server: the same string registers a reply, counts the
// requests and finds the last body. A path that differs from the one the repository posts to would
// make the "nothing was sent" checks pass for the wrong reason.
const QString kActivo = QStringLiteral("/api/caja/turno-activo");
const QString kApertura = QStringLiteral("/api/caja/apertura");
const QString kCierre = QStringLiteral("/api/caja/cierre");
const QString kMovimiento = QStringLiteral("/api/caja/movimiento");

// Builds the server's JSON for an open shift, then lets extra overwrite or add keys. For example
// turno(9, {{"estado", "cerrado"}}) keeps branch 1 and the fund of 20000 but turns the state to
// closed.
Json turno(qint64 id, Json extra = Json::object()) {
    Json t = {{"id", id}, {"IdSucursal", 1}, {"estado", "abierto"}, {"monto_apertura", 20000}};
    t.update(extra);
    return t;
}

// Used to keep a request in flight long enough for a test to press again or close the dialog
// before the answer arrives.
Reply delayed(Reply r, int ms) {
    r.delayMs = ms;
    return r;
}

// The closing dialog's side: the heading the case gives.
struct Heading : CierreCajaView {
    explicit Heading(const CierreZEncabezado& e) : e(e) {}
    CierreZEncabezado encabezado() const override { return e; }
    // Held by reference, not copied: the heading a case passes in must outlive this object, and a
    // change made to it later shows in the next encabezado() call.
    const CierreZEncabezado& e;
};

// A shift view model against the fake back office, and a receipt printer on a loopback port.
struct Shift {
    // Declaration order matters from here on. The repository takes the api pointer, and the view
    // model takes the storage and the repository, so each must be built after what it uses and is
    // destroyed before it.
    ApiTestEnv env;
    TurnoRepository repo{env.api.get()};
    TurnoViewModel vm{env.storage.get(), &repo};
    TcpPrinterFake printer;
    PrinterService printerService{env.storage.get(), nullptr, nullptr, nullptr};

    // Leaves the service configured for the fake printer. The printer is started first because its
    // port is read into the configuration below, and the stored settings are loaded before the new
    // ones are saved over them.
    Shift() {
        printer.start();
        orvia::test::waitFor(printerService.loadSettings());
        PrinterConfig c;
        c.connectionType = QStringLiteral("network");
        c.ip = TcpPrinterFake::host();
        c.port = printer.port();
        orvia::test::waitFor(printerService.saveSettings(c));
        // The 5 ms settle time keeps print cases short, while a full minute to connect leaves room
        // for a slow or busy test machine.
        printerService.setTimings({.connectTimeoutMs = 60000, .settleMs = 5});
    }

    // Holds shift 9 of branch 1, read through an ordinary check.
    void hold(Json extra = Json::object()) {
        // Queues one answer for the check that follows. Tests that expect a second read of the
        // active shift register that later answer themselves, after calling hold(). The function
        // must return void, because QVERIFY leaves it with a bare return on failure.
        env.server.enqueue("POST", kActivo, Reply::json(Json{{"turno", turno(9, std::move(extra))}}));
        orvia::test::waitFor(vm.verificarTurnoActivo(1));
        QVERIFY(vm.hasTurnoActivo());
    }

    // Gives a null Json when nothing was sent to the path, so callers index the result only after
    // an outcome that implies a request.
    Json lastBody(const QString& path) const {
        const auto reqs = env.server.requestsTo(path);
        return reqs.isEmpty() ? Json() : reqs.last().json();
    }
};

// Hands fromJson a constant time instead of the current one, so the summary cases do not bring the
// clock in through that argument.
TurnoModel closed(Json j) {
    return TurnoModel::fromJson(j, QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
}

// Keeps the order of the rows, so one comparison of the result checks presence, absence and
// position together.
QStringList labels(const QList<ZRow>& rows) {
    QStringList out;
    for (const ZRow& r : rows)
        out << r.label;
    return out;
}

// Returns a pointer into the caller's list, valid only while that list lives, or null when no row
// has the label. With duplicate labels the first one wins. Passing a temporary list works only if
// the result is used within the same full expression.
const ZRow* rowOf(const QList<ZRow>& rows, const QString& label) {
    for (const ZRow& r : rows)
        if (r.label == label)
            return &r;
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a case, and a slot with a matching _data slot once per row.
// Cases that talk to the server build their own Shift, so requests counted or shifts held in one
// row do not leak into the next.
class TurnoDialogControllersTest : public QObject {
    Q_OBJECT
private slots:
    void openingReadsTheFund_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notas");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("sent"); // -1: nothing sent
        QTest::addColumn<QString>("message");
        const int done = int(Kind::Done), refused = int(Kind::Refused);
        const QString invalid = QStringLiteral("Por favor ingrese un monto válido.");
        // For the opening fund an empty box means zero. The movement and closing forms refuse the
        // same empty text, so the three forms cannot share one rule for it.
        QTest::newRow("empty opens without a fund")
            << ""
            << "" << done << 0.0 << "Caja abierta exitosamente con $ 0";
        QTest::newRow("zero") << "0"
                              << "" << done << 0.0 << "Caja abierta exitosamente con $ 0";
        // A point followed by three digits is grouping, so "20.000" is sent as 20000 and not as
        // 20. The notes carry outer blanks here to show that they are trimmed before sending.
        QTest::newRow("thousands point")
            << "20.000"
            << " Turno mañana " << done << 20000.0 << "Caja abierta exitosamente con $ 20.000";
        QTest::newRow("money sign") << "$20000"
                                    << "" << done << 20000.0 << "Caja abierta exitosamente con $ 20.000";
        QTest::newRow("blanks around") << "  20000 "
                                       << "" << done << 20000.0 << "Caja abierta exitosamente con $ 20.000";
        QTest::newRow("comma") << "1,5"
                               << "" << refused << -1.0 << invalid;
        QTest::newRow("letters") << "abc"
                                 << "" << refused << -1.0 << invalid;
        // Blanks are forgiven around the number, as in the row "blanks around", but not between
        // its digits.
        QTest::newRow("inner blank") << "20 000"
                                     << "" << refused << -1.0 << invalid;
        QTest::newRow("negative") << "-500"
                                  << "" << refused << -1.0 << invalid;
        // This row and the next two use exponents to write 3,000,000,000, a value that overflows a
        // double to infinity, and a thousandth of a peso. Each must be refused before a request is
        // made.
        QTest::newRow("beyond what the server keeps") << "3e9"
                                                      << "" << refused << -1.0 << invalid;
        QTest::newRow("not finite") << "1e999"
                                    << "" << refused << -1.0 << invalid;
        QTest::newRow("part of a peso") << "1e-3"
                                        << "" << refused << -1.0 << invalid;
        // One digit after the point cannot be a thousands group. The text must be turned down, and
        // neither read as 91005 nor rounded to 9100.
        QTest::newRow("a decimal point") << "9100.5"
                                         << "" << refused << -1.0 << invalid;
    }
    void openingReadsTheFund() {
        QFETCH(QString, typed);
        QFETCH(QString, notas);
        QFETCH(int, kind);
        QFETCH(double, sent);
        QFETCH(QString, message);
        Shift f;
        // Registered for the refused rows too. If a bad amount slipped past the controller, the
        // server would accept it and the outcome and request count would both show it.
        f.env.server.onJson("POST", kApertura, Json{{"turno", turno(31)}}, 201);
        AperturaCajaController c(f.vm, 1);
        c.monto = typed;
        c.notas = notas;
        const TurnoDialogOutcome o = orvia::test::waitFor(c.abrirCaja());
        QCOMPARE(int(o.kind), kind);
        QCOMPARE(o.message, message);
        if (sent < 0) {
            // Zero requests shows that the refusal was decided in the controller. The dialog also
            // stays open, so the cashier can correct the text.
            QCOMPARE(f.env.server.countTo(kApertura), 0);
            QVERIFY(!o.close);
            QVERIFY(!o.color.isValid()); // the ordinary notice
            return;
        }
        QCOMPARE(o.color, QColor::fromRgba(0xFF388E3C));
        QCOMPARE(o.durationMs, 4000);
        QVERIFY(o.close && o.refresh);
        const Json body = f.lastBody(kApertura);
        QCOMPARE(body["monto_apertura"].get<double>(), sent);
        QCOMPARE(body["IdSucursal"].get<qint64>(), 1);
        // Notes that are empty after trimming travel as JSON null, not as an empty string. " Turno
        // mañana " arrives as "Turno mañana".
        if (notas.trimmed().isEmpty())
            QVERIFY(body["notas"].is_null());
        else
            QCOMPARE(QString::fromStdString(body["notas"].get<std::string>()), notas.trimmed());
        // The view model takes over the shift that came in the answer: id 31 exists only in the
        // registered reply.
        QVERIFY(f.vm.hasTurnoActivo());
        QCOMPARE(f.vm.turno()->id, 31);
    }

    void openingChipsWriteTheirAmount() {
        Shift f;
        AperturaCajaController c(f.vm, 1);
        QCOMPARE(AperturaCajaController::montosRapidos(), (QList<double>{0, 20000, 30000, 50000, 100000}));
        QCOMPARE(AperturaCajaController::chipLabel(0), QStringLiteral("$0 (Sin Fondo)"));
        QCOMPARE(AperturaCajaController::chipLabel(50000), QStringLiteral("$ 50.000"));
        c.monto = QStringLiteral("1234");
        // A chip replaces whatever was typed, and writes bare digits, "50000", although its own
        // label reads "$ 50.000".
        c.seleccionarMonto(50000);
        QCOMPARE(c.monto, QStringLiteral("50000"));
        // Exactly the chip whose amount was written reports itself as chosen; the other four must
        // not.
        for (double m : AperturaCajaController::montosRapidos())
            QCOMPARE(c.chipSeleccionado(m), m == 50000);
        c.seleccionarMonto(0);
        QCOMPARE(c.monto, QStringLiteral("0"));
        QVERIFY(c.chipSeleccionado(0));
        // Typed with a thousands point: no chip is chosen, yet the amount reads the same.
        c.monto = QStringLiteral("20.000");
        for (double m : AperturaCajaController::montosRapidos())
            QVERIFY(!c.chipSeleccionado(m));
    }

    void openingFailureKeepsTheDialog_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("server refuses")
            << Reply::json(Json{{"message", "Ya existe un turno abierto para esta caja."}}, 409)
            << "Ya existe un turno abierto para esta caja.";
        // A successful status is not enough to open the till. Without the shift in the body there
        // is nothing for the terminal to hold, so the outcome is a failure.
        QTest::newRow("yes without the shift")
            << Reply::json(Json{{"success", true}})
            << "Error inesperado: La respuesta del servidor no trae el turno.";
        Reply down;
        // Status 0 is only a marker inside this table: the test body reads it as "point the client
        // at a closed port" and registers no reply.
        down.status = 0;
        QTest::newRow("no server") << down << "Error de conexión";
    }
    void openingFailureKeepsTheDialog() {
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        Shift f;
        if (reply.status == 0)
            f.env.pointAtClosedPort();
        else
            f.env.server.on("POST", kApertura, reply);
        AperturaCajaController c(f.vm, 1);
        c.monto = QStringLiteral("20.000");
        const TurnoDialogOutcome o = orvia::test::waitFor(c.abrirCaja());
        QCOMPARE(o.kind, Kind::Failed);
        // Only the beginning of the message is fixed, which lets a connection error carry further
        // detail after it.
        QVERIFY2(o.message.startsWith(message), qPrintable(o.message));
        QCOMPARE(o.color, QColor::fromRgba(0xFFD32F2F));
        QVERIFY(!o.close && !o.refresh);
        // After a failure the typed amount, the open dialog and the cleared busy flag together let
        // the cashier simply press again, and no shift may be held in the meantime.
        QCOMPARE(c.monto, QStringLiteral("20.000"));
        QVERIFY(!f.vm.turno());
        QVERIFY(!c.isBusy());
    }

    void openingIgnoresASecondPressAndALateAnswer() {
        Shift f;
        // The 150 ms delay leaves a window in which the second press and the closing of the dialog
        // both happen before the first answer. Without it the first request could finish early and
        // neither case would be exercised.
        f.env.server.on("POST", kApertura, delayed(Reply::json(Json{{"turno", turno(31)}}), 150));
        AperturaCajaController c(f.vm, 1);
        auto first = c.abrirCaja();
        // Spins the event loop until the first press has taken hold; the second press is only
        // meaningful once the controller is busy.
        QTRY_VERIFY(c.isBusy());
        const TurnoDialogOutcome second = orvia::test::waitFor(c.abrirCaja());
        QCOMPARE(second.kind, Kind::Ignored);
        // Must come before the first call is awaited. From here on its result has no dialog to go
        // to, so it ends as Dropped with no text and no refresh, even though the server said yes.
        c.screenGone();
        const TurnoDialogOutcome late = orvia::test::waitFor(std::move(first));
        QCOMPARE(late.kind, Kind::Dropped);
        QVERIFY(late.message.isEmpty() && !late.refresh);
        QCOMPARE(f.env.server.countTo(kApertura), 1);
        // The server opened it: the terminal holds it even though the dialog had gone.
        QVERIFY(f.vm.hasTurnoActivo());
    }

    void openingWithoutABranchDoesNothing() {
        Shift f;
        // With no branch there is nothing to open the shift for. The valid amount set below shows
        // that the missing branch, not the text, stops the call, which ends without a message or a
        // request.
        AperturaCajaController c(f.vm, std::nullopt);
        c.monto = QStringLiteral("20000");
        QCOMPARE(orvia::test::waitFor(c.abrirCaja()).kind, Kind::Ignored);
        QCOMPARE(f.env.server.countTo(kApertura), 0);
    }

    void movementChecksInOrder_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("monto");
        QTest::addColumn<QString>("motivo");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("sent");
        const QString badAmount = QStringLiteral("Ingrese un monto válido mayor a 0.");
        const QString noReason = QStringLiteral("Por favor indique el motivo del movimiento.");
        const int refused = int(Kind::Refused), done = int(Kind::Done);
        QTest::newRow("withdrawal") << "retiro"
                                    << "12.000"
                                    << " Hielo " << done << "Retiro de $ 12.000 registrado." << 12000.0;
        QTest::newRow("income") << "ingreso"
                                << "$ 5000"
                                << "Sencillo" << done << "Ingreso de $ 5.000 registrado." << 5000.0;
        QTest::newRow("points") << "retiro"
                                << "5.000"
                                << "Pan" << done << "Retiro de $ 5.000 registrado." << 5000.0;
        // Zero is refused here, while it is a valid opening fund and a valid closing count: a
        // movement has to move money.
        QTest::newRow("zero") << "retiro"
                              << "0"
                              << "Pan" << refused << badAmount << -1.0;
        QTest::newRow("negative") << "retiro"
                                  << "-100"
                                  << "Pan" << refused << badAmount << -1.0;
        QTest::newRow("empty") << "retiro"
                               << ""
                               << "Pan" << refused << badAmount << -1.0;
        QTest::newRow("comma") << "retiro"
                               << "2,5"
                               << "Pan" << refused << badAmount << -1.0;
        QTest::newRow("absurd") << "ingreso"
                                << "1e300"
                                << "Pan" << refused << badAmount << -1.0;
        QTest::newRow("part of a peso") << "retiro"
                                        << "1e-3"
                                        << "Pan" << refused << badAmount << -1.0;
        QTest::newRow("a decimal point") << "retiro"
                                         << "9100.5"
                                         << "Pan" << refused << badAmount << -1.0;
        // Both fields are wrong in this row. The expected text is the one about the amount, which
        // pins the order of the two checks.
        QTest::newRow("amount before reason") << "retiro"
                                              << "abc"
                                              << "" << refused << badAmount << -1.0;
        // The reason is trimmed before it is tested, so three blanks count as no reason at all.
        QTest::newRow("reason of blanks") << "retiro"
                                          << "500"
                                          << "   " << refused << noReason << -1.0;
    }
    void movementChecksInOrder() {
        QFETCH(QString, tipo);
        QFETCH(QString, monto);
        QFETCH(QString, motivo);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(double, sent);
        Shift f;
        f.hold();
        f.env.server.onJson("POST", kMovimiento, Json{{"success", true}, {"data", {{"id", 3}}}});
        // The standing answer for the second read of the shift, after hold() has used its own. It
        // reports 12000 in withdrawals in every row, including the income of 5000, so a total of
        // 12000 afterwards can only come from the server and not from a sum made on the terminal.
        f.env.server.onJson("POST", kActivo, Json{{"turno", turno(9, {{"total_retiros_extra", 12000}})}});
        MovimientoCajaController c(f.vm);
        c.setTipo(tipo);
        c.monto = monto;
        c.motivo = motivo;
        const TurnoDialogOutcome o = orvia::test::waitFor(c.guardarMovimiento());
        QCOMPARE(int(o.kind), kind);
        QCOMPARE(o.message, message);
        QCOMPARE(o.close, sent >= 0);
        // No outcome of this dialog asks the caller for a refresh; on success the view model
        // already holds the newly read shift.
        QVERIFY(!o.refresh);
        if (sent < 0) {
            QCOMPARE(f.env.server.countTo(kMovimiento), 0);
            return;
        }
        QCOMPARE(o.color, QColor::fromRgba(0xFF388E3C));
        const Json body = f.lastBody(kMovimiento);
        QCOMPARE(body["turno_id"].get<qint64>(), 9);
        QCOMPARE(QString::fromStdString(body["tipo"].get<std::string>()), tipo);
        QCOMPARE(QString::fromStdString(body["motivo"].get<std::string>()), motivo.trimmed());
        QCOMPARE(body["monto"].get<double>(), sent);
        // The shift was read again before the answer, with the server's petty-cash totals.
        QCOMPARE(f.vm.turno()->totalRetirosExtra, 12000.0);
    }

    void movementKindKeepsWhatWasTyped() {
        Shift f;
        MovimientoCajaController c(f.vm);
        // A new form starts as a withdrawal. Switching to income changes the hint and the colour
        // but must leave the amount and the reason as typed.
        QCOMPARE(c.tipo(), QStringLiteral("retiro"));
        QCOMPARE(c.pistaMotivo(), QStringLiteral("Ej: Pago proveedor hielo, compras menores"));
        QCOMPARE(c.colorTipo(), QColor::fromRgba(0xFFDC2626));
        c.monto = QStringLiteral("800");
        c.motivo = QStringLiteral("Hielo");
        c.setTipo(QStringLiteral("ingreso"));
        QCOMPARE(c.tipo(), QStringLiteral("ingreso"));
        QCOMPARE(c.pistaMotivo(), QStringLiteral("Ej: Ingreso sencillo extra"));
        QCOMPARE(c.colorTipo(), QColor::fromRgba(0xFF16A34A));
        QCOMPARE(c.monto, QStringLiteral("800"));
        QCOMPARE(c.motivo, QStringLiteral("Hielo"));
    }

    void movementFailedRecheckKeepsTheShift() {
        Shift f;
        f.hold();
        f.env.server.onJson("POST", kMovimiento, Json{{"success", true}, {"data", {{"id", 3}}}});
        // The first check succeeded inside hold(), so this 503 reaches only the read that follows
        // the movement.
        f.env.server.onJson("POST", kActivo, Json{{"message", "Servicio no disponible"}}, 503);
        MovimientoCajaController c(f.vm);
        c.monto = QStringLiteral("2000");
        c.motivo = QStringLiteral("Hielo");
        const TurnoDialogOutcome o = orvia::test::waitFor(c.guardarMovimiento());
        // The movement is on the server: it is reported done, and the shift stays held.
        QCOMPARE(o.kind, Kind::Done);
        QCOMPARE(o.message, QStringLiteral("Retiro de $ 2.000 registrado."));
        // Two reads: the one in hold() and the failed one after the movement. The second proves
        // that the re-read was really tried.
        QCOMPARE(f.env.server.countTo(kActivo), 2);
        QVERIFY(f.vm.hasTurnoActivo());
        QCOMPARE(f.vm.turno()->id, 9);
        // A failed check says nothing about the shift. It must not be taken as the server's word
        // that none is open, or the till would look closed during an outage.
        QVERIFY(!f.vm.sinTurnoAbierto());
    }

    void movementFailureShowsTheReason_data() {
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("server refuses") << true << 409 << "El turno ya está cerrado.";
        // A 200 whose body says success false is still a refusal; the flag in the body counts and
        // not only the HTTP status.
        QTest::newRow("server refuses with a 2xx") << true << 200 << "El turno ya está cerrado.";
        // With no shift held the server is never asked, so its text cannot appear and the
        // controller shows its own general one.
        QTest::newRow("no shift held") << false << 409 << "Error al registrar movimiento";
        // Taken by the server, then the connection dropped: it may be recorded, and the text says so.
        QTest::newRow("answer lost") << true << 0 << TurnoRepository::kMovimientoSinConfirmar;
    }
    void movementFailureShowsTheReason() {
        QFETCH(bool, held);
        QFETCH(int, status);
        QFETCH(QString, message);
        Shift f;
        if (held)
            f.hold();
        Reply answer =
            Reply::json(Json{{"success", false}, {"message", "El turno ya está cerrado."}}, status);
        // Status 0 here means that the request arrives and the connection is then dropped. That
        // differs from the closed port used for the opening, where nothing could have been
        // recorded, so the cashier gets a different message.
        answer.dropConnection = status == 0;
        f.env.server.on("POST", kMovimiento, answer);
        MovimientoCajaController c(f.vm);
        c.monto = QStringLiteral("2000");
        c.motivo = QStringLiteral("Hielo");
        const TurnoDialogOutcome o = orvia::test::waitFor(c.guardarMovimiento());
        QCOMPARE(o.kind, Kind::Failed);
        QCOMPARE(o.message, message);
        QCOMPARE(o.color, QColor::fromRgba(0xFFD32F2F));
        QVERIFY(!o.close);
        // The lost answer counts as one request as well: the controller must not send the movement
        // again by itself, since that could record it twice.
        QCOMPARE(f.env.server.countTo(kMovimiento), held ? 1 : 0);
    }

    void closingReadsTheCount_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("sent"); // -1: refused
        // An empty box is not a count of zero at closing. The cashier has to type "0" to declare
        // an empty drawer, as the row "zero" below does.
        QTest::newRow("empty") << "" << -1.0;
        QTest::newRow("comma") << "50,5" << -1.0;
        QTest::newRow("negative") << "-1" << -1.0;
        QTest::newRow("letters") << "cincuenta" << -1.0;
        QTest::newRow("absurd") << "9e99" << -1.0;
        QTest::newRow("part of a peso") << "1e-3" << -1.0;
        QTest::newRow("a decimal point") << "9100.5" << -1.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("thousands point") << "50.000" << 50000.0;
        QTest::newRow("money sign") << "$50000" << 50000.0;
    }
    void closingReadsTheCount() {
        QFETCH(QString, typed);
        QFETCH(double, sent);
        Shift f;
        f.hold();
        f.env.server.onJson("POST", kCierre, Json{{"turno", turno(9, {{"estado", "cerrado"}})}});
        CierreCajaController c(f.vm, f.printerService, {});
        c.declarado = typed;
        c.notas = QStringLiteral("  ");
        const TurnoDialogOutcome o = orvia::test::waitFor(c.efectuarCierre());
        if (sent < 0) {
            QCOMPARE(o.kind, Kind::Refused);
            QCOMPARE(o.message, QStringLiteral("Por favor declare el monto total contado en efectivo."));
            QCOMPARE(f.env.server.countTo(kCierre), 0);
            // A refused amount sends nothing, so the form may still be left.
            QVERIFY(c.isDismissible());
            return;
        }
        QCOMPARE(o.kind, Kind::Done);
        // Success neither closes the dialog nor shows a notice, because the same dialog goes on to
        // show the summary and offers the printing.
        QVERIFY(o.message.isEmpty() && !o.close);
        const Json body = f.lastBody(kCierre);
        // The one declared amount is sent under two keys, and both must carry the same figure.
        QCOMPARE(body["monto_declarado"].get<double>(), sent);
        QCOMPARE(body["monto_cierre_declarado"].get<double>(), sent);
        QVERIFY(body["notas"].is_null());
        QVERIFY(c.cerrado());
        // The closed shift moves from the view model to the controller: cerrado() keeps it for the
        // summary and the report, while the terminal no longer holds an open one.
        QVERIFY(!f.vm.turno());
        QVERIFY(f.vm.sinTurnoAbierto());
    }

    void closingCannotBeLeftOnceSent() {
        Shift f;
        f.hold();
        f.env.server.on("POST", kCierre,
                        delayed(Reply::json(Json{{"message", "Turno no encontrado."}}, 404), 150));
        CierreCajaController c(f.vm, f.printerService, {});
        c.declarado = QStringLiteral("1000");
        QVERIFY(c.isDismissible());
        auto first = c.efectuarCierre();
        // Waits until the request is under way. From that moment the form cannot be dismissed,
        // since the closing may take effect on the server whatever the cashier does next.
        QTRY_VERIFY(c.isSending());
        QVERIFY(!c.isDismissible());
        QVERIFY(c.isBusy());
        QCOMPARE(orvia::test::waitFor(c.efectuarCierre()).kind, Kind::Ignored);
        const TurnoDialogOutcome failed = orvia::test::waitFor(std::move(first));
        QCOMPARE(failed.kind, Kind::Failed);
        QCOMPARE(failed.message, QStringLiteral("Turno no encontrado."));
        QCOMPARE(failed.color, QColor::fromRgba(0xFFD32F2F));
        // Refused: the form may be left again, the shift is still held.
        QVERIFY(c.isDismissible());
        QVERIFY(f.vm.hasTurnoActivo());
        QCOMPARE(f.env.server.countTo(kCierre), 1);

        // Closed: only "CERRAR Y VOLVER" leaves now.
        f.env.server.onJson("POST", kCierre, Json{{"turno", turno(9, {{"estado", "cerrado"}})}});
        // The same controller is used again after the 404, which shows that a refusal leaves no
        // busy or sending state behind. Once closed, the dialog is not dismissible either, for
        // another reason: leaving has to pass through cerrarYVolver().
        QCOMPARE(orvia::test::waitFor(c.efectuarCierre()).kind, Kind::Done);
        QVERIFY(!c.isDismissible());
        const TurnoDialogOutcome back = c.cerrarYVolver();
        // This is where the refresh is finally asked for. The closing itself did not ask, so a
        // caller acting on outcomes learns of it at this step.
        QVERIFY(back.close && back.refresh);
        QVERIFY(back.message.isEmpty());
    }

    // A bare yes closes the shift; its summary is the terminal's figures with the missing one marked.
    void closingAcceptedWithoutTheShiftShowsTheSummary() {
        Shift f;
        f.hold();
        // Unlike an opening, a closing does not need the shift in the answer: the terminal already
        // has one to build the summary from.
        f.env.server.onJson("POST", kCierre, Json{{"success", true}});
        CierreCajaController c(f.vm, f.printerService, {});
        c.declarado = QStringLiteral("25000");
        const TurnoDialogOutcome o = orvia::test::waitFor(c.efectuarCierre());
        QCOMPARE(o.kind, Kind::Done);
        QVERIFY(c.cerrado());
        QVERIFY(!c.isDismissible());
        QVERIFY(f.vm.sinTurnoAbierto());
        const QList<ZRow> rows = buildZRows(*c.cerrado());
        QCOMPARE(rowOf(rows, "Efectivo Esperado en Gaveta:")->value, QStringLiteral("Sin dato del servidor"));
        QCOMPARE(rowOf(rows, "Efectivo Declarado:")->value, QStringLiteral("$ 25.000"));
        // The count of 25000 is known but the expected cash is not, so no difference can be worked
        // out. The result has to say so and must not fall back to zero, which would read as an
        // exact count.
        QCOMPARE(buildZResultado(*c.cerrado()).kind, ZResultado::Kind::SinDato);
    }

    void closingWithoutAShiftShowsItsOwnText() {
        Shift f;
        CierreCajaController c(f.vm, f.printerService, {});
        // A valid count, so the failure comes from the missing shift and not from the amount
        // check.
        c.declarado = QStringLiteral("0");
        const TurnoDialogOutcome o = orvia::test::waitFor(c.efectuarCierre());
        QCOMPARE(o.kind, Kind::Failed);
        QCOMPARE(o.message, QStringLiteral("Error al cerrar caja"));
        QCOMPARE(f.env.server.countTo(kCierre), 0);
    }

    void zRowsFollowTheShift_data() {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        // These four rows appear even when their amount is zero or absent from the answer.
        // Optional rows go between them and the tail, which is why the expected lists are joined
        // in that order.
        const QStringList always{"Fondo Inicial Apertura:", "Ventas en Efectivo:",
                                 "Ventas con Tarjetas / Débito:", "Ventas con Transferencias:"};
        const QStringList tail{"Subtotal Neto:",
                               "I.V.A. (19%):",
                               "Ventas Consumo (Neto + IVA):",
                               "Total Recaudado (Con Propina):",
                               "Total Retiros de Caja Chica:",
                               "Total Ingresos de Caja Chica:",
                               "Efectivo Esperado en Gaveta:",
                               "Efectivo Declarado:"};
        // The consumption of 41900 includes 19% tax: 41900 / 1.19 is 35210 rounded, and the
        // remaining 6690 is the tax, so the two parts add up to the whole. The expected cash of
        // 48500 agrees with 20000 + 30000 - 2000 + 500, but it is given by the answer.
        QTest::newRow("plain shift") << Json{{"id", 4},
                                             {"monto_apertura", 20000},
                                             {"total_ventas_efectivo", 30000},
                                             {"total_ventas_tarjeta", 11900},
                                             {"total_consumo", 41900},
                                             {"total_retiros_extra", 2000},
                                             {"total_ingresos_extra", 500},
                                             {"monto_cierre_sistema", 48500},
                                             {"monto_cierre_declarado", 48000}}
                                     << always + tail
                                     << QStringList{"$ 20.000",  "$ 30.000", "$ 11.900", "$ 0",
                                                    "$ 35.210",  "$ 6.690",  "$ 41.900", "$ 41.900",
                                                    "- $ 2.000", "+ $ 500",  "$ 48.500", "$ 48.000"};
        // There is no total_consumo here, so consumption falls back to takings minus tips, 16700 -
        // 1000 = 15700, while net and tax stay at zero. The courtesy row appears although its
        // amount is 0, because its count is 1. Neither closing amount is in the answer, so both
        // are marked as missing instead of shown as $ 0.
        QTest::newRow("every optional row")
            << Json{{"id", 5},
                    {"total_ventas_efectivo", 10000},
                    {"ventas_cheque", 5000},
                    {"cantidad_cheques", 2},
                    {"ventas_cortesia", 0},
                    {"cantidad_cortesias", 1},
                    {"total_ventas_otros", 700},
                    {"total_propinas", 1000},
                    {"total_propinas_efectivo", 600},
                    {"total_propinas_tarjeta", 400},
                    {"total_ventas", 16700}}
            << always + QStringList{"Ventas con Cheques (2):", "Cortesías de la Casa (1):",
                                    "Otros Medios:",           "Propinas Recaudadas:",
                                    "  • Propinas Efectivo:",  "  • Propinas Tarjeta:"} +
                   tail
            << QStringList{"$ 0",
                           "$ 10.000",
                           "$ 0",
                           "$ 0",
                           "$ 5.000",
                           "$ 0 (Gratis)",
                           "$ 700",
                           "$ 1.000",
                           "$ 600",
                           "$ 400",
                           "$ 0",
                           "$ 0",
                           "$ 15.700",
                           "$ 16.700",
                           "- $ 0",
                           "+ $ 0",
                           "Sin dato del servidor",
                           "Sin dato del servidor"};
    }
    void zRowsFollowTheShift() {
        QFETCH(Json, answer);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        const QList<ZRow> rows = buildZRows(closed(answer));
        // The fetched variable hides the helper of the same name. The leading :: reaches the
        // function, which is visible at global scope through the anonymous namespace.
        QCOMPARE(::labels(rows), labels);
        QStringList shown;
        for (const ZRow& r : rows)
            shown << r.value;
        QCOMPARE(shown, values);
        // Styling that matters to the cashier: the fiscal block is framed, withdrawals red,
        // incomes green, the cash comparison bold after a divider.
        QVERIFY(rowOf(rows, "Subtotal Neto:")->framed && rowOf(rows, "Subtotal Neto:")->dividerBefore);
        QVERIFY(rowOf(rows, "Ventas Consumo (Neto + IVA):")->framed);
        QVERIFY(!rowOf(rows, "Total Recaudado (Con Propina):")->framed);
        QCOMPARE(rowOf(rows, "Total Retiros de Caja Chica:")->textColor, QColor::fromRgba(0xFFD32F2F));
        QCOMPARE(rowOf(rows, "Total Ingresos de Caja Chica:")->textColor, QColor::fromRgba(0xFF388E3C));
        QVERIFY(rowOf(rows, "Efectivo Esperado en Gaveta:")->dividerBefore);
        QVERIFY(rowOf(rows, "Efectivo Declarado:")->bold);
        // Only the second data row has tips, so this row may be absent and the pointer is tested
        // first.
        if (const ZRow* tips = rowOf(rows, "Propinas Recaudadas:"))
            QVERIFY(tips->bold && tips->dividerBefore);
    }

    void zConsumptionFallsBackUnfloored() {
        // Tips above the takings: the screen shows the negative figure rather than hiding it.
        TurnoModel t = closed(Json{{"total_ventas", 1000}, {"total_propinas", 1500}});
        // Zero makes the row use its fallback, takings minus tips: 1000 - 1500 gives -500.
        t.totalConsumo = 0;
        QCOMPARE(rowOf(buildZRows(t), "Ventas Consumo (Neto + IVA):")->value, QStringLiteral("-$ 500"));
    }

    void zResultSaysWhatTheCountGave_data() {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<ZResultado::Kind>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("color");
        const QColor green = QColor::fromRgba(0xFF388E3C), blue = QColor::fromRgba(0xFF1976D2),
                     red = QColor::fromRgba(0xFFD32F2F);
        QTest::newRow("exact") << Json{{"diferencia", 0}} << ZResultado::Kind::Exacta << "CUADRATURA EXACTA"
                               << "$ 0" << green;
        QTest::newRow("surplus") << Json{{"diferencia", 1500}} << ZResultado::Kind::Sobrante << "SOBRANTE:"
                                 << "$ 1.500" << blue;
        // The difference may also arrive as a string; "-2000" must be read as a number and keep
        // its sign.
        QTest::newRow("shortage as text")
            << Json{{"diferencia", "-2000"}} << ZResultado::Kind::Faltante << "FALTANTE:"
            << "-$ 2.000" << red;
        // The closing amounts alone would give 0 - 900, a shortage of 900. The difference sent by
        // the server takes precedence, so a surplus of 100 is shown.
        QTest::newRow("server figure wins")
            << Json{{"diferencia", 100}, {"monto_cierre_declarado", 0}, {"monto_cierre_sistema", 900}}
            << ZResultado::Kind::Sobrante << "SOBRANTE:"
            << "$ 100" << blue;
        // With no difference in the answer it is computed as declared minus expected: 45000 -
        // 48500 = -3500, a shortage.
        QTest::newRow("missing, computed short")
            << Json{{"monto_cierre_declarado", 45000}, {"monto_cierre_sistema", 48500}}
            << ZResultado::Kind::Faltante << "FALTANTE:"
            << "-$ 3.500" << red;
        QTest::newRow("missing, computed exact")
            << Json{{"monto_cierre_declarado", 48500}, {"monto_cierre_sistema", 48500}}
            << ZResultado::Kind::Exacta << "CUADRATURA EXACTA"
            << "$ 0" << green;
        // An explicit null counts as missing, just like an absent key. Reading it as 0 would turn
        // the 45000 declared into a false surplus.
        QTest::newRow("missing, no expected cash")
            << Json{{"monto_cierre_declarado", 45000}, {"monto_cierre_sistema", nullptr}}
            << ZResultado::Kind::SinDato << "DIFERENCIA NO INFORMADA:"
            << "Sin dato del servidor" << QColor::fromRgba(0xFFE65100);
        QTest::newRow("missing, nothing at all")
            << Json::object() << ZResultado::Kind::SinDato << "DIFERENCIA NO INFORMADA:"
            << "Sin dato del servidor" << QColor::fromRgba(0xFFE65100);
    }
    void zResultSaysWhatTheCountGave() {
        QFETCH(Json, answer);
        QFETCH(ZResultado::Kind, kind);
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(QColor, color);
        const ZResultado r = buildZResultado(closed(answer));
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.label, label);
        QCOMPARE(r.value, value);
        QCOMPARE(r.color, color);
    }

    void zReportPrintsAgainAndAgain() {
        Shift f;
        f.hold();
        // Leaves "diferencia" out on purpose, so the printed balance has to be computed from the
        // two closing amounts.
        f.env.server.onJson("POST", kCierre,
                            Json{{"turno", turno(9, {{"estado", "cerrado"},
                                                     {"total_ventas_efectivo", 30000},
                                                     {"monto_cierre_declarado", 45000},
                                                     {"monto_cierre_sistema", 48500},
                                                     {"fecha_cierre", "2025-03-05 21:30:00"}})}});
        CierreZEncabezado e;
        e.sucursal = QStringLiteral("Casa Matriz"); // no issuer name, no user
        e.empresaRut = QStringLiteral("76.543.210-K");
        // Refers to e and is in turn passed to the controller by address, so the three must be
        // declared in this order to outlive their users.
        const Heading heading(e);
        CierreCajaController c(f.vm, f.printerService, &heading);
        QCOMPARE(orvia::test::waitFor(c.imprimirCierreZ()).kind, Kind::Ignored); // nothing closed yet
        c.declarado = QStringLiteral("45.000");
        QCOMPARE(orvia::test::waitFor(c.efectuarCierre()).kind, Kind::Done);

        // The report can be printed repeatedly from the same closed shift: printing neither uses
        // it up nor closes the dialog.
        for (int n = 1; n <= 2; ++n) {
            const TurnoDialogOutcome o = orvia::test::waitFor(c.imprimirCierreZ());
            QCOMPARE(o.kind, Kind::Done);
            QCOMPARE(o.message, QStringLiteral("Informe Cierre Z impreso."));
            QCOMPARE(o.color, QColor::fromRgba(0xFF4CAF50));
            QVERIFY(!o.close);
            QVERIFY(!c.isPrinting());
            // Jobs are counted over the life of the fake printer, hence n and not 1. Waiting here
            // also makes sure that the second job has arrived before lastJob() is read below.
            QVERIFY(f.printer.waitForJobs(n));
        }
        const EscPosReader::Document doc = EscPosReader::read(f.printer.lastJob());
        const QStringList lines = doc.texts();
        QCOMPARE(doc.cuts, 1);
        QVERIFY2(lines.contains("CASA MATRIZ"), qPrintable(lines.join('\n'))); // the branch stands in
        QVERIFY(lines.contains("RUT: 76.543.210-K"));
        QVERIFY(lines.contains("Sucursal: Casa Matriz"));
        QVERIFY(lines.contains("TURNO No: #9"));
        QVERIFY(lines.contains("Cajero: Cajero"));
        // The closing time arrives as "2025-03-05 21:30:00" and is printed day first, without
        // seconds.
        QVERIFY(lines.contains("Cierre:   05/03/2025 21:30"));
        // No "diferencia" in the answer: declared minus expected, never an exact count.
        const auto* balance = doc.findLine(QStringLiteral("FALTANTE:"), true);
        QVERIFY2(balance, qPrintable(lines.join('\n')));
        QVERIFY(balance->text.endsWith(QStringLiteral("-$ 3.500")));
        QVERIFY(!doc.findLine(QStringLiteral("CUADRATURA EXACTA"), true));
    }

    void zReportPrintFailureCanBeRepeated() {
        Shift f;
        f.hold();
        f.env.server.onJson("POST", kCierre, Json{{"turno", turno(9, {{"estado", "cerrado"}})}});
        TcpPrinterFake refusing(TcpPrinterFake::Mode::Refuse);
        refusing.start();
        // Starts from the working configuration and changes only the port, so the refused
        // connection is the one thing that can make the print fail.
        PrinterConfig cfg = f.printerService.config();
        cfg.port = refusing.port();
        QVERIFY(orvia::test::waitFor(f.printerService.saveSettings(cfg)));
        CierreCajaController c(f.vm, f.printerService, {});
        c.declarado = QStringLiteral("0");
        orvia::test::waitFor(c.efectuarCierre());
        const TurnoDialogOutcome o = orvia::test::waitFor(c.imprimirCierreZ());
        QCOMPARE(o.kind, Kind::Failed);
        QCOMPARE(o.message, QStringLiteral("No se pudo imprimir el informe."));
        QCOMPARE(o.color, QColor::fromRgba(0xFFFF9800));
        QVERIFY(!c.isPrinting());
        // The closed shift survives a failed print; it is what the second attempt prints from.
        QVERIFY(c.cerrado());
        // Back to the working printer: the same report prints.
        cfg.port = f.printer.port();
        QVERIFY(orvia::test::waitFor(f.printerService.saveSettings(cfg)));
        QCOMPARE(orvia::test::waitFor(c.imprimirCierreZ()).kind, Kind::Done);
        // The working printer has received nothing until now, so its first job is the repeated
        // report.
        QVERIFY(f.printer.waitForJobs(1));
    }

    void zPrintArrivingAfterTheDialogIsDropped() {
        Shift f;
        f.hold();
        f.env.server.onJson("POST", kCierre, Json{{"turno", turno(9, {{"estado", "cerrado"}})}});
        CierreCajaController c(f.vm, f.printerService, {});
        c.declarado = QStringLiteral("0");
        orvia::test::waitFor(c.efectuarCierre());
        auto print = c.imprimirCierreZ();
        // Called while the print is still pending, with no wait in between. Whatever the printer
        // does afterwards, the outcome has to be Dropped, so no notice is raised for a dialog that
        // is gone.
        c.screenGone();
        QCOMPARE(orvia::test::waitFor(std::move(print)).kind, Kind::Dropped);
    }

    void headingFallsBack_data() {
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QString>("sucursal");     // empty: none selected
        QTest::addColumn<QString>("cajero");       // empty: no user
        QTest::addColumn<QStringList>("expected"); // empresa, sucursal, cajero
        QTest::newRow("all given") << "Comercial SpA"
                                   << "Centro"
                                   << "Ana" << QStringList{"Comercial SpA", "Centro", "Ana"};
        // A missing issuer name is filled from the branch, so "Centro" appears twice. In the next
        // row the branch is missing too, and the issuer gets a fixed name of its own instead of
        // the branch's placeholder.
        QTest::newRow("no issuer name") << ""
                                        << "Centro"
                                        << "Ana" << QStringList{"Centro", "Centro", "Ana"};
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << QStringList{"ORVIA POS", "Sucursal", "Cajero"};
    }
    void headingFallsBack() {
        QFETCH(QString, empresa);
        QFETCH(QString, sucursal);
        QFETCH(QString, cajero);
        QFETCH(QStringList, expected);
        CierreZEncabezado e;
        e.empresaNombre = empresa;
        // Branch and cashier are optionals. An empty column leaves them unset, which is different
        // from setting them to an empty string.
        if (!sucursal.isEmpty())
            e.sucursal = sucursal;
        if (!cajero.isEmpty())
            e.cajero = cajero;
        // Sets the optional to an empty string, so the check at the end shows that it is cleared
        // and not merely left unset.
        e.logoUrl = QString();
        const CierreZEncabezado out = CierreCajaController::conFallbacks(e);
        // Branch and cashier are read without a test because conFallbacks must have filled both;
        // the last data row, where neither is given, depends on that.
        QCOMPARE((QStringList{out.empresaNombre, *out.sucursal, *out.cajero}), expected);
        QVERIFY(!out.logoUrl); // an empty logo address is no logo
    }
};

// Supplies a main() that creates the application object and runs the slots. The .moc include has
// to follow the class, because Q_OBJECT is used inside a .cpp and the generated code needs the
// full definition.
QTEST_MAIN(TurnoDialogControllersTest)
#include "test_turno_dialog_controllers.moc"
