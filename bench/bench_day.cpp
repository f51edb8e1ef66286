// A day at the till: the terminal the root builds, logged in at the demo back office (the real
// program, its state in a data folder) with loopback printers that read and discard, sells at the
// counter in cash, by card on the demo's cloud terminal, on account and as courtesy, with weighed
// and customised lines, a receipt for every sale and kitchen tickets for kitchen products; serves
// table orders (opened, sent to the kitchen, pre-billed, charged), takes a petty-cash movement
// every 100 sales and keeps its heartbeat beating fast, with remote print jobs queued all along.
// One sale in `--screen-every` goes through the counter screen and every dialog on its way.
//
// Every `--report-every` sales it prints resident memory, open descriptors, live QObjects and the
// median time of a sale over that stretch; at the end it compares the last stretch with the first
// (memory at most 20 MB above, descriptors back to their level, median at most 1.2 times) and
// exits with 1 when a target is missed. Not part of the tests: run it by hand, e.g.
//   QT_QPA_PLATFORM=offscreen build/bench/bench_day --sales 5000

#include "app/orvia_pos_app.h"
#include "core/config/app_config.h"
#include "core/utils/signal_wait.h"
#include "data/services/api_service.h"
#include "data/services/cuenta_corriente_service.h"
#include "data/services/device_service.h"
#include "data/services/kitchen_printer_service.h"
#include "data/services/payment_service.h"
#include "data/services/printer_service.h"
#include "data/services/storage_service.h"
#include "ui/checkout/checkout_dialog.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui/counter/product_grid_view.h"
#include "ui/counter/retail_pos_screen.h"
#include "ui_test_helpers.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/checkout/checkout_controller.h"
#include "viewmodels/checkout/ticket_success_controller.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/payments/transbank_c2c_controller.h"
#include "viewmodels/shift/turno_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <qcorotask.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

// Qt's own hooks into every QObject's construction and destruction (what debuggers use).
extern quintptr Q_CORE_EXPORT qtHookData[];

using namespace orvia;
using orvia::test::tapAt;
using orvia::test::tapOn;

namespace {

// --- What is measured -------------------------------------------------------------------------

std::atomic<qint64> liveObjects{0};
// Slots of Qt's hook table, fixed by Qt itself: the first is called with each QObject as it is
// constructed, the second as it is destroyed.
constexpr int kAddQObjectHook = 3;
constexpr int kRemoveQObjectHook = 4;

// Must run before the QApplication exists, or objects made earlier would be subtracted on their
// destruction without having been added. The unary plus turns each captureless lambda into a plain
// function pointer, which the table stores as an integer. The counter is atomic because QObjects
// may be made and destroyed on any thread.
void countObjects() {
    qtHookData[kAddQObjectHook] = reinterpret_cast<quintptr>(+[](QObject*) { ++liveObjects; });
    qtHookData[kRemoveQObjectHook] = reinterpret_cast<quintptr>(+[](QObject*) { --liveObjects; });
}

// The second field of statm is the resident set in pages, so it is multiplied by the page size:
// 25,600 pages of 4,096 bytes give 100 MB. An unreadable file or a missing field gives 0.
double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// What the C heap holds in use, apart from what it keeps free for later.
double heapInUseMb() {
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// Sockets and pipes stand in /proc/self/fd as links whose target is no path, which QDir leaves out
// unless the System filter is given.
int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Takes its own copy, because sorting would reorder the caller's list. For an even count it gives
// the upper of the two middle values: of 4 times, the third smallest. An empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keeps the first three fields, the averages over 1, 5 and 15 minutes: "0.50 0.40 0.30 1/234 5678"
// becomes "0.50 0.40 0.30". Empty when the file cannot be read.
QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QString();
}

Navigator* shownWindow = nullptr;     // for what a failure shows
std::function<void()> stopBackOffice; // a failure ends the demo back office too

// Ends the run with code 2, which keeps a broken run apart from the 1 of a missed target.
// std::exit does not destroy main's locals, so DemoBackOffice's destructor would not run;
// stopBackOffice does its work instead. Both globals are still empty while main is setting up,
// hence the two checks.
[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "bench_day: %s\n", qPrintable(why));
    if (shownWindow) {
        std::fprintf(stderr, "  notice shown: %s\n", qPrintable(shownWindow->snackBars()->currentText()));
        std::fprintf(stderr, "  screenshot: %s\n",
                     qPrintable(test::saveScreenshot(shownWindow, QStringLiteral("bench_day_failure"))));
    }
    if (stopBackOffice)
        stopBackOffice();
    std::exit(2);
}

// Waits on the event loop itself: QTest's wait sleeps 10 ms between looks, which would count as
// time of a sale and stretch the run with idle time.
bool waitFor(const std::function<bool()>& condition, int ms = 60000) {
    // Returns whether the condition came true within the limit; it does not fail the run by
    // itself, so a caller that cannot go on without the condition has to check the result. The
    // condition is evaluated again after every round of events and should therefore be cheap and
    // repeatable.
    const QDeadlineTimer deadline(ms);
    QTimer wake; // sees the deadline when no event comes
    wake.start(5);
    while (!condition()) {
        // One last look, since the condition may have come true between the check above and the
        // deadline.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // processEvents does not carry out deleteLater, so without this line the sockets and other
        // objects released that way would pile up during a wait and distort the object and
        // descriptor counts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// --- Peers ------------------------------------------------------------------------------------

// A loopback printer: takes every connection, reads what comes and throws it away.
class PrinterSink : public QTcpServer {
public:
    PrinterSink() {
        // One newConnection signal may stand for several connections, so the queue is emptied each
        // time. The socket is the context of its own handlers, which therefore go when it does.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { bytes += s->readAll().size(); });
                // A job counts when its connection closes, not when it opens, so a higher count
                // means that the sender has finished. The socket is freed here because the server
                // would otherwise keep it until its own end, one more for every receipt of the
                // day.
                connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    ++jobs;
                    s->deleteLater();
                });
            }
        });
        // Port 0 lets the system choose a free one; serverPort() then tells the terminal and the
        // demo back office where to connect.
        if (!listen(QHostAddress::LocalHost, 0))
            fail(QStringLiteral("no loopback port for a printer"));
    }
    qint64 bytes = 0;
    // Closed connections so far. sale() and tableOrder() note the value before printing and wait
    // for it to rise.
    int jobs = 0;
};

// The real demo back office on a free port; its log is read and dropped.
class DemoBackOffice {
public:
    // Blocks until the process has written its address to its log, so url() is filled in once the
    // constructor returns. The kitchen printers must already be listening, as their ports are
    // handed over in the environment at the start.
    DemoBackOffice(const QString& dataDir, const QList<quint16>& kitchenPorts) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QStringList ports;
        for (quint16 p : kitchenPorts)
            ports << QString::number(p);
        env.insert(QStringLiteral("ORVIA_DEMO_KITCHEN_PORTS"), ports.join(u','));
        // A data folder inherited from the caller's environment is taken out, which leaves the
        // --data-dir argument as the one folder named to the process.
        env.remove(QStringLiteral("ORVIA_DATA_DIR"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // waitForReadyRead watches only the current read channel, and the address is looked for in
        // the error output. Without this the loop below would wait on the discarded standard
        // output.
        m_process.setReadChannel(QProcess::StandardError);
        // It ends with this program however this one ends.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // With port 0 the number is known only to the started process, so it has to be read back
        // from the log.
        m_process.start(QStringLiteral(ORVIA_DEMO_BACKOFFICE),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), dataDir,
                         QStringLiteral("--reset")});
        static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:\\d+"));
        QByteArray log;
        // Each round waits up to 30 s for more output and searches everything read so far. The
        // loop also ends when the process exits or stays silent that long, which leaves the
        // address empty and fails the run.
        while (m_url.isEmpty() && m_process.waitForReadyRead(30000)) {
            log += m_process.readAllStandardError();
            m_url = address.match(QString::fromUtf8(log)).captured(0);
        }
        if (m_url.isEmpty())
            fail(QStringLiteral("the demo back office did not start"));
        // The log goes on all day, and QProcess keeps unread output in this program's memory. Left
        // undrained it would grow with every request and count as memory of the terminal under
        // measurement.
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_process.readAllStandardError(); });
    }
    ~DemoBackOffice() { stop(); }
    // Asks the process to end and kills it only if it is still there after 30 s. A second call, as
    // when the destructor follows an explicit stop, finds no running process and does nothing.
    void stop() {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    const QString& url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};

// --- The till ---------------------------------------------------------------------------------

enum class Medio { Efectivo, Tarjeta, Cuenta, Cortesia };

// Waits of 20 ms between the cloud terminal's steps, used by both ways of making a card sale, so
// that the median time of a sale is not mostly made up of pauses.
TransbankC2CController::Timings quickTerminal() {
    TransbankC2CController::Timings t;
    t.pollIntervalMs = 20;
    t.closeAfterApprovalMs = 20;
    t.retryDelayMs = 20;
    return t;
}

// Plays the cashier. login() comes first: the other steps rely on the chosen branch, the loaded
// catalogue, the open shift and the receipt printer it sets up. What a sale contains and how it is
// paid follow from its number alone, so two runs with the same options make the same sales. The
// application and the printers are only referred to and must outlive this object.
class Day {
public:
    Day(OrviaPosApp& app, PrinterSink& receipt, QList<PrinterSink*> kitchens)
        : m_app(app), m_shell(app.context()), m_receipt(receipt), m_kitchens(std::move(kitchens)) {}

    void login();
    double sale(int n, bool onScreen);
    void pettyCash(int n);
    void tableOrder(int n);
    void queueRemotePrintJobs();

    int kitchenJobs() const {
        int j = 0;
        for (PrinterSink* k : m_kitchens)
            j += k->jobs;
        return j;
    }

private:
    Navigator* nav() const { return m_app.navigator(); }
    ModalHost* modals() const { return nav()->modalHost(); }
    PosViewModel& pos() { return m_shell.posViewModel(); }
    // Dereferences the selected branch without a check, so it may be called only after the sign-in
    // has chosen one.
    qint64 sucursal() { return m_shell.authViewModel().selectedSucursal()->id; }
    const ProductoModel& producto(qint64 id);
    int categoriaDe(qint64 id);
    void fillCart(int n);
    void fillCartOnScreen(int n);
    void tapProduct(qint64 id);
    // Null both when the dialog is not open and when it has no such widget, so callers can poll it
    // while a dialog is still being built.
    QWidget* inDialog(const char* dialog, const char* name) const {
        ModalDialog* d = modals()->findDialog(QString::fromLatin1(dialog));
        return d ? d->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    }
    // Looks the widget up afresh on every round, since the dialog may still be opening, and waits
    // until it is enabled, because a tap on a disabled button would be lost without a trace.
    void tapInDialog(const char* dialog, const char* name) {
        QWidget* w = nullptr;
        if (!waitFor([&] { return (w = inDialog(dialog, name)) && w->isEnabled(); }))
            fail(QStringLiteral("no %1 in %2").arg(QString::fromLatin1(name), QString::fromLatin1(dialog)));
        tapOn(nav(), w);
    }
    // Waits for either change, opening or closing. Waiting for the closing matters as much: a
    // dialog still on top would receive the next tap meant for the screen beneath it.
    void waitDialog(const char* name, bool open) {
        if (!waitFor([&] { return (modals()->findDialog(QString::fromLatin1(name)) != nullptr) == open; }))
            fail(QStringLiteral("%1 did not %2").arg(QString::fromLatin1(name), open ? "open" : "close"));
    }
    void saleOnScreen(int n, Medio medio);
    void saleThroughController(int n, Medio medio);
    void settleAccount(double monto);
    // Selects the demo's credit customer by name and remembers the id for settleAccount(). The
    // list must be loaded by now; if the name is not in it, the failure lists the names that are.
    void elegirCuenta(CheckoutController& form) {
        for (int i = 0; i < form.cuentas().size(); ++i)
            if (form.cuentas()[i].nombre == QStringLiteral("Juan Pérez Soto")) {
                form.seleccionarCuenta(i);
                m_cuenta = form.cuentas()[i].id;
                return;
            }
        QStringList names;
        for (const CuentaCorrienteModel& c : form.cuentas())
            names << c.nombre;
        fail(QStringLiteral("no demo account among: ") + names.join(QStringLiteral(", ")));
    }

    OrviaPosApp& m_app;
    AppContext& m_shell;
    PrinterSink& m_receipt;
    QList<PrinterSink*> m_kitchens;
    // The account of the latest sale on account, set by elegirCuenta() and read by
    // settleAccount(); 0 until the first such sale.
    qint64 m_cuenta = 0;
};

// The reference points into the view model's catalogue, so use it at once and do not keep it
// across a reload. An unknown id ends the run, which is why nothing is returned after the loops.
const ProductoModel& Day::producto(qint64 id) {
    for (const CategoriaModel& c : pos().categorias())
        for (const ProductoModel& p : c.productos)
            if (p.id == id)
                return p;
    fail(QStringLiteral("the demo catalogue has no product %1").arg(id));
}

// The position in the catalogue's category list, which tapProduct() also uses as the row in the
// list on screen; -1 when no category holds the product.
int Day::categoriaDe(qint64 id) {
    const QList<CategoriaModel>& cats = pos().categorias();
    for (int i = 0; i < cats.size(); ++i)
        for (const ProductoModel& p : cats[i].productos)
            if (p.id == id)
                return i;
    return -1;
}

// The demo's products the day sells: a plain one, a weighed one, a customised kitchen dish, a
// kitchen dish with a picture and one with options.
constexpr qint64 kTe = 404, kMarraqueta = 101, kLatte = 401, kPizza = 405, kChurrasco = 402;

void Day::login() {
    if (!waitFor([this] {
            return nav()->currentPage() && nav()->currentPage()->objectName() == QLatin1String("loginScreen");
        }))
        fail(QStringLiteral("no login screen"));
    auto* email = nav()->findChild<QLineEdit*>(QStringLiteral("emailField"));
    auto* password = nav()->findChild<QLineEdit*>(QStringLiteral("passwordField"));
    QTest::keyClicks(email, QStringLiteral("cajera@orvia.demo"));
    QTest::keyClicks(password, QStringLiteral("cajera123"));
    QTest::keyClick(password, Qt::Key_Return);
    if (!waitFor([this] {
            return nav()->currentPage() &&
                   nav()->currentPage()->objectName() == QLatin1String("counterScreen");
        }))
        fail(QStringLiteral("the counter did not open"));
    nav()->resize(1366, 768);
    if (!waitFor([this] { return !pos().categorias().isEmpty(); }))
        fail(QStringLiteral("no catalogue"));

    // Receipts go to the loopback sink over the network connection. This has to be stored before
    // the first sale, since sale() waits for a job to arrive there.
    PrinterConfig pc;
    pc.connectionType = QStringLiteral("network");
    pc.ip = QStringLiteral("127.0.0.1");
    pc.port = m_receipt.serverPort();
    if (!QCoro::waitFor(m_app.printer()->saveSettings(pc)))
        fail(QStringLiteral("printer settings not stored"));

    TurnoViewModel& turno = m_shell.turnoViewModel();
    // Lets a check of the shift that is already under way finish before asking again. A shift is
    // opened, with 50,000 in the till, only when there is none; account payments and table charges
    // later read its id without checking that it exists.
    waitFor([&] { return !turno.isLoading(); });
    QCoro::waitFor(turno.verificarTurnoActivo(sucursal()));
    if (!turno.hasTurnoActivo() && !QCoro::waitFor(turno.abrirTurno(sucursal(), std::nullopt, 50000)))
        fail(QStringLiteral("no shift opened"));
    modals()->closeAll();
    auto* screen = qobject_cast<RetailPosScreen*>(nav()->currentPage());
    // The counter screen may still be running its opening steps, which can bring up dialogs of
    // their own. Up to 20 s are allowed for it to settle, and what is still open after that is
    // closed, so that the first tap reaches the screen.
    waitFor([&] { return screen && !screen->initRunning() && !modals()->hasOpenDialogs(); }, 20000);
    modals()->closeAll();
}

// The lines depend on n: tea always, a weighed product on even n, the customised latte on
// multiples of 3, the churrasco when n % 4 is 1. Sale 12 gets tea, a weight of 0.25 + 0.05 * 5 =
// 0.50 and a latte; sale 9 gets tea, latte and churrasco. The weights run from 0.25 to 0.55.
void Day::fillCart(int n) {
    pos().addToCart(producto(kTe));
    if (n % 2 == 0) {
        PosViewModel::AddOptions peso;
        peso.cantidad = 0.25 + 0.05 * (n % 7);
        pos().addToCart(producto(kMarraqueta), peso);
    }
    if (n % 3 == 0) {
        const ProductoModel& latte = producto(kLatte);
        PosViewModel::AddOptions o;
        // The final price is passed in ready made and has to agree with the choices: 3,200 for the
        // size plus 400 for the milk is 3,600.
        o.cambios = Json::array({{{"nombre", "Leche"}, {"cambio", "Vegetal"}, {"precio", 400}}});
        o.adicionales = Json::array({{{"nombre", "Grande"}, {"valor", 3200}}});
        o.precioFinal = 3600;
        o.indicaciones = QStringLiteral("bien caliente");
        pos().addToCart(latte, o);
    }
    if (n % 4 == 1)
        pos().addToCart(producto(kChurrasco));
}

// Finds the product as a cashier would: its category first, unless that is already selected, then
// its tile. tapAt takes positions in the window, so points inside the lists are mapped to the
// navigator first.
void Day::tapProduct(qint64 id) {
    const int cat = categoriaDe(id);
    if (pos().categoriaSeleccionadaIndex() != cat) {
        auto* list = nav()->findChild<QListView*>(QStringLiteral("categoriesList"));
        const QRect rect = list->visualRect(list->model()->index(cat, 0));
        tapAt(nav(), list->viewport()->mapTo(nav(), rect.center()));
        waitFor([&] { return pos().categoriaSeleccionadaIndex() == cat; });
    }
    ProductGridView* view = nav()->findChild<ProductGridView*>();
    ProductGridModel* model = view->gridModel();
    const QString nombre = producto(id).nombre;
    int row = -1;
    // The grid may still show the previous category, so the rows are searched again until the name
    // turns up. Rows are matched by name, which must therefore be unique within the category.
    waitFor([&] {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->product(r).nombre == nombre)
                row = r;
        return row >= 0;
    });
    if (row < 0)
        fail(QStringLiteral("no tile for ") + nombre);
    const QModelIndex index = model->index(row, 0);
    view->scrollTo(index);
    // Carries out any pending layout now, so that visualRect below gives the place where the tile
    // will be when the tap arrives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    tapAt(nav(), view->viewport()->mapTo(nav(), view->visualRect(index).center()));
}

// The same choice of lines as fillCart(), made through the dialogs, with two differences: the
// weight is always keyed in as 0.35, and every tenth sale adds a pizza. Sale 10 thus has tea, a
// weighed line and a pizza.
void Day::fillCartOnScreen(int n) {
    tapProduct(kTe);
    waitFor([&] { return !pos().cart().isEmpty(); });
    if (n % 2 == 0) {
        tapProduct(kMarraqueta);
        waitDialog("weighingDialog", true);
        for (const char* key : {"key_0", "key_point", "key_3", "key_5"})
            tapInDialog("weighingDialog", key);
        tapInDialog("weighingDialog", "weighingAdd");
        waitDialog("weighingDialog", false);
    }
    if (n % 3 == 0) {
        tapProduct(kLatte);
        waitDialog("productCustomizationDialog", true);
        tapInDialog("productCustomizationDialog", "variantChip_1");
        tapInDialog("productCustomizationDialog", "optionChip_0_1");
        tapInDialog("productCustomizationDialog", "customizationConfirm");
        waitDialog("productCustomizationDialog", false);
    }
    if (n % 4 == 1) {
        tapProduct(kChurrasco);
        waitDialog("productCustomizationDialog", true);
        tapInDialog("productCustomizationDialog", "customizationConfirm");
        waitDialog("productCustomizationDialog", false);
    }
    if (n % 10 == 0) {
        tapProduct(kPizza);
        waitDialog("productCustomizationDialog", true);
        tapInDialog("productCustomizationDialog", "variantChip_1");
        tapInDialog("productCustomizationDialog", "customizationConfirm");
        waitDialog("productCustomizationDialog", false);
    }
}

// Returns the milliseconds from the empty cart to the closed receipt connection, including the
// repayment of a sale on account.
double Day::sale(int n, bool onScreen) {
    static const Medio kMedios[] = {Medio::Efectivo, Medio::Tarjeta, Medio::Cuenta, Medio::Cortesia};
    // The payment goes round by fours: cash, card, account, courtesy. With one sale in 5 on
    // screen, sales 0, 5, 10 and 15 take all four through the dialogs; an interval divisible by 4
    // would send only cash sales there.
    const Medio medio = kMedios[n % 4];
    QElapsedTimer t;
    t.start();
    // Noted before the sale starts, because the receipt may already have arrived by the time the
    // sale's own calls return.
    const int receipts = m_receipt.jobs;
    if (onScreen)
        saleOnScreen(n, medio);
    else
        saleThroughController(n, medio);
    if (!waitFor([&] { return m_receipt.jobs > receipts; }))
        fail(QStringLiteral("sale %1 printed no receipt").arg(n));
    return double(t.nsecsElapsed()) / 1e6;
}

void Day::settleAccount(double monto) {
    // The customer pays the sale back into the account, so its limit holds all day.
    const auto r = QCoro::waitFor(
        m_shell.cuentas().registrarAbono(m_cuenta, monto, QStringLiteral("efectivo"),
                                         m_shell.turnoViewModel().turno()->id, sucursal(), std::nullopt));
    Q_UNUSED(r);
}

void Day::saleThroughController(int n, Medio medio) {
    fillCart(n);
    // The dialog's side: on screen all along, the card charged through the cloud terminal's controller.
    struct View : CheckoutView {
        PaymentService& payments;
        explicit View(PaymentService& p) : payments(p) {}
        bool screenShown() const override { return true; }
        QCoro::Task<std::optional<PaymentStatusResult>> abrirTerminal(TerminalRequest req) override {
            // The controller lives in the coroutine's frame, so it survives the wait for its
            // closing signal, and its result is read before it is destroyed.
            TransbankC2CController terminal(&payments, req.gateway, req.sucursalId, req.monto, req.terminalId,
                                            quickTerminal());
            terminal.start();
            co_await waitForSignal(&terminal, &TransbankC2CController::closeRequested);
            co_return terminal.result();
        }
        QCoro::Task<bool> confirmarCierre(bool, QString) override { co_return false; }
    };
    // Declared before the form, which keeps a pointer to it: locals are destroyed in reverse
    // order, so the form goes first.
    View view(m_shell.payments());
    auto form = std::make_unique<CheckoutController>(pos(), pos().config(), m_shell.authViewModel(),
                                                     m_shell.turnoViewModel(), &m_shell.payments(),
                                                     &m_shell.cuentas(), &m_shell.kitchen());
    form->setView(&view);
    QCoro::waitFor(form->cargarPasarelas());
    switch (medio) {
    case Medio::Efectivo:
        form->seleccionarMedio(MedioPago::Efectivo, std::nullopt);
        form->exacto();
        break;
    case Medio::Tarjeta:
        form->seleccionarMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
        break;
    case Medio::Cuenta: {
        form->seleccionarMedio(MedioPago::Credito, std::nullopt);
        // Choosing credit may already have started loading the accounts. They are requested here
        // only when none are loaded and no load is running; the wait below covers both cases.
        if (form->cuentas().isEmpty() && !form->cargandoCuentas())
            QCoro::waitFor(form->cargarCuentasCredito());
        waitFor([&] { return !form->cargandoCuentas() && !form->cuentas().isEmpty(); });
        elegirCuenta(*form);
        break;
    }
    case Medio::Cortesia:
        form->seleccionarMedio(MedioPago::Cortesia, std::nullopt);
        form->setMotivoCortesia(QStringLiteral("Cliente frecuente"));
        break;
    }
    const double total = form->totalConPropina();
    const CheckoutController::Outcome out = QCoro::waitFor(form->completarVenta());
    if (out.kind != CheckoutController::Outcome::Kind::Completed || !out.venta)
        fail(QStringLiteral("sale %1 not stored: %2").arg(n).arg(out.message));
    TicketSuccessController ticket(*out.venta, m_app.printer(), [this] {
        return emisorDocumentos(pos().emisorCatalogo(), &m_shell.authViewModel(), emisor::kVenta);
    });
    // An empty answer counts as a failed print, just like false.
    if (!QCoro::waitFor(ticket.imprimirTicket()).value_or(false))
        fail(QStringLiteral("sale %1: receipt not printed").arg(n));
    if (medio == Medio::Cuenta)
        settleAccount(total);
}

void Day::saleOnScreen(int n, Medio medio) {
    fillCartOnScreen(n);
    tapOn(nav(), nav()->findChild<QPushButton*>(QStringLiteral("payButton")));
    waitDialog("checkoutDialog", true);
    auto* checkout = qobject_cast<CheckoutDialog*>(modals()->findDialog(QStringLiteral("checkoutDialog")));
    // Shortened before the confirm button is tapped, as the card dialog is opened only after that.
    checkout->timings.nube = quickTerminal();
    // Belongs to the dialog and must not be used once the dialog has closed.
    CheckoutController* form = checkout->controller();
    waitFor([&] { return !form->pasarelas().isEmpty(); });
    switch (medio) {
    case Medio::Efectivo:
        form->seleccionarMedio(MedioPago::Efectivo, std::nullopt);
        tapInDialog("checkoutDialog", "exactoChip");
        break;
    case Medio::Tarjeta:
        form->seleccionarMedio(MedioPago::Tarjeta, gateway::kTransbankC2c);
        break;
    case Medio::Cuenta:
        form->seleccionarMedio(MedioPago::Credito, std::nullopt);
        waitFor([&] { return !form->cargandoCuentas() && !form->cuentas().isEmpty(); });
        elegirCuenta(*form);
        break;
    case Medio::Cortesia:
        form->seleccionarMedio(MedioPago::Cortesia, std::nullopt);
        break;
    }
    // Kept now because settleAccount() needs it at the end, when the checkout dialog and its
    // controller are gone.
    const double total = form->totalConPropina();
    // Lets the dialog take in the changes made directly on its controller before the confirm
    // button is tapped.
    QCoreApplication::processEvents();
    tapInDialog("checkoutDialog", "checkoutConfirm");
    if (medio == Medio::Tarjeta) {
        // The card dialog has to be seen open first: waiting only for it to be closed would
        // succeed at once, before it had appeared.
        waitDialog("transbankC2CDialog", true);
        waitDialog("transbankC2CDialog", false);
    }
    waitDialog("ticketSuccessDialog", true);
    waitDialog("checkoutDialog", false);
    tapInDialog("ticketSuccessDialog", "successNuevaVenta");
    waitDialog("ticketSuccessDialog", false);
    if (medio == Medio::Cuenta)
        settleAccount(total);
}

// Records one cash movement of 1,000 through its dialog, typed key by key so that the fields' own
// input handling runs. The sale number goes into the reason and tells the movements apart.
void Day::pettyCash(int n) {
    tapOn(nav(), nav()->findChild<QWidget*>(QStringLiteral("pettyCashButton")));
    waitDialog("movimientoCajaDialog", true);
    auto type = [this](const char* name, const QString& text) {
        auto* field = qobject_cast<QLineEdit*>(inDialog("movimientoCajaDialog", name));
        if (!field)
            fail(QStringLiteral("no field ") + QString::fromLatin1(name));
        field->setFocus();
        QTest::keyClicks(field, text);
    };
    type("movimientoMontoField", QStringLiteral("1.000"));
    type("movimientoMotivoField", QStringLiteral("Hielo %1").arg(n));
    tapInDialog("movimientoCajaDialog", "movimientoSubmitButton");
    waitDialog("movimientoCajaDialog", false);
}

// Takes the first free table through a whole visit: opened, two lines added, sent to the kitchen,
// pre-billed and charged in cash with the suggested tip. Apart from the printing, each step goes
// through the view model, and a step it refuses ends the run.
void Day::tableOrder(int n) {
    MesasViewModel& mesas = m_shell.mesasViewModel();
    const qint64 sid = sucursal();
    QCoro::waitFor(mesas.loadMapa(sid, true));
    // A copy, because the calls below change the view model's tables and a reference into them
    // might not last.
    std::optional<MesaModel> libre;
    for (const MesaModel& m : mesas.allMesas())
        if (m.isDisponible()) {
            libre = m;
            break;
        }
    if (!libre)
        fail(QStringLiteral("no free table"));
    if (!QCoro::waitFor(mesas.abrirComanda(2, libre->id, std::nullopt, std::nullopt, sid, std::nullopt)))
        fail(QStringLiteral("table %1 not opened").arg(n));
    // Reads the table's order afresh from the view model. The copy in comanda does not follow
    // later changes, so it is fetched again after the lines are added, for their ids, and after
    // the pre-bill, for the total and tip.
    auto comandaDe = [&]() -> std::optional<ComandaModel> {
        for (const MesaModel& m : mesas.allMesas())
            if (m.id == libre->id && m.comandaActiva)
                return *m.comandaActiva;
        return std::nullopt;
    };
    std::optional<ComandaModel> comanda = comandaDe();
    if (!comanda)
        fail(QStringLiteral("table %1 has no order").arg(n));
    const Json items = Json::array({{{"idProducto", kPizza},
                                     {"cantidad", 1},
                                     {"monto", 8990},
                                     {"indicaciones", nullptr},
                                     {"cambios", nullptr},
                                     {"adicionales", nullptr}},
                                    {{"idProducto", kTe},
                                     {"cantidad", 2},
                                     {"monto", 3000},
                                     {"indicaciones", "sin azúcar"},
                                     {"cambios", nullptr},
                                     {"adicionales", nullptr}}});
    if (!QCoro::waitFor(mesas.agregarItemsAComanda(comanda->id, items, sid)))
        fail(QStringLiteral("table %1: lines not added").arg(n));
    comanda = comandaDe();

    // The kitchen tickets, then the lines marked as sent.
    KitchenPrinterService kitchen;
    kitchen.timings.settleMs = 5;
    KitchenPrinterService::ComandaArgs k;
    k.comandaId = comanda->id;
    k.detalles = comanda->detalles;
    k.mesaNumero = libre->numero;
    k.mozoNombre = QStringLiteral("Ana Cajera");
    k.impresoras = pos().impresoras();
    QCoro::waitFor(kitchen.despacharComanda(std::move(k)));
    // The ids come from the same copy that was sent to the kitchen, so exactly those lines are
    // marked as printed.
    QList<qint64> detalles;
    for (const DetalleComandaModel& d : comanda->detalles)
        detalles.append(d.id);
    QCoro::waitFor(mesas.marcarItemsImpresos(comanda->id, detalles, sid));

    if (!QCoro::waitFor(mesas.solicitarPrecuenta(comanda->id, sid)))
        fail(QStringLiteral("table %1: no pre-bill").arg(n));
    comanda = comandaDe();
    PrinterService::PrecuentaArgs pre;
    pre.mesaNumero = libre->numero;
    pre.total = comanda->total;
    pre.propinaSugerida = comanda->propinaSugerida;
    pre.totalConPropina = comanda->total + comanda->propinaSugerida;
    pre.empresaNombre = pos().empresaNombre();
    pre.empresaRut = pos().empresaRut();
    for (const DetalleComandaModel& d : comanda->detalles)
        pre.items.push_back({{"cantidad", d.cantidad},
                             {"nombre", d.producto ? d.producto->nombre.toStdString() : ""},
                             {"monto", d.monto}});
    const int receipts = m_receipt.jobs;
    QCoro::waitFor(m_app.printer()->imprimirPrecuenta(std::move(pre)));
    waitFor([&] { return m_receipt.jobs > receipts; });

    CobroComandaArgs pago;
    pago.comandaId = comanda->id;
    pago.medio = MedioPago::Efectivo;
    pago.propina = comanda->propinaSugerida;
    pago.turnoId = m_shell.turnoViewModel().turno()->id;
    pago.tipoDte = TipoDte::Boleta;
    const CobroComandaResult charged = QCoro::waitFor(mesas.cobrarComanda(pago, sid));
    if (!charged.success)
        fail(QStringLiteral("table %1 not charged: %2").arg(n).arg(charged.error));
    mesas.clearSelection();
}

// Asks the demo back office to queue print jobs for this branch. The answer is not looked at, so a
// refused request does not stop the day.
void Day::queueRemotePrintJobs() {
    const ApiResponse r =
        QCoro::waitFor(m_app.api()->post(m_app.serverAddress().baseUrl() + QStringLiteral("/demo/print-jobs"),
                                         Json{{"sucursal_id", sucursal()}}));
    Q_UNUSED(r);
}

// One row of the report. The sales are the running total and the memory, descriptors and objects
// are readings at the end of the stretch; only the median covers the stretch alone.
struct Stretch {
    int sales = 0;
    double rssMb = 0;
    double heapMb = 0;
    int fds = 0;
    qint64 objects = 0;
    double medianMs = 0;
};

Stretch measure(int sales, const std::vector<double>& times) {
    // Let what just finished close and be deleted before counting.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
    // The values are matched to the fields of Stretch by position, so the two orders must change
    // together.
    return {sales, residentMb(), heapInUseMb(), openDescriptors(), liveObjects.load(), median(times)};
}

} // namespace

int main(int argc, char** argv) {
    countObjects();
    // Qt reads the platform and the logging rules while the application object is being built, so
    // both are set before it. A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    // The REST client logs every request and answer; the figures are what this prints.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && type != QtInfoMsg && !msg.contains(QLatin1String("propagateSizeHints")))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QApplication qapp(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption salesOpt(QStringLiteral("sales"), QStringLiteral("Counter sales (5000)."),
                                      QStringLiteral("n"), QStringLiteral("5000"));
    const QCommandLineOption tablesOpt(
        QStringLiteral("tables"), QStringLiteral("Table orders (one per 25 sales)."), QStringLiteral("n"));
    const QCommandLineOption screenOpt(QStringLiteral("screen-every"),
                                       QStringLiteral("One sale in n through the screens (5)."),
                                       QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption reportOpt(QStringLiteral("report-every"),
                                       QStringLiteral("Sales per reported stretch (500)."),
                                       QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption beatOpt(QStringLiteral("heartbeat-ms"),
                                     QStringLiteral("Heartbeat interval (100 ms)."), QStringLiteral("ms"),
                                     QStringLiteral("100"));
    const QCommandLineOption noTeardownOpt(QStringLiteral("no-teardown"),
                                           QStringLiteral("End without tearing anything down."));
    parser.addOptions({salesOpt, tablesOpt, screenOpt, reportOpt, beatOpt, noTeardownOpt});
    parser.process(qapp);
    // Text that is no number reads as 0, and the lower bounds turn that into something usable. The
    // intervals are divisors below, and at least one sale is needed for the report to have a first
    // and a last stretch.
    const int sales = qMax(1, parser.value(salesOpt).toInt());
    const int tables = parser.isSet(tablesOpt) ? parser.value(tablesOpt).toInt() : sales / 25;
    const int screenEvery = qMax(1, parser.value(screenOpt).toInt());
    const int reportEvery = qMax(1, parser.value(reportOpt).toInt());
    const int beatMs = qMax(10, parser.value(beatOpt).toInt());

    Theme::apply(qapp);
    // The order of these declarations matters: the printers must be listening before the back
    // office is told their ports, and the folder, declared first, is removed only after the back
    // office using it has stopped.
    QTemporaryDir home;
    PrinterSink receipt, cocina1, cocina2;
    DemoBackOffice demo(home.filePath(QStringLiteral("demo")), {cocina1.serverPort(), cocina2.serverPort()});
    stopBackOffice = [&demo] { demo.stop(); };

    OrviaPosApp::Options options;
    options.windowed = true;
    options.splash.animationMs = 60;
    options.splash.checkDelayMs = 120;
    options.baseUrl = demo.url();
    options.storageDirectory = home.filePath(QStringLiteral("terminal"));
    OrviaPosApp app(options);
    app.device()->timings.heartbeatIntervalMs = beatMs;
    // The loopback printers take every byte at once: the pause a real printer is given before the
    // connection closes would only add the same 150 ms to every print.
    app.printer()->setTimings({.settleMs = 5});
    app.show();
    app.navigator()->resize(1366, 768);

    shownWindow = app.navigator();
    Day day(app, receipt, {&cocina1, &cocina2});
    day.login();

    std::printf("bench_day: %d sales (1 in %d on screen), %d table orders, heartbeat every %d ms; load "
                "average at start %s\n",
                sales, screenEvery, tables, beatMs, qPrintable(loadAverage()));
    std::printf("%8s %8s %8s %6s %9s %11s %9s %9s\n", "sales", "rss_mb", "heap_mb", "fds", "qobjects",
                "median_ms", "receipts", "kitchen");
    // Standard output is buffered in blocks when it goes to a file or a pipe; flushing lets each
    // row be followed during a long run.
    std::fflush(stdout);

    QElapsedTimer wall;
    wall.start();
    std::vector<double> times;
    std::vector<Stretch> stretches;
    // Spreads the table orders over the day: 5,000 sales and 200 tables give one every 25 sales.
    // With more tables than sales the quotient is 0 and is raised to 1, so 10 sales with 30 tables
    // serve 10 on the way and leave 20 for the loop after the sales.
    const int tableEvery = tables > 0 ? qMax(1, sales / tables) : 0;
    int tablesDone = 0;
    for (int n = 0; n < sales; ++n) {
        // Only the sale itself is timed. Petty cash, table orders and queued print jobs fall
        // between the timings, though what they leave behind shows in the memory and descriptor
        // figures.
        times.push_back(day.sale(n, n % screenEvery == 0));
        if ((n + 1) % 100 == 0)
            day.pettyCash(n);
        if (tableEvery && (n + 1) % tableEvery == 0 && tablesDone < tables) {
            day.tableOrder(tablesDone);
            ++tablesDone;
        }
        if ((n + 1) % 50 == 0)
            day.queueRemotePrintJobs();
        // The last stretch may be shorter: 1,200 sales reported every 500 give rows at 500, 1,000
        // and 1,200. When everything fits in one stretch, first and last are the same row and the
        // comparison passes by itself.
        if ((n + 1) % reportEvery == 0 || n + 1 == sales) {
            const Stretch s = measure(n + 1, times);
            stretches.push_back(s);
            times.clear();
            std::printf("%8d %8.1f %8.1f %6d %9lld %11.1f %9d %9d\n", s.sales, s.rssMb, s.heapMb, s.fds,
                        qint64(s.objects), s.medianMs, receipt.jobs, day.kitchenJobs());
            std::fflush(stdout);
        }
    }
    // Orders that did not fit between the sales. They come after the last measurement and so do
    // not enter the comparison.
    while (tablesDone < tables)
        day.tableOrder(tablesDone++);

    const Stretch& first = stretches.front();
    const Stretch& last = stretches.back();
    // The first stretch is the baseline, so what the program loads and caches early on is not held
    // against it. Growth alone counts; a fall passes. Heap and object counts are printed but not
    // judged.
    const bool rssOk = last.rssMb - first.rssMb <= 20.0;
    const bool fdsOk = last.fds <= first.fds;
    const bool timeOk = last.medianMs <= 1.2 * first.medianMs;
    // The number of heartbeats is worked out from the elapsed time, not counted: 60 s at 100 ms
    // reads as 600.
    std::printf("wall time %.0f s, %d heartbeats' worth at %d ms, load average at end %s\n",
                double(wall.elapsed()) / 1000.0, int(wall.elapsed() / beatMs), beatMs,
                qPrintable(loadAverage()));
    std::printf("memory: %+.1f MB after the first stretch (target <= 20): %s\n", last.rssMb - first.rssMb,
                rssOk ? "ok" : "MISSED");
    std::printf("descriptors: %d then %d (target: back to the level): %s\n", first.fds, last.fds,
                fdsOk ? "ok" : "MISSED");
    std::printf("median sale: %.1f ms then %.1f ms (x%.2f, target <= 1.2): %s\n", first.medianMs,
                last.medianMs, first.medianMs > 0 ? last.medianMs / first.medianMs : 0.0,
                timeOk ? "ok" : "MISSED");
    // Needed before the early end below, since _Exit does not flush the standard streams.
    std::fflush(stdout);
    // Left as it is, what is still held at the end shows in a heap profiler as not freed.
    if (parser.isSet(noTeardownOpt)) {
        // _Exit runs no destructors, so the back office has to be stopped by hand here.
        demo.stop();
        std::_Exit(rssOk && fdsOk && timeOk ? 0 : 1);
    }
    return rssOk && fdsOk && timeOk ? 0 : 1;
}
