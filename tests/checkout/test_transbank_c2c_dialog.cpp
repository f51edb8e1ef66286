// The cloud card terminal's dialog in a till-sized window against a fake back office, driven by object
// name, with screenshots of its main states.

#include "../data/api_test_env.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "support/terminal_fixture.h"
#include "support/ui_test_helpers.h"
#include "ui/checkout/transbank_c2c_dialog.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/spinner.h"
#include "ui/common/theme.h"
#include "wait_for.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace orvia;
using namespace orvia::test;

namespace {
// The state and cancel paths contain TR1, so a start reply has to give that trace id or the later
// requests would miss the answers set up for them.
const QString kIniciar = QStringLiteral("/api/v1/pagos/iniciar");
const QString kEstado = QStringLiteral("/api/v1/pagos/estado/TR1");
const QString kCancelar = QStringLiteral("/api/v1/pagos/cancelar/TR1");

using Outcome = std::optional<std::optional<PaymentStatusResult>>;

// Member order matters: the service uses the API and storage owned by env, and the window is
// destroyed before both. Everything a test does goes through this one object: it sets the server's
// answers on env, calls open(), and then looks widgets up by name.
struct Fixture {
    ApiTestEnv env;
    PaymentService service{env.api.get(), env.storage.get()};
    Navigator nav;
    // The outer optional is empty while the dialog is open. Once it has closed, an empty inner
    // optional means there is no result to hand over. It is shared because the coroutine in open()
    // keeps its own reference and writes to it later.
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    bool opened = false;

    Fixture() {
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        page->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::rgba(Theme::PageBackground)));
        nav.push(page);
        // A fixed size keeps layout and screenshots comparable between runs.
        nav.resize(1366, 768);
        nav.show();
        // Visibility checks and taps need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
    }
    // A dialog still open is closed, and its waiter gets its empty result before the test ends.
    ~Fixture() {
        nav.modalHost()->closeAll();
        // Without the flag, a test that never opened a dialog would sit here until the wait times
        // out.
        if (opened)
            (void)QTest::qWaitFor([&] { return outcome->has_value(); });
    }

    // Opens the dialog from a coroutine and returns once it can be found, so tests may read its
    // widgets straight away. The result arrives later in outcome.
    void open(const QString& gw, double monto, TransbankC2CController::Timings t) {
        // The lambda captures nothing and takes all it needs as parameters. These are copied into
        // the coroutine's frame, whereas captures would be gone when open() returns with the
        // coroutine still suspended.
        auto run = [](Fixture* f, std::shared_ptr<Outcome> out, QString gw, double monto,
                      TransbankC2CController::Timings t) -> QCoro::Task<> {
            *out = co_await TransbankC2CDialog::show(f->nav, f->service, gw, 10, monto,
                                                     QStringLiteral("POS-7"), QStringLiteral("Mesa 1"), t);
        };
        auto task = run(this, outcome, gw, monto, t);
        // The task object is dropped while the dialog is still open. The coroutine runs on without
        // it and reports through outcome.
        Q_UNUSED(task);
        opened = true;
        QTRY_VERIFY(dialog());
    }
    // Looked up afresh each time, because the dialog can close by itself between two checks and a
    // kept pointer would dangle.
    ModalDialog* dialog() const { return nav.modalHost()->findDialog(QStringLiteral("transbankC2CDialog")); }
    template <typename T = QWidget> T* child(const QString& name) const {
        return dialog() ? dialog()->findChild<T*>(name) : nullptr;
    }
    // A dialog that closed itself meanwhile shows no text: the comparison fails, naming it.
    QString text(const QString& name) const {
        const QLabel* label = child<QLabel>(name);
        return label ? label->text() : QStringLiteral("(%1: dialog closed)").arg(name);
    }
    // False for a hidden widget, for a missing one and for a closed dialog alike, so a negative
    // check is best paired with one that proves the dialog is still there.
    bool shown(const QString& name) const { return child(name) && child(name)->isVisible(); }
};

// Polling and ticking every 20 ms keep the tests short, and the give-up limits are out of reach.
// Tests that need to look at the approved state lengthen closeAfterApprovalMs on their own copy.
TransbankC2CController::Timings timings() {
    TransbankC2CController::Timings t;
    t.pollIntervalMs = 20;
    t.tickMs = 20;
    t.giveUpSeconds = 1000000; // never while a test runs
    t.giveUpSecondsGetnet = 1000000;
    t.closeAfterApprovalMs = 150;
    t.retryDelayMs = 10;
    return t;
}
} // namespace

class TransbankC2CDialogTest : public QObject {
    Q_OBJECT
private slots:
    // The theme is applied to the application once, before any test creates a window.
    void initTestCase() { Theme::apply(*qApp); }

    // The session ends under the dialog (every dialog closed) while the charge may be live or paid:
    // it is kept as a pending payment with our trace id and the terminal the server chose, and
    // cancelled only with the next login's session.
    void sessionEndKeepsTheChargeForTheNextLogin_data() {
        QTest::addColumn<int>("stage"); // 0 the start unanswered, 1 waiting, 2 approved in its pause
        QTest::newRow("starting") << 0;
        QTest::newRow("waiting") << 1;
        QTest::newRow("approved, in its pause") << 2;
    }
    void sessionEndKeepsTheChargeForTheNextLogin() {
        QFETCH(int, stage);
        Fixture f;
        // Filled when the start request reaches the server; calling it sends the reply that was
        // held back.
        std::function<void()> release;
        Reply start = Reply::json(Json{{"trace_id", "TR1"}, {"terminal_id", "POS-9"}});
        if (stage == 0)
            start.hold = [&release](std::function<void()> send) { release = std::move(send); };
        f.env.server.enqueue("POST", kIniciar, start);
        // In stage 2 the first poll already finds the charge approved.
        f.env.server.onJson(
            "GET", kEstado,
            stage == 2
                ? Json{{"estado", "COMPLETADO"}, {"is_approved", true}, {"codigo_autorizacion", "884211"}}
                : Json{{"estado", "PROCESANDO"}});
        f.env.server.onJson("POST", kCancelar, Json{{"success", true}});
        TransbankC2CController::Timings t = timings();
        // Ten minutes, so in stage 2 the dialog is still in its pause when the session ends and
        // cannot have closed with a result first.
        t.closeAfterApprovalMs = 600000;
        f.open(gateway::kTransbankC2c, 18000, t);
        // A filled release proves the server has received the start request and has not answered
        // it. The other stages wait for the status text that marks them.
        if (stage == 0)
            QTRY_VERIFY(release);
        else
            QTRY_COMPARE(f.text("c2cStatus"),
                         stage == 2 ? TransbankC2CController::kAprobado
                                    : QStringLiteral("Terminal POS detectado. Esperando tarjeta/PIN..."));

        // The list belongs to the service, so it outlives the dialog closed on the next line.
        PagosPendientes& pendientes = f.service.pendientes();
        f.nav.modalHost()->closeAll();
        QTRY_VERIFY(f.outcome->has_value());
        // The waiter gets nothing even in stage 2, where the charge was approved; from here the
        // pending entry alone stands for it.
        QVERIFY(!f.outcome->value());
        QTRY_COMPARE(pendientes.lista().size(), 1);
        // With the start unanswered there is no trace id to cancel with, so the entry is in
        // progress. Letting the reply through supplies the id, and the entry then moves on to
        // waiting for its cancellation like the other two stages.
        if (stage == 0) {
            QCOMPARE(pendientes.lista().first().estado, PagoPendienteModel::Estado::EnCurso);
            release();
        }
        QTRY_COMPARE(pendientes.lista().first().estado, PagoPendienteModel::Estado::PorAnular);
        const PagoPendienteModel p = pendientes.lista().first();
        QVERIFY(!pendientes.enTramite(p.id));
        QCOMPARE(p.traceId, std::optional(QStringLiteral("TR1")));
        // The dialog was opened with POS-7, so POS-9 can only have come from the server's reply.
        QCOMPARE(p.terminalId, std::optional(QStringLiteral("POS-9")));
        QCOMPARE(p.monto, 18000.0);
        QCOMPARE(p.origen, QStringLiteral("Mesa 1"));
        if (stage == 2)
            QCOMPARE(p.codigoAutorizacion, std::optional(QStringLiteral("884211")));
        // Five polling intervals, time for an unwanted cancel to arrive before the count is
        // checked.
        QTest::qWait(100);
        QCOMPARE(f.env.server.countTo(kCancelar), 0);

        // The new token must be stored before the pending charges are resumed, since the cancel
        // has to carry it in its Authorization header.
        orvia::test::waitFor(f.env.storage->saveToken(QStringLiteral("tok-nuevo")));
        // Resuming sends exactly one cancel, to the terminal kept in the entry, and marks the
        // entry as cancelled.
        orvia::test::waitFor(pendientes.reanudar());
        QCOMPARE(f.env.server.countTo(kCancelar), 1);
        const auto cancel = f.env.server.requestsTo(kCancelar).first();
        QCOMPARE(cancel.header("Authorization"), QByteArray("Bearer tok-nuevo"));
        COMPARE_JSON(cancel.json()["terminal_id"], "POS-9");
        QCOMPARE(pendientes.lista().first().estado, PagoPendienteModel::Estado::Anulado);
    }

    void approvedChargeClosesWithItsResult() {
        Fixture f;
        f.env.server.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}, {"terminal_id", "POS-7"}});
        // Waiting until the test lets the customer pay.
        f.env.server.onJson("GET", kEstado, Json{{"estado", "PROCESANDO"}});
        // The approval shows long enough to be looked at however busy the machine, then closes.
        TransbankC2CController::Timings t = timings();
        t.closeAfterApprovalMs = 2000;
        // The fraction is there to test rounding: 1234567.9 must show as $1.234.568.
        f.open(gateway::kTransbankC2c, 1234567.9, t);
        QCOMPARE(f.text("c2cTitle"), QStringLiteral("Transbank Cloud-to-Cloud"));
        QCOMPARE(f.text("c2cAmountCaption"), QStringLiteral("TOTAL A COBRAR"));
        QCOMPARE(f.text("c2cAmount"), QStringLiteral("$1.234.568"));
        QCOMPARE(f.dialog()->width(), TransbankC2CDialog::kWidth);
        // This text needs the start reply and a first poll, so it is waited for, unlike the title
        // and amount that are there from the beginning.
        QTRY_COMPARE(f.text("c2cStatus"), QStringLiteral("Terminal POS detectado. Esperando tarjeta/PIN..."));
        QCOMPARE(f.text("c2cTerminal"), QStringLiteral("Terminal: POS-7"));
        QTRY_VERIFY(f.shown("c2cElapsed"));
        QVERIFY(f.text("c2cElapsed").endsWith(u's'));
        QVERIFY(f.shown("c2cProgress"));
        QCOMPARE(f.text("c2cHint"),
                 QStringLiteral("El cliente debe acercar o insertar su tarjeta en el equipo POS físico."));
        QCOMPARE(f.child<QPushButton>("c2cCancel")->text(), QStringLiteral("Cancelar Cobro en POS"));
        QVERIFY(!f.shown("c2cRetry"));
        saveScreenshot(&f.nav, "c2c_waiting");

        // A tap outside does not close it.
        tapAt(&f.nav, QPoint(20, 20));
        QVERIFY(f.dialog());

        // Replaces the answer for the same path, so one of the next polls sees the payment go
        // through.
        f.env.server.onJson("GET", kEstado,
                            Json{{"estado", "COMPLETADO"},
                                 {"is_approved", true},
                                 {"codigo_autorizacion", "884211"},
                                 {"ultimos_digitos", "4242"}});
        QTRY_COMPARE(f.text("c2cStatus"), QStringLiteral("¡Pago Aprobado con Éxito!"));
        QCOMPARE(f.text("c2cAuthCode"), QStringLiteral("Código Autorización: 884211"));
        QVERIFY(f.shown("c2cApprovedIcon"));
        QVERIFY(!f.shown("c2cCancel"));
        saveScreenshot(&f.nav, "c2c_approved");
        // The dialog closes itself after the two seconds set above, with no tap.
        QTRY_VERIFY(f.outcome->has_value());
        QVERIFY(!f.dialog());
        // The first star reaches the shared Outcome and the second its inner optional, which is
        // why has_value() is checked beforehand. r is still an optional and is tested before use.
        const auto& r = **f.outcome;
        QVERIFY(r && r->isApproved);
        QCOMPARE(*r->ultimosDigitos, QStringLiteral("4242"));
    }

    // The cashier reads the message chosen for response code 01, "Utilizar otra tarjeta.", and not
    // the server's own "Rechazo". A refused charge swaps the cancel button for close, unlock and
    // retry.
    void bciRejectionOffersUnlockAndRetry() {
        Fixture f;
        f.env.server.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}});
        f.env.server.onJson(
            "GET", kEstado,
            Json{{"estado", "RECHAZADO"}, {"codigo_respuesta", "01"}, {"glosa_respuesta", "Rechazo"}});
        f.env.server.onJson("POST", kCancelar, Json{{"success", true}});
        f.open(gateway::kBciPagos, 15990, timings());
        QCOMPARE(f.text("c2cTitle"), QStringLiteral("BCI Pagos (Cloud POS)"));
        QTRY_VERIFY(f.shown("c2cError"));
        QCOMPARE(f.text("c2cError"), QStringLiteral("Utilizar otra tarjeta."));
        QCOMPARE(f.text("c2cStatus"), QStringLiteral("Cobro rechazado."));
        QVERIFY(f.shown("c2cClose"));
        QVERIFY(f.shown("c2cUnlock"));
        QVERIFY(f.shown("c2cRetry"));
        QVERIFY(!f.shown("c2cCancel"));
        QVERIFY(!f.shown("c2cProgress"));
        saveScreenshot(&f.nav, "c2c_bci_rejected");

        // Attached before the tap, so the message cannot be shown before anyone counts it.
        QSignalSpy snacks(f.nav.snackBars(), &SnackBarHost::shown);
        tapOn(&f.nav, f.child<QPushButton>("c2cUnlock"));
        // Unlocking leaves the dialog open and reuses the error label for its good news.
        QTRY_COMPARE(f.text("c2cError"),
                     QStringLiteral("Comando Cancel enviado al POS BCI. Cola liberada con éxito."));
        QTRY_COMPARE(snacks.count(), 1);
        QCOMPARE(snacks[0][0].toString(), QStringLiteral("Terminal POS BCI desbloqueado y cola liberada."));

        tapOn(&f.nav, f.child<QPushButton>("c2cClose"));
        QTRY_VERIFY(f.outcome->has_value());
        QVERIFY(!f.outcome->value());
        // Closing after a refusal sends a cancel of its own, on top of the one from the unlock.
        QCOMPARE(f.env.server.countTo(kCancelar), 2); // the unlock and the close
    }

    // At the smallest till the dialog's buttons show without scrolling, waiting and after a refusal.
    void waysOutInViewAt1024x768() {
        Fixture f;
        // Resized before the dialog opens, so it is laid out for the small window from the start.
        f.nav.resize(1024, 768);
        f.env.server.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}});
        f.env.server.onJson("GET", kEstado, Json{{"estado", "PROCESANDO"}});
        f.env.server.onJson("POST", kCancelar, Json{{"success", true}});
        f.open(gateway::kBciPagos, 15990, timings());
        // Buttons that have just appeared leave a layout request in the event queue. It is
        // delivered first, otherwise the positions checked would be the old ones. A failure names
        // the button that is cut off.
        const auto inView = [&](std::initializer_list<const char*> names) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            for (const char* name : names)
                QVERIFY2(shownWhole(&f.nav, f.child(QString::fromLatin1(name))), name);
        };
        QTRY_VERIFY(f.shown("c2cCancel"));
        inView({"c2cCancel"});
        // The refusal replaces one button with three, which is the state that needs the most room.
        f.env.server.onJson(
            "GET", kEstado,
            Json{{"estado", "RECHAZADO"}, {"codigo_respuesta", "01"}, {"glosa_respuesta", "Rechazo"}});
        QTRY_VERIFY(f.shown("c2cRetry"));
        inView({"c2cClose", "c2cUnlock", "c2cRetry"});
        saveScreenshot(&f.nav, "c2c_rejected_1024x768");
    }

    // One figure for the charge: whole pesos, halves up, as the receipt prints the total; the
    // server is asked for it and the dialog shows it.
    void amountIsTheReceiptsWholePesos_data() {
        // pedido is the amount sent to the server and mostrado the text in the dialog. The row
        // with 4111.4999 catches rounding in two steps, which would go to 4111.5 first and then up
        // to 4112 instead of down to 4111.
        QTest::addColumn<double>("monto");
        QTest::addColumn<double>("pedido");
        QTest::addColumn<QString>("mostrado");
        QTest::newRow("a quarter down") << 4111.25 << 4111.0 << "$4.111";
        QTest::newRow("a half up") << 4111.5 << 4112.0 << "$4.112";
        QTest::newRow("three quarters up") << 4111.75 << 4112.0 << "$4.112";
        QTest::newRow("just under a half") << 4111.4999 << 4111.0 << "$4.111";
        QTest::newRow("whole") << 16580.0 << 16580.0 << "$16.580";
    }
    void amountIsTheReceiptsWholePesos() {
        QFETCH(double, monto);
        QFETCH(double, pedido);
        QFETCH(QString, mostrado);
        Fixture f;
        f.env.server.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}, {"terminal_id", "POS-7"}});
        f.env.server.onJson("GET", kEstado, Json{{"estado", "PROCESANDO"}});
        f.open(gateway::kTransbankC2c, monto, timings());
        // The amount is shown without waiting for the server, whereas the request has to be waited
        // for before its body can be read.
        QCOMPARE(f.text("c2cAmount"), mostrado);
        QTRY_COMPARE(f.env.server.countTo(kIniciar), 1);
        COMPARE_JSON(f.env.server.requestsTo(kIniciar).first().json()["monto"], Json(pedido));
    }

    void cancelButtonClosesWithNothing() {
        Fixture f;
        f.env.server.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}});
        // For this gateway INFORMADO is the state that brings up the waiting text, with wording of
        // its own for the terminal, hint and button.
        f.env.server.onJson("GET", kEstado, Json{{"estado", "INFORMADO"}});
        f.env.server.onJson("POST", kCancelar, Json{{"success", true}});
        f.open(gateway::kMercadoPago, 5000, timings());
        QCOMPARE(
            f.text("c2cHint"),
            QStringLiteral("Acerque o inserte la tarjeta del cliente en el Smart POS Mercado Pago Point."));
        QTRY_COMPARE(f.text("c2cStatus"),
                     QStringLiteral("Terminal Point en línea. Esperando pago del cliente..."));
        // Valid until the tap below, which closes the dialog and its buttons with it.
        auto* cancel = f.child<QPushButton>("c2cCancel");
        QCOMPARE(cancel->text(), QStringLiteral("Cancelar Cobro en Point"));
        tapOn(&f.nav, cancel);
        QTRY_VERIFY(f.outcome->has_value());
        QVERIFY(!f.outcome->value());
        // One press sends one cancel; closing adds no second one here.
        QCOMPARE(f.env.server.countTo(kCancelar), 1);
    }

    // A cancel the server refuses: the dialog stays with the warning, no retry offered, until the
    // cashier acknowledges it.
    void refusedCancelStaysUntilAcknowledged() {
        Fixture f;
        f.env.server.onJson("POST", kIniciar, Json{{"trace_id", "TR1"}});
        f.env.server.onJson("GET", kEstado, Json{{"estado", "PROCESANDO"}});
        // A 409 leaves it open whether the customer can still pay. That is why retry stays hidden:
        // a second charge might be added to a live one.
        f.env.server.onJson("POST", kCancelar, Json{{"success", false}, {"message", "No"}}, 409);
        f.open(gateway::kTransbankC2c, 5000, timings());
        QTRY_COMPARE(f.text("c2cStatus"), QStringLiteral("Terminal POS detectado. Esperando tarjeta/PIN..."));
        tapOn(&f.nav, f.child<QPushButton>("c2cCancel"));
        QTRY_VERIFY(f.shown("c2cError"));
        QCOMPARE(f.text("c2cError"), QStringLiteral("No se pudo confirmar la anulación del cobro. Revise el "
                                                    "terminal antes de cobrar de nuevo."));
        QVERIFY(f.shown("c2cClose"));
        QVERIFY(!f.shown("c2cRetry"));
        QVERIFY(!f.shown("c2cCancel"));
        saveScreenshot(&f.nav, "c2c_cancel_unconfirmed");
        // Two more reads are required because one may already have been under way when the count
        // was taken.
        const int reads = f.env.server.countTo(kEstado);
        QTRY_VERIFY(f.env.server.countTo(kEstado) > reads + 1); // the state is still read
        // The caller is still waiting, so the warning cannot be passed over by the sale carrying
        // on.
        QVERIFY(!f.outcome->has_value());
        tapOn(&f.nav, f.child<QPushButton>("c2cClose"));
        QTRY_VERIFY(f.outcome->has_value());
        QVERIFY(!f.outcome->value());
        // Acknowledging just closes the dialog; the refused cancel is not sent again.
        QCOMPARE(f.env.server.countTo(kCancelar), 1);
    }

    void refusedStartShowsTheReason() {
        Fixture f;
        // The server accepts the request but gives no trace id. Without one there is nothing to
        // follow, so it counts as a failed start, and no state answer has to be set up.
        f.env.server.onJson("POST", kIniciar, Json{{"ok", true}});
        f.open(gateway::kGetnetC2c, 5000, timings());
        QTRY_VERIFY(f.shown("c2cError"));
        QCOMPARE(f.text("c2cError"), QStringLiteral("Error al conectar con Getnet POS Integrado."));
        QCOMPARE(f.text("c2cStatus"), QStringLiteral("No se pudo iniciar el cobro en el POS."));
        // With no terminal in the reply, the label keeps the one passed to open().
        QCOMPARE(f.text("c2cTerminal"), QStringLiteral("Terminal: POS-7"));
        // The unlock button that a refused BCI charge offers does not appear here, and as no
        // charge is running there is no elapsed time either.
        QVERIFY(!f.shown("c2cUnlock"));
        QVERIFY(!f.shown("c2cElapsed"));
        saveScreenshot(&f.nav, "c2c_start_refused");
    }
};

// These tests use widgets and qApp, so they need a full QApplication.
QTEST_MAIN(TransbankC2CDialogTest)
#include "test_transbank_c2c_dialog.moc"
