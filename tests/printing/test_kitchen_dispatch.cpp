/*
 * Runs KitchenPrinterService against fake TCP printers on this machine and checks both the result
 * a dispatch returns and the bytes each printer took, read back through EscPosReader. Helpers
 * build sale items, table lines and JSON printer entries; a test starts its fakes first, because
 * their ports go into the list, then dispatches and waits for the jobs before counting them. Tests
 * about limits and closing hold printers stuck and raise the service's time bounds, so that only
 * the event under test can end a send. The tests of printer entries and printer choice work on
 * JSON alone.
 */
#include "data/services/kitchen_printer_service.h"
#include "data/services/tcp_raw_sender.h"
#include "escpos_reader.h"
#include "support/quiet_end.h"
#include "support/tcp_printer_fake.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QCoroTask>
#include <QTest>
#include <memory>

using namespace orvia;

// Test columns carry their values in a QVariant, so the types used in addColumn and QFETCH are
// declared to the meta-type system.
Q_DECLARE_METATYPE(orvia::Json)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(QList<orvia::DetalleComandaModel>)
using orvia::test::LogCapture;
using orvia::test::TcpPrinterFake;

namespace {

// Tickets show this as "HORA: 14:07" and the printer test as "05/03/2025 14:07"; day and month
// differ, so exchanging them would show.
const QDateTime kNow(QDate(2025, 3, 5), QTime(14, 7));

// Builds one entry of the printer list. Without a station name no "cocina" object is written, so
// the entry has neither a name nor a branch id to compare and can be chosen only by its id or as
// the first with an address. With a name, both branch ids default to 1 and the entry counts as the
// branch's own.
Json printer(Json idCocina, quint16 port, const char* station = nullptr, Json cocinaSucursal = 1,
             Json idSucursal = 1, const QString& ip = QStringLiteral("127.0.0.1")) {
    Json p{{"id_cocina", idCocina},
           {"direccion_ip", ip.toStdString()},
           {"puerto", port},
           {"id_sucursal", idSucursal}};
    if (station)
        p["cocina"] = Json{{"nombre", station}, {"sucursal_id", cocinaSucursal}};
    return p;
}

// A null station or quantity leaves the key out instead of writing a null, which is how the tests
// get items without a station and items whose quantity has to default to 1.
KitchenSaleItem webItem(const char* nombre, Json cocina, Json cantidad = nullptr) {
    Json item{{"nombre", nombre}};
    if (!cocina.is_null())
        item["cocina_id"] = cocina;
    if (!cantidad.is_null())
        item["cantidad"] = cantidad;
    return item;
}

// Gives the second source a KitchenSaleItem can be made from, a cart line. Here the station sits
// on the product, and may be text, where a web item has it in its own cocina_id.
KitchenSaleItem cartItem(const char* nombre, Json cocina, double cantidad, CartItemModel::Opciones o = {}) {
    ProductoModel p(7, QString::fromUtf8(nombre), 2500);
    p.cocina = cocina;
    return CartItemModel(QStringLiteral("k1"), p, cantidad, 2500, o);
}

// A table line can name its station in two places, cocinaId on the line or cocina on its product;
// the tests fill one or the other. A null producto leaves the line without a product, and such a
// line prints as "Item Comanda".
DetalleComandaModel detalle(const char* producto, std::optional<qint64> cocinaId,
                            Json productoCocina = nullptr, bool impreso = false, qint64 cantidad = 1) {
    DetalleComandaModel d;
    d.cantidad = cantidad;
    d.cocinaId = cocinaId;
    d.impresoCocina = impreso;
    if (producto) {
        ProductoModel p(3, QString::fromUtf8(producto), 1000);
        p.cocina = productoCocina;
        d.producto = p;
    }
    return d;
}

// A kitchen service with short waits and a fixed clock.
struct FastKitchen : KitchenPrinterService {
    FastKitchen() {
        // These bounds decide how long a test waits for a printer that fails. Tests that need a
        // printer held for longer raise them after construction and before the dispatch starts.
        timings.connectTimeoutMs = 1000;
        timings.testConnectTimeoutMs = 1000;
        timings.writeTimeoutMs = 1500;
        timings.settleMs = 10;
        now = [] { return kNow; };
    }
};

// Empty lines are dropped, so positions count printed rows only: index 0 is the top divider and
// index 1 the ticket's heading.
QStringList ticketTexts(const QByteArray& job) {
    return EscPosReader::read(job).nonEmptyTexts();
}

// A ticket far larger than what the socket buffers of a printer that stopped reading can hold.
KitchenSaleItem hugeItem(Json cocina) {
    return Json{{"nombre", std::string(12 * 1024 * 1024, 'x')}, {"cocina_id", cocina}};
}

// A counter sale of one station whose line's name has nameBytes bytes, to the printer at port, started
// and left running; its result is written to out when it ends.
QCoro::Task<> dispatchInto(KitchenPrinterService& s, quint16 port, int nameBytes,
                           std::optional<KitchenDispatchResult>& out) {
    // The arguments are built here and moved into the dispatch, so nothing of the caller's needs
    // to stay alive for them. The service and out are references used across the wait, so both
    // must outlive the running coroutine.
    KitchenPrinterService::VentaMostradorArgs venta{
        .items = {Json{{"nombre", std::string(size_t(nameBytes), 'x')}, {"cocina_id", 1}}},
        .cajero = QStringLiteral("Ana"),
        .comprador = std::nullopt,
        .impresoras = KitchenPrinterList(Json::array({printer(1, port, "Horno")})),
        .ventaId = 9};
    // out is assigned only once the dispatch has ended, so an empty optional means it is still in
    // flight.
    out = co_await s.despacharVentaMostrador(std::move(venta));
}

} // namespace

// Each slot makes the fakes and the service it needs, so a stopped service, a used port or a
// recorded job never carries over into another test or data row. Slots ending in _data supply the
// rows of the slot with the same name.
class TestKitchenDispatch : public QObject {
    Q_OBJECT
private slots:
    void stationsAndPrinters_data();
    void stationsAndPrinters();
    void counterTicketLayout();
    void modifiersAdditionsAndNotes_data();
    void modifiersAdditionsAndNotes();
    void refusedAndStalledPrintersBlockNoOtherStation();
    void connectionsOfADispatchAreBounded();
    void printersOfADispatchAreBounded();
    void ordersNamingThousandsOfPrinters_data();
    void ordersNamingThousandsOfPrinters();
    void sharedPrinterTakesOneTicketAtATime_data();
    void sharedPrinterTakesOneTicketAtATime();
    void tableOrders_data();
    void tableOrders();
    void printedLinesAreThoseOfPrintedStations();
    void tableTicketLayout();
    void testTicket_data();
    void testTicket();
    void printerEntryReading_data();
    void printerEntryReading();
    void closingEndsWhatIsInFlight_data();
    void closingEndsWhatIsInFlight();
    void printerChoiceRules_data();
    void printerChoiceRules();
};

// Two live printers (A and B); the entries name them by index into the ports list.
void TestKitchenDispatch::stationsAndPrinters_data() {
    QTest::addColumn<QList<int>>("itemStations");    // -1: no station
    QTest::addColumn<QList<int>>("printerStations"); // printer i -> id_cocina; fake A for 0, B for 1
    QTest::addColumn<bool>("secondHasCocina");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<int>("jobsA");
    QTest::addColumn<int>("jobsB");

    QTest::newRow("each station its printer")
        << QList<int>{1, 2, 1} << QList<int>{1, 2} << true
        << QStringList{"Caliente (127.0.0.1)", "Barra (127.0.0.1)"} << QStringList{} << 1 << 1;
    // Station 2 falls to printer 1 but keeps a ticket of its own, so the name comes twice in the
    // result and A gets two jobs, not one merged ticket.
    QTest::newRow("station without printer falls to the branch's printer")
        << QList<int>{1, 2} << QList<int>{1} << true
        << QStringList{"Caliente (127.0.0.1)", "Caliente (127.0.0.1)"} << QStringList{} << 2 << 0;
    // -1 leaves cocina_id out and 0 is written as a number. Both end in the same group, so three
    // items make one job.
    QTest::newRow("items without station go together as group 0")
        << QList<int>{-1, 0, -1} << QList<int>{1} << true << QStringList{"Caliente (127.0.0.1)"}
        << QStringList{} << 1 << 0;
    // Items without a station appear in neither list when there is no printer at all. A numbered
    // station, as in the next row, is reported failed instead.
    QTest::newRow("no printers: items without station are left out")
        << QList<int>{-1, -1} << QList<int>{} << true << QStringList{} << QStringList{} << 0 << 0;
    QTest::newRow("no printers: a station is reported without address")
        << QList<int>{3} << QList<int>{} << true << QStringList{}
        << QStringList{"Cocina 3 (Sin IP configurada)"} << 0 << 0;
    // The second entry is written without a "cocina" object. Station 2 still finds it by id, and
    // its label is made from the station number because there is no name to show.
    QTest::newRow("printer without a station name takes the station number")
        << QList<int>{2} << QList<int>{1, 2} << false << QStringList{"Cocina 2 (127.0.0.1)"} << QStringList{}
        << 0 << 1;
}

void TestKitchenDispatch::stationsAndPrinters() {
    QFETCH(QList<int>, itemStations);
    QFETCH(QList<int>, printerStations);
    QFETCH(bool, secondHasCocina);
    QFETCH(QStringList, printed);
    QFETCH(QStringList, failed);
    QFETCH(int, jobsA);
    QFETCH(int, jobsB);

    TcpPrinterFake a, b;
    QVERIFY(a.start());
    QVERIFY(b.start());
    Json list = Json::array();
    // The fakes and names are matched to a row's printers by index, so a row may list at most two
    // printers; a third would read past the end of both arrays.
    const quint16 ports[] = {a.port(), b.port()};
    const char* names[] = {"Caliente", "Barra"};
    for (int i = 0; i < printerStations.size(); ++i)
        list.push_back(
            printer(printerStations[i], ports[i], i == 1 && !secondHasCocina ? nullptr : names[i]));

    QList<KitchenSaleItem> items;
    for (int k : itemStations)
        items.append(webItem("Plato", k < 0 ? Json() : Json(k)));

    LogCapture log;
    FastKitchen s;
    const KitchenDispatchResult r =
        orvia::test::waitFor(s.despacharVentaMostrador({.items = items,
                                                        .cajero = QStringLiteral("Ana"),
                                                        .comprador = std::nullopt,
                                                        .impresoras = KitchenPrinterList(list),
                                                        .ventaId = 55}));
    QCOMPARE(r.printed, printed);
    QCOMPARE(r.failed, failed);
    // The dispatch result and the fake's record of a job come from opposite ends of a socket, so
    // the expected jobs are awaited before the exact counts are compared.
    if (jobsA)
        QVERIFY(a.waitForJobs(jobsA));
    if (jobsB)
        QVERIFY(b.waitForJobs(jobsB));
    QCOMPARE(a.jobs().size(), jobsA);
    QCOMPARE(b.jobs().size(), jobsB);
    // With nothing printed and nothing failed, the log line is the only sign that the sale had
    // items and none could be assigned.
    if (printed.isEmpty() && failed.isEmpty())
        QVERIFY(log.contains(
            QStringLiteral("[KitchenPrinterService] Ningún producto de la venta tiene cocina asignada.")));
    // The message names station 3, the one station that fails in the rows above; a new failing row
    // with another station would need its own message.
    if (!failed.isEmpty())
        QVERIFY(log.contains(
            QStringLiteral("[KitchenPrinterService] No hay impresora de red configurada para cocina #3")));
}

void TestKitchenDispatch::counterTicketLayout() {
    TcpPrinterFake a;
    QVERIFY(a.start());
    const Json list = Json::array({printer(4, a.port(), "Cocina Fría")});
    FastKitchen s;
    // Mixes the forms a quantity and a station can take: text "1.5" and "2", no quantity, and a
    // cart item with the number 3 whose station is the text "4". All four must meet in one ticket,
    // so the text station has to match the number 4 of the others.
    const QList<KitchenSaleItem> items{webItem("Empanada de pino", 4, "1.5"), webItem("Café cortado", 4, "2"),
                                       webItem("Jugo", 4), cartItem("Lomo a lo pobre", "4", 3)};
    const auto r =
        orvia::test::waitFor(s.despacharVentaMostrador({.items = items,
                                                        .cajero = QStringLiteral("Caja Web"),
                                                        .comprador = QStringLiteral("  maría josé "),
                                                        .impresoras = KitchenPrinterList(list),
                                                        .ventaId = 901,
                                                        .tipoOrden = QStringLiteral("PARA LLEVAR")}));
    QCOMPARE(r.printed, QStringList{"Cocina Fría (127.0.0.1)"});
    QVERIFY(a.waitForJobs(1));
    const EscPosReader::Document doc = EscPosReader::read(a.lastJob());
    QVERIFY2(doc.problems.isEmpty(), qPrintable(doc.problems.join('\n')));
    QCOMPARE(doc.cuts, 1);
    const QString eq(42, u'='), dash(42, u'-');
    // Rows with two parts are filled with blanks to 42 columns: "TICKET: #901" has 12 characters
    // and "PARA LLEVAR" 11, so 19 blanks lie between. Accents are gone because the ticket holds
    // plain ASCII, the buyer's name is trimmed and upper-cased, and the item without a quantity
    // counts as 1.
    const QStringList expected{
        eq,
        "*** COMANDA DE COCINA ***",
        "ESTACION: COCINA FRIA",
        eq,
        "TICKET: #901" + QString(42 - 12 - 11, u' ') + "PARA LLEVAR",
        "HORA: 14:07" + QString(42 - 11 - 14, u' ') + "CAJA: Caja Web",
        "CLIENTE: MARIA JOSE",
        dash,
        "CANT  DESCRIPCION",
        dash,
        "[ 1.5 ] Empanada de pino",
        "[ 2 ] Cafe cortado",
        "[ 1 ] Jugo",
        "[ 3 ] Lomo a lo pobre",
        eq,
    };
    QCOMPARE(doc.nonEmptyTexts(), expected);
    // The comparison of texts says nothing about style, so one heading and one item line are
    // looked up for weight and alignment. The pointer is tested before its fields are read.
    const auto* station = doc.findLine(QStringLiteral("ESTACION: COCINA FRIA"));
    QVERIFY(station && station->bold && station->align == EscPosReader::Align::Center);
    const auto* item = doc.findLine(QStringLiteral("[ 1 ] Jugo"));
    QVERIFY(item && item->bold && item->align == EscPosReader::Align::Left);
}

void TestKitchenDispatch::modifiersAdditionsAndNotes_data() {
    QTest::addColumn<Json>("item");
    QTest::addColumn<QStringList>("details");

    // Name and change are joined by a colon when both are there; otherwise the one present stands
    // alone. A number prints as its text and an empty text prints nothing, so six entries give
    // five lines.
    QTest::newRow("list of objects and texts")
        << Json{{"cambios",
                 Json::array({Json{{"nombre", "Punto"}, {"cambio", "Jugoso"}}, Json{{"cambio", "Sin sal"}},
                              Json{{"nombre", "Solo nombre"}}, "Extra ají", 3, ""})}}
        << QStringList{"      * MOD: Punto: Jugoso", "      * MOD: Sin sal", "      * MOD: Solo nombre",
                       "      * MOD: Extra aji", "      * MOD: 3"};
    QTest::newRow("modifiers as an object")
        << Json{{"cambios", Json{{"Punto", "Tres cuartos"}, {"Salsa", "Chimichurri"}}}}
        << QStringList{"      * MOD: Punto: Tres cuartos", "      * MOD: Salsa: Chimichurri"};
    QTest::newRow("modifier as text")
        << Json{{"cambios", "Sin cebolla"}} << QStringList{"      * MOD: Sin cebolla"};
    // An object with neither nombre nor titulo prints its values joined by a blank, so "Doble" and
    // "Tocino" become one addition.
    QTest::newRow("additions of every shape")
        << Json{{"adicionales", Json::array({Json{{"nombre", "Palta"}}, Json{{"titulo", "Queso"}},
                                             Json{{"a", "Doble"}, {"b", "Tocino"}}, "Mayo"})}}
        << QStringList{"      + ADIC: Palta", "      + ADIC: Queso", "      + ADIC: Doble Tocino",
                       "      + ADIC: Mayo"};
    // Only the keys print, joined on one line; the values 500 and 300 are left out. A modifier
    // object differs: it gives one line per key and includes the value.
    QTest::newRow("additions as an object give its keys")
        << Json{{"adicionales", Json{{"Palta", 500}, {"Queso", 300}}}}
        << QStringList{"      + ADIC: Palta, Queso"};
    // Table tickets upper-case the note too but keep the blanks around it, as tableTicketLayout
    // expects, so the two kinds of ticket can't share one expected text.
    QTest::newRow("note trimmed and upper-cased on a counter ticket")
        << Json{{"indicaciones", "  sin sal  "}} << QStringList{"      ! OBS: SIN SAL"};
    QTest::newRow("blank note prints nothing") << Json{{"indicaciones", "   "}} << QStringList{};
}

void TestKitchenDispatch::modifiersAdditionsAndNotes() {
    QFETCH(Json, item);
    QFETCH(QStringList, details);
    TcpPrinterFake a;
    QVERIFY(a.start());
    // A row holds only the detail fields; the name and station are added here, so each ticket has
    // a single item line after which the details must stand.
    Json web = item;
    web["nombre"] = "Churrasco";
    web["cocina_id"] = 1;
    FastKitchen s;
    const auto r = orvia::test::waitFor(
        s.despacharVentaMostrador({.items = {KitchenSaleItem(web)},
                                   .cajero = QStringLiteral("Ana"),
                                   .comprador = std::nullopt,
                                   .impresoras = KitchenPrinterList(Json::array({printer(1, a.port())})),
                                   .ventaId = 1}));
    QCOMPARE(r.printed.size(), 1);
    QVERIFY(a.waitForJobs(1));
    const QStringList texts = ticketTexts(a.lastJob());
    const int at = int(texts.indexOf(QStringLiteral("[ 1 ] Churrasco")));
    QVERIFY(at > 0);
    // Takes what lies between the item line and the closing divider. With 12 rows and the item at
    // index 9, 12 - 9 - 2 = 1 row is compared. A blank note must leave this slice empty.
    QCOMPARE(texts.mid(at + 1, texts.size() - at - 2), details);
    const EscPosReader::Document doc = EscPosReader::read(a.lastJob());
    for (const QString& d : details)
        QVERIFY2(doc.findLine(d)->bold, qPrintable(d));
}

// Sends one order to five printers that each behave differently: one stops reading, one refuses,
// one works, one closes early and one closes only after the whole ticket. It checks that a failure
// stays with its own station and that a late close isn't taken for a failure.
void TestKitchenDispatch::refusedAndStalledPrintersBlockNoOtherStation() {
    TcpPrinterFake stalled(TcpPrinterFake::Mode::Stall), refused(TcpPrinterFake::Mode::Refuse), healthy,
        closing(TcpPrinterFake::Mode::CloseEarly), closingAfterAll(TcpPrinterFake::Mode::CloseEarly);
    // This one takes the whole ticket and closes its side 30 ms later: that ticket has printed.
    closingAfterAll.setCloseAfterBytes(-1);
    closingAfterAll.setCloseDelayMs(30);
    for (TcpPrinterFake* p : {&stalled, &refused, &healthy, &closing, &closingAfterAll})
        QVERIFY(p->start());
    const Json list =
        Json::array({printer(1, stalled.port(), "Horno"), printer(2, refused.port(), "Barra"),
                     printer(3, healthy.port(), "Postres"), printer(4, closing.port(), "Cafetería"),
                     printer(5, closingAfterAll.port(), "Parrilla")});
    // The stalled station comes first, so any waiting on it would hold back the others; the printer
    // that closes at once gets more than it could take before closing.
    QList<KitchenSaleItem> items{hugeItem(1)};
    items.append(webItem("Mote con huesillo", 3));
    items.append(webItem("Pisco sour", 2));
    items.append(hugeItem(4));
    items.append(webItem("Lomo a lo pobre", 5));

    LogCapture log;
    FastKitchen s;
    // The task is kept and not awaited yet, so the state halfway through can be checked; waiting
    // for the healthy printer's job runs the event loop that moves the dispatch on.
    auto task = s.despacharVentaMostrador({.items = items,
                                           .cajero = QStringLiteral("Ana"),
                                           .comprador = std::nullopt,
                                           .impresoras = KitchenPrinterList(list),
                                           .ventaId = 77});
    QVERIFY(healthy.waitForJobs(1));
    const QString stallFailure =
        QStringLiteral("Error al conectar con impresora de cocina (127.0.0.1:%1)").arg(stalled.port());
    // Horno's send goes on until the write bound of 1500 ms. If Postres has its ticket while
    // Horno's failure isn't logged yet, the stations were served side by side and not one after
    // another.
    QVERIFY2(!log.contains(stallFailure), "the healthy station waited for the stalled printer");
    QVERIFY(ticketTexts(healthy.lastJob()).contains(QStringLiteral("[ 1 ] Mote con huesillo")));

    const KitchenDispatchResult r = orvia::test::waitFor(task);
    // Both lists keep the order of the stations, not the order in which sends ended: Barra is
    // refused at once, yet stands after Horno, which fails only at its write bound.
    QCOMPARE(r.printed, (QStringList{"Postres (127.0.0.1)", "Parrilla (127.0.0.1)"}));
    QCOMPARE(r.failed, (QStringList{"Horno (127.0.0.1)", "Barra (127.0.0.1)", "Cafetería (127.0.0.1)"}));
    QVERIFY(log.contains(stallFailure));
    QVERIFY(log.contains(
        QStringLiteral("Error al conectar con impresora de cocina (127.0.0.1:%1)").arg(refused.port())));
    QVERIFY(log.contains(QStringLiteral("Ticket de cocina despachado exitosamente a 127.0.0.1")));
    QVERIFY(closingAfterAll.waitForJobs(1));
    QVERIFY(ticketTexts(closingAfterAll.lastJob()).contains(QStringLiteral("[ 1 ] Lomo a lo pobre")));
}

// Twenty stations, each with its own printer that takes the connection and stops reading: only a few
// connections are open at a time, and a station's turn comes when another printer's send has ended.
void TestKitchenDispatch::connectionsOfADispatchAreBounded() {
    constexpr int kStations = 20;
    // The number of connections one dispatch is expected to hold open. It is written out here, so
    // a change of the service's limit has to be made here as well.
    constexpr int kAtOnce = 8;
    std::vector<std::unique_ptr<TcpPrinterFake>> printers;
    Json list = Json::array();
    QList<KitchenSaleItem> items;
    for (int k = 1; k <= kStations; ++k) {
        printers.push_back(std::make_unique<TcpPrinterFake>(TcpPrinterFake::Mode::Stall));
        QVERIFY(printers.back()->start());
        // The stations share one name and one address, so the port is all that tells these
        // printers apart. They must still count as twenty printers and not as one shared printer.
        list.push_back(printer(k, printers.back()->port(), "Estación"));
        // More than a printer that stopped reading can take: the send lasts until it is let go.
        items.append(Json{{"nombre", std::string(1024 * 1024, 'x')}, {"cocina_id", k}});
    }
    FastKitchen s;
    // Ten minutes, so that no send ends by its own bound during the test; a place becomes free
    // only when the loop below stops a fake.
    s.timings.writeTimeoutMs = 600000;
    auto task = s.despacharVentaMostrador({.items = items,
                                           .cajero = QStringLiteral("Ana"),
                                           .comprador = std::nullopt,
                                           .impresoras = KitchenPrinterList(list),
                                           .ventaId = 3});
    // Adds up the connections each printer has ever had, including those already stopped, so the
    // total only grows as stations get their turn.
    const auto arrived = [&] {
        int n = 0;
        for (const auto& p : printers)
            n += p->connectionCount();
        return n;
    };
    // Printers are let go one at a time; each lets exactly one more connection in.
    std::vector<bool> released(printers.size(), false);
    for (int done = 0; done < kStations; ++done) {
        // Connections expected so far: 8 at the start, one more for each printer let go, and never
        // above the number of stations. With 3 let go it is 11; from 12 on it stays at 20.
        const int open = std::min(kStations, kAtOnce + done);
        // Twenty tickets of a megabyte each take a sanitized build on a busy machine well over 20 s to
        // build; the wait ends as soon as the connections are in.
        QVERIFY2(QTest::qWaitFor([&] { return arrived() >= open; }, 180000),
                 qPrintable(QString::number(arrived())));
        // The wait above ends at enough connections; this asks for exactly that many, so a
        // dispatch that opens too many at once fails here.
        QVERIFY2(arrived() == open,
                 qPrintable(QStringLiteral("%1 connections, %2 let go").arg(arrived()).arg(done)));
        // Looks for a printer that has its connection and hasn't been let go. The count alone
        // wouldn't do, since a stopped fake keeps its count. The parameter refers to the vector's
        // own element, so its address minus the start of the data is the index into released.
        const auto holding = std::find_if(printers.begin(), printers.end(), [&](const auto& p) {
            return p->connectionCount() > 0 && !released[size_t(&p - printers.data())];
        });
        QVERIFY(holding != printers.end());
        released[size_t(holding - printers.begin())] = true;
        (*holding)->stop();
    }
    const KitchenDispatchResult r = orvia::test::waitFor(task);
    // Each printer was stopped in the middle of its ticket, so none may count as printed, and each
    // station has to be reported failed.
    QVERIFY(r.printed.isEmpty());
    QCOMPARE(r.failed.size(), kStations);
}

// Thirty-seven stations on thirty-six printers: the stations of the first thirty-two printers are
// served, station 37 among them since it shares the first printer; the others are reported failed.
void TestKitchenDispatch::printersOfADispatchAreBounded() {
    constexpr int kPrinters = 36;
    std::vector<std::unique_ptr<TcpPrinterFake>> printers;
    Json list = Json::array();
    QList<KitchenSaleItem> items;
    for (int k = 1; k <= kPrinters; ++k) {
        printers.push_back(std::make_unique<TcpPrinterFake>());
        QVERIFY(printers.back()->start());
        const std::string name = "Estación " + std::to_string(k);
        list.push_back(printer(k, printers.back()->port(), name.c_str()));
        items.append(webItem("Plato", k));
    }
    // Station 37 has no printer of its own and falls to the branch's first one.
    items.append(webItem("Postre", 37));
    LogCapture log;
    FastKitchen s;
    const KitchenDispatchResult r =
        orvia::test::waitFor(s.despacharVentaMostrador({.items = items,
                                                        .cajero = QStringLiteral("Ana"),
                                                        .comprador = std::nullopt,
                                                        .impresoras = KitchenPrinterList(list),
                                                        .ventaId = 4}));
    QStringList printed, failed;
    // The expected lists are built in station order, with the cut after the 32nd printer; the
    // result must keep that order even though several sends run at once.
    for (int k = 1; k <= kPrinters; ++k)
        (k <= 32 ? printed : failed) << QStringLiteral("Estación %1 (127.0.0.1)").arg(k);
    // Station 37 comes last and is reported under the name of the printer it falls to, so
    // "Estación 1" appears twice. The limit counts distinct printers: 33 stations are served by 32
    // of them.
    printed << QStringLiteral("Estación 1 (127.0.0.1)");
    QCOMPARE(r.printed, printed);
    QCOMPARE(r.failed, failed);
    for (const QString& station : failed)
        QVERIFY2(log.contains(QStringLiteral("[KitchenPrinterService] Ticket de cocina no impreso: la orden "
                                             "nombra más de 32 impresoras: ") +
                              station),
                 qPrintable(station));
    QVERIFY(printers[0]->waitForJobs(2));
    for (int k = 2; k <= 32; ++k)
        QVERIFY(printers[size_t(k - 1)]->waitForJobs(1));
    // The stations beyond the limit must fail without a connection being opened, not after one
    // that is then dropped.
    for (int k = 33; k <= kPrinters; ++k)
        QCOMPARE(printers[size_t(k - 1)]->connectionCount(), 0);
}

// An order of a thousand stations, each with a printer of its own in a list of a thousand: the
// stations of the first 32 printers print, in their order, and no ticket is even made for the others
// (the clock is read once for each ticket made); these are logged and reported failed.
void TestKitchenDispatch::ordersNamingThousandsOfPrinters_data() {
    QTest::addColumn<bool>("tableOrder");
    QTest::newRow("counter sale") << false;
    QTest::newRow("table order") << true;
}

void TestKitchenDispatch::ordersNamingThousandsOfPrinters() {
    QFETCH(bool, tableOrder);
    // The limit is read from the service here, but the log text further down spells out 32, so a
    // changed limit needs that text changed too.
    constexpr int kStations = 1000, kServed = KitchenPrinterService::kMaxPrintersPerDispatch;
    std::vector<std::unique_ptr<TcpPrinterFake>> served;
    Json list = Json::array();
    QList<KitchenSaleItem> items;
    QList<DetalleComandaModel> lines;
    QStringList printed, failed;
    QList<qint64> printedIds;
    for (int k = 1; k <= kStations; ++k) {
        const std::string name = "Estación " + std::to_string(k);
        Json entry = printer(k, 0, name.c_str());
        if (k <= kServed) {
            served.push_back(std::make_unique<TcpPrinterFake>());
            QVERIFY(served.back()->start());
            entry["puerto"] = served.back()->port();
        } else {
            // One printer each, told apart by a port no connection could ever go to.
            entry["puerto"] = 100000 + k;
        }
        list.push_back(entry);
        items.append(webItem("Plato", k));
        DetalleComandaModel d = detalle("Plato", k);
        // Ids are offset from the station numbers, so the printed line ids, 501 to 532, can't be
        // confused with station numbers or positions.
        d.id = 500 + k;
        lines.append(d);
        (k <= kServed ? printed : failed) << QStringLiteral("Estación %1 (127.0.0.1)").arg(k);
        if (k <= kServed)
            printedIds << 500 + k;
    }
    LogCapture log;
    FastKitchen s;
    int clockReads = 0;
    // Replaces the fixed clock of FastKitchen with one that gives the same time and counts its
    // reads. It has to be set before the dispatch starts.
    s.now = [&clockReads] {
        ++clockReads;
        return kNow;
    };
    KitchenDispatchResult r;
    if (tableOrder)
        r = orvia::test::waitFor(s.despacharComanda({.comandaId = 9,
                                                     .detalles = lines,
                                                     .mesaNumero = QStringLiteral("3"),
                                                     .mozoNombre = QStringLiteral("Luis"),
                                                     .impresoras = KitchenPrinterList(list)}));
    else
        r = orvia::test::waitFor(s.despacharVentaMostrador({.items = items,
                                                            .cajero = QStringLiteral("Ana"),
                                                            .comprador = std::nullopt,
                                                            .impresoras = KitchenPrinterList(list),
                                                            .ventaId = 4}));
    QCOMPARE(r.printed, printed);
    QCOMPARE(r.failed, failed);
    // 1000 stations must cost 32 clock reads. A higher count would mean tickets were made for
    // printers beyond the limit and then thrown away.
    QCOMPARE(clockReads, kServed);
    // The stations left over do have a printer with an address; they are refused for the limit
    // alone, so they belong in failed and not in unaddressed.
    QVERIFY(r.unaddressed.isEmpty());
    if (tableOrder)
        QCOMPARE(r.printedLineIds, printedIds);
    const QString notPrinted = QStringLiteral(
        "[KitchenPrinterService] Ticket de cocina no impreso: la orden nombra más de 32 impresoras: ");
    // One log line for each station left out: 1000 - 32 = 968. The check after it looks for the
    // last station by name.
    QCOMPARE(log.lines().filter(notPrinted).size(), qsizetype(kStations - kServed));
    QVERIFY(log.contains(notPrinted + QStringLiteral("Estación %1 (127.0.0.1)").arg(kStations)));
    for (const auto& p : served)
        QVERIFY(p->waitForJobs(1));
}

// Stations without a printer of their own fall to the same one; a printer that serves one
// connection at a time must not get the next ticket before the previous one has ended.
void TestKitchenDispatch::sharedPrinterTakesOneTicketAtATime_data() {
    QTest::addColumn<bool>("tableOrder");
    QTest::newRow("counter sale") << false;
    QTest::newRow("table order") << true;
}

void TestKitchenDispatch::sharedPrinterTakesOneTicketAtATime() {
    QFETCH(bool, tableOrder);
    TcpPrinterFake shared;
    QVERIFY(shared.start());
    // Only station 1 has an entry. Stations 2 and 3 find no id of their own and fall to this one,
    // which is how three tickets come to share a printer.
    const Json list = Json::array({printer(1, shared.port(), "Caliente")});

    LogCapture log;
    FastKitchen s;
    KitchenDispatchResult r;
    if (tableOrder) {
        r = orvia::test::waitFor(
            s.despacharComanda({.comandaId = 12,
                                .detalles = {detalle("Lomo", 1), detalle("Pisco", 2), detalle("Flan", 3)},
                                .mesaNumero = QStringLiteral("5"),
                                .mozoNombre = QStringLiteral("Luis"),
                                .impresoras = KitchenPrinterList(list)}));
    } else {
        r = orvia::test::waitFor(
            s.despacharVentaMostrador({.items = {webItem("Lomo", 1), webItem("Pisco", 2), webItem("Flan", 3)},
                                       .cajero = QStringLiteral("Ana"),
                                       .comprador = std::nullopt,
                                       .impresoras = KitchenPrinterList(list),
                                       .ventaId = 8}));
    }
    QCOMPARE(r.printed, QStringList(3, QStringLiteral("Caliente (127.0.0.1)")));
    QVERIFY(r.failed.isEmpty());

    // The client's own order of events: each connection ends before the next one opens.
    const QString connecting =
        QStringLiteral("Conectando a impresora de cocina en 127.0.0.1:%1...").arg(shared.port());
    const QString sent = QStringLiteral("Ticket de cocina despachado exitosamente a 127.0.0.1");
    // Reduces the log to one letter per event, C for a connection being opened and S for a ticket
    // sent. Tickets in turn give CSCSCS; two connections open together would put two C side by
    // side.
    QString events;
    for (const QString& line : log.lines())
        if (line.contains(connecting))
            events += u'C';
        else if (line.contains(sent))
            events += u'S';
    QCOMPARE(events, QStringLiteral("CSCSCS"));

    // Each station still gets its own ticket, in station order.
    QVERIFY(shared.waitForJobs(3));
    QVERIFY(ticketTexts(shared.jobs()[0]).contains(QStringLiteral("[ 1 ] Lomo")));
    QVERIFY(ticketTexts(shared.jobs()[1]).contains(QStringLiteral("[ 1 ] Pisco")));
    QVERIFY(ticketTexts(shared.jobs()[2]).contains(QStringLiteral("[ 1 ] Flan")));
}

void TestKitchenDispatch::tableOrders_data() {
    QTest::addColumn<QList<DetalleComandaModel>>("detalles");
    QTest::addColumn<bool>("withPrinters");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<QStringList>("headings"); // first line after the top divider of each ticket, in order
    QTest::addColumn<QString>("log");

    // Lines already marked as printed are skipped. When none is left, no ticket is made, both
    // result lists stay empty and the log says why.
    QTest::newRow("everything already printed")
        << QList<DetalleComandaModel>{detalle("Lomo", 1, nullptr, true), detalle("Pisco", 2, nullptr, true)}
        << true << QStringList{} << QStringList{} << QStringList{}
        << "No hay items pendientes de impresion en cocina.";
    // The printed line is left out of the ticket but changes its heading to that of an additional
    // order. The two new lines name station 1 differently, as a number on the line and as text on
    // the product, and must still share one ticket.
    QTest::newRow("additional order prints only the new lines")
        << QList<DetalleComandaModel>{detalle("Lomo", 1, nullptr, true), detalle("Ensalada", 1),
                                      detalle("Postre", std::nullopt, "1")}
        << true << QStringList{"Caliente (127.0.0.1)"} << QStringList{}
        << QStringList{"*** NUEVO PEDIDO / ADICIONAL ***"} << QString();
    // Four lines make three tickets: Lomo and Papas share station 1, Pisco goes to station 2 by
    // its product's text, and the line without a station gets a ticket of its own on the branch's
    // printer. Caliente therefore appears twice.
    QTest::newRow("stations from line, product text and none")
        << QList<DetalleComandaModel>{detalle("Lomo", 1), detalle("Pisco", std::nullopt, "2"),
                                      detalle(nullptr, std::nullopt), detalle("Papas", 1)}
        << true << QStringList{"Caliente (127.0.0.1)", "Barra (127.0.0.1)", "Caliente (127.0.0.1)"}
        << QStringList{}
        << QStringList{"*** COMANDA DE COCINA ***", "*** COMANDA DE COCINA ***", "*** COMANDA DE COCINA ***"}
        << QString();
    // A table order reports lines without a station as "Cocina General" when there is no printer,
    // where a counter sale leaves such items out of both lists.
    QTest::newRow("no printers") << QList<DetalleComandaModel>{detalle("Lomo", 1),
                                                               detalle(nullptr, std::nullopt)}
                                 << false << QStringList{}
                                 << QStringList{"Cocina 1 (Sin IP configurada)",
                                                "Cocina General (Sin IP configurada)"}
                                 << QStringList{} << "No hay impresora configurada para cocina_id: 1";
}

void TestKitchenDispatch::tableOrders() {
    QFETCH(QList<DetalleComandaModel>, detalles);
    QFETCH(bool, withPrinters);
    QFETCH(QStringList, printed);
    QFETCH(QStringList, failed);
    QFETCH(QStringList, headings);
    QFETCH(QString, log);
    TcpPrinterFake a, b;
    QVERIFY(a.start());
    QVERIFY(b.start());
    const Json list = withPrinters
                          ? Json::array({printer(1, a.port(), "Caliente"), printer(2, b.port(), "Barra")})
                          : Json::array();
    LogCapture capture;
    FastKitchen s;
    const KitchenDispatchResult r =
        orvia::test::waitFor(s.despacharComanda({.comandaId = 31,
                                                 .detalles = detalles,
                                                 .mesaNumero = QStringLiteral("7"),
                                                 .mozoNombre = QStringLiteral("Luis"),
                                                 .impresoras = KitchenPrinterList(list)}));
    QCOMPARE(r.printed, printed);
    QCOMPARE(r.failed, failed);
    if (!log.isEmpty())
        QVERIFY(capture.contains(log));
    // The number of jobs for each fake is derived from the labels in the printed column, so a row
    // doesn't have to state it separately.
    const int jobsA = int(printed.count("Caliente (127.0.0.1)")),
              jobsB = int(printed.count("Barra (127.0.0.1)"));
    if (jobsA)
        QVERIFY(a.waitForJobs(jobsA));
    if (jobsB)
        QVERIFY(b.waitForJobs(jobsB));
    // Connections are counted here, not jobs, so a connection that was opened and carried no
    // ticket would show as well.
    QCOMPARE(a.connectionCount(), jobsA);
    QCOMPARE(b.connectionCount(), jobsB);
    QStringList seen;
    for (const QByteArray& job : a.jobs() + b.jobs())
        seen.append(ticketTexts(job).value(1));
    QStringList expectedHeadings = headings;
    // The jobs are gathered printer by printer, A's before B's, which isn't the order of the
    // dispatch; both sides are sorted so that only the set of headings matters.
    std::sort(seen.begin(), seen.end());
    std::sort(expectedHeadings.begin(), expectedHeadings.end());
    QCOMPARE(seen, expectedHeadings);
    // Only the row with the additional order prints a single ticket, so its contents can be
    // checked here: the new lines are in and the line printed earlier is not.
    if (printed.size() == 1) {
        const QStringList t = ticketTexts(a.lastJob());
        QVERIFY(t.contains("[ 1 ] Ensalada"));
        QVERIFY(t.contains("[ 1 ] Postre"));
        QVERIFY(!t.contains("[ 1 ] Lomo"));
    }
}

// The caller marks on the server only what reached a kitchen: a failed station's lines stay out.
void TestKitchenDispatch::printedLinesAreThoseOfPrintedStations() {
    TcpPrinterFake caliente, barra(TcpPrinterFake::Mode::Refuse);
    QVERIFY(caliente.start());
    QVERIFY(barra.start());
    const Json list =
        Json::array({printer(1, caliente.port(), "Caliente"), printer(2, barra.port(), "Barra")});
    auto conId = [](DetalleComandaModel d, qint64 id) {
        d.id = id;
        return d;
    };
    // Ids 11 and 15 go to Caliente, and so does 14, which has no station. 12 goes to Barra, which
    // refuses, and 13 was printed before this dispatch.
    const QList<DetalleComandaModel> lines{conId(detalle("Lomo", 1), 11), conId(detalle("Pisco", 2), 12),
                                           conId(detalle("Flan", 1, nullptr, true), 13),
                                           conId(detalle(nullptr, std::nullopt), 14),
                                           conId(detalle("Ensalada", 1), 15)};
    FastKitchen s;
    const KitchenDispatchResult r =
        orvia::test::waitFor(s.despacharComanda({.comandaId = 31,
                                                 .detalles = lines,
                                                 .mesaNumero = QStringLiteral("7"),
                                                 .mozoNombre = QStringLiteral("Luis"),
                                                 .impresoras = KitchenPrinterList(list)}));
    QCOMPARE(r.failed, QStringList{"Barra (127.0.0.1)"});
    QCOMPARE(r.printedLineIds, (QList<qint64>{11, 14, 15}));

    // Nothing reachable: no line counts as printed.
    TcpPrinterFake off(TcpPrinterFake::Mode::Refuse);
    QVERIFY(off.start());
    // The same lines with one unreachable printer: station 2 and the line without a station fall
    // to it too, so each ticket of the order fails.
    const KitchenDispatchResult none = orvia::test::waitFor(s.despacharComanda(
        {.comandaId = 31,
         .detalles = lines,
         .mesaNumero = QStringLiteral("7"),
         .mozoNombre = QStringLiteral("Luis"),
         .impresoras = KitchenPrinterList(Json::array({printer(1, off.port(), "Caliente")}))}));
    QVERIFY(none.printed.isEmpty());
    QVERIFY(none.printedLineIds.isEmpty());
}

void TestKitchenDispatch::tableTicketLayout() {
    TcpPrinterFake a;
    QVERIFY(a.start());
    // One line carries a note, a modifier and an addition at once, to fix the order in which they
    // print below the item: modifier, addition, then note.
    DetalleComandaModel lomo = detalle("Lomo vetado", 4, nullptr, false, 2);
    lomo.indicaciones = QStringLiteral("  sin sal  ");
    lomo.cambios = Json{{"Punto", "Jugoso"}};
    lomo.adicionales = Json::array({"Papas fritas"});
    const QList<DetalleComandaModel> lines{lomo, detalle(nullptr, 4)};
    FastKitchen s;
    const auto r = orvia::test::waitFor(s.despacharComanda(
        {.comandaId = 31,
         .detalles = lines,
         .mesaNumero = QStringLiteral("12"),
         .mozoNombre = QStringLiteral("Mónica"),
         .impresoras = KitchenPrinterList(Json::array({printer(4, a.port(), "Parrilla")}))}));
    QCOMPARE(r.printed, QStringList{"Parrilla (127.0.0.1)"});
    QVERIFY(a.waitForJobs(1));
    const QString eq(42, u'='), dash(42, u'-');
    const EscPosReader::Document doc = EscPosReader::read(a.lastJob());
    QCOMPARE(doc.nonEmptyTexts(), (QStringList{eq, "*** COMANDA DE COCINA ***", "ESTACION: PARRILLA", eq,
                                               "MESA: 12" + QString(42 - 8 - 10, u' ') + "ORDEN: #31",
                                               "HORA: 14:07" + QString(42 - 11 - 12, u' ') + "MOZO: Monica",
                                               dash, "CANT  DESCRIPCION", dash, "[ 2 ] Lomo vetado",
                                               "      * MOD: Punto: Jugoso", "      + ADIC: Papas fritas",
                                               "      ! OBS:   SIN SAL  ", "[ 1 ] Item Comanda", eq}));
    // One empty line after each item.
    const QStringList all = doc.texts();
    QCOMPARE(all.at(all.indexOf("      ! OBS:   SIN SAL  ") + 1), QString());
    // The row goes on with blanks and the order number, so it is looked up by its beginning.
    QVERIFY(doc.findLine(QStringLiteral("MESA: 12"), true)->bold);
    QCOMPARE(doc.cuts, 1);
}

void TestKitchenDispatch::testTicket_data() {
    QTest::addColumn<std::optional<QString>>("sucursal");
    QTest::addColumn<QString>("origen");
    // Rows are made before the fake printer has a port, so they write PORT where the test later
    // puts the real number.
    QTest::addColumn<QStringList>("middle");

    // The branch is trimmed, upper-cased and stripped of accents, while the origin keeps its
    // letter case.
    QTest::newRow("remote test with branch")
        << std::optional<QString>(QStringLiteral(" Ñuñoa centro ")) << QStringLiteral("WEB via Caja 2")
        << QStringList{"SUCURSAL : NUNOA CENTRO", "IP RED   : 127.0.0.1:PORT", "ORIGEN   : WEB via Caja 2"};
    // A missing branch and a blank origin each leave their whole line out, label included; the
    // next row shows the same for a blank branch.
    QTest::newRow("no branch, blank origin")
        << std::optional<QString>() << QStringLiteral("  ") << QStringList{"IP RED   : 127.0.0.1:PORT"};
    QTest::newRow("blank branch") << std::optional<QString>(QStringLiteral("  "))
                                  << QStringLiteral("Caja POS")
                                  << QStringList{"IP RED   : 127.0.0.1:PORT", "ORIGEN   : Caja POS"};
}

void TestKitchenDispatch::testTicket() {
    QFETCH(std::optional<QString>, sucursal);
    QFETCH(QString, origen);
    QFETCH(QStringList, middle);
    TcpPrinterFake a;
    QVERIFY(a.start());
    FastKitchen s;
    QVERIFY(orvia::test::waitFor(s.imprimirPruebaCocina({.direccionIp = QStringLiteral("127.0.0.1"),
                                                         .estacion = QStringLiteral("Barra fría"),
                                                         .sucursal = sucursal,
                                                         .origen = origen,
                                                         .puerto = a.port()})));
    QVERIFY(a.waitForJobs(1));
    const QString eq(42, u'=');
    QStringList expected{eq, "*** PRUEBA IMPRESORA COCINA ***", "ESTACION: BARRA FRIA", eq};
    for (const QString& m : middle)
        expected.append(QString(m).replace(QStringLiteral("PORT"), QString::number(a.port())));
    expected << "FECHA    : 05/03/2025 14:07" << QString(42, u'-') << "CONEXION TCP/IP ESC/POS EXITOSA" << eq;
    const EscPosReader::Document doc = EscPosReader::read(a.lastJob());
    QCOMPARE(doc.nonEmptyTexts(), expected);
    QVERIFY(doc.findLine(QStringLiteral("IP RED   : "), true)->bold);
    QVERIFY(!doc.findLine(QStringLiteral("FECHA    : "), true)->bold);

    TcpPrinterFake down(TcpPrinterFake::Mode::Refuse);
    QVERIFY(down.start());
    QVERIFY(!orvia::test::waitFor(s.imprimirPruebaCocina({.direccionIp = QStringLiteral("127.0.0.1"),
                                                          .estacion = QStringLiteral("Barra"),
                                                          .sucursal = sucursal,
                                                          .origen = origen,
                                                          .puerto = down.port()})));
    // A port beyond 16 bits is refused, not wrapped round onto another port.
    QVERIFY(!orvia::test::waitFor(s.imprimirPruebaCocina({.direccionIp = QStringLiteral("127.0.0.1"),
                                                          .estacion = QStringLiteral("Barra"),
                                                          .sucursal = sucursal,
                                                          .origen = origen,
                                                          .puerto = a.port() + 65536})));
    // Still the one connection of the first print. Cut to 16 bits, the last port would be this
    // printer's own: 40000 + 65536 = 105536, whose low 16 bits are 40000 again, so a wrapped port
    // would have shown up here as a second connection.
    QCOMPARE(a.connectionCount(), 1);
}

void TestKitchenDispatch::printerEntryReading_data() {
    QTest::addColumn<Json>("entry");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("sameBranch");

    // The address is trimmed and the port read from text. Without a "cocina" object the entry
    // isn't of the same branch, although neither branch id is given.
    QTest::newRow("port as text") << Json{{"direccion_ip", " 10.0.0.5 "}, {"puerto", "9101"}} << 9101
                                  << QStringLiteral("10.0.0.5") << false;
    QTest::newRow("port missing") << Json{{"direccion_ip", "10.0.0.5"}} << 9100 << QStringLiteral("10.0.0.5")
                                  << false;
    QTest::newRow("port empty text") << Json{{"puerto", ""}} << 9100 << QString() << false;
    // A port that can't be read gives the default 9100, like a missing or empty one, and an
    // address of blanks counts as no address.
    QTest::newRow("port not a number")
        << Json{{"puerto", "abc"}, {"direccion_ip", "   "}} << 9100 << QString() << false;
    // Branch ids are compared by value across types, so the number 4 and the text "4" are the same
    // branch.
    QTest::newRow("branch ids as number and text")
        << Json{{"cocina", Json{{"sucursal_id", 4}}}, {"id_sucursal", "4"}} << 9100 << QString() << true;
    // Two missing ids count as equal, but only when "cocina" is an object; the next row has a text
    // there and is no match.
    QTest::newRow("both branch ids absent") << Json{{"cocina", Json::object()}} << 9100 << QString() << true;
    QTest::newRow("cocina not an object") << Json{{"cocina", "Barra"}} << 9100 << QString() << false;
}

void TestKitchenDispatch::printerEntryReading() {
    QFETCH(Json, entry);
    QFETCH(int, port);
    QFETCH(QString, address);
    QFETCH(bool, sameBranch);
    const KitchenPrinterInfo p(entry);
    QCOMPARE(p.puerto(), port);
    QCOMPARE(p.direccionIp(), address);
    QCOMPARE(p.mismaSucursal(), sameBranch);
}

// The printer each station gets from a list: by its own id, else the branch's, else the first with an
// address; entries without an address are passed over by every rule.
void TestKitchenDispatch::printerChoiceRules_data() {
    QTest::addColumn<Json>("list");
    QTest::addColumn<Json>("station"); // null: none
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name"); // "-": none

    // Writes no port, so entries made with it take the default 9100. As in printer(), the branch
    // id of the station is written only together with a name.
    auto at = [](const char* ip, Json id, const char* nombre = nullptr, Json cocinaSucursal = 1,
                 Json idSucursal = 1) {
        Json p{{"id_cocina", id}, {"direccion_ip", ip}, {"id_sucursal", idSucursal}};
        if (nombre)
            p["cocina"] = Json{{"nombre", nombre}, {"sucursal_id", cocinaSucursal}};
        return p;
    };
    // Both the first entry, with another id, and the second, with the right id but a blank
    // address, are passed over. Of the two that remain, the earlier one wins.
    QTest::newRow("its own id, the first with an address")
        << Json::array({at("10.0.0.1", 1, "Uno"), at(" ", 2, "Sin dirección"), at("10.0.0.2", 2, "Dos"),
                        at("10.0.0.3", 2, "Otra dos")})
        << Json(2) << "10.0.0.2" << 9100 << "Dos";
    QTest::newRow("id as text, port as text")
        << Json::array({at("10.0.0.1", 1, "Uno"),
                        Json{{"id_cocina", "7"}, {"direccion_ip", "10.0.0.7"}, {"puerto", "9105"}}})
        << Json(7) << "10.0.0.7" << 9105 << "-";
    // The first entry pairs branch 2 with branch 1 and is passed over, although it has an address;
    // the second pairs the text "1" with the number 1 and is taken.
    QTest::newRow("no id of its own: the branch's, past an entry of another branch")
        << Json::array({at("10.0.0.1", 1, "Otra sucursal", 2, 1), at("10.0.0.2", 2, "Barra", "1", 1)})
        << Json(9) << "10.0.0.2" << 9100 << "Barra";
    // Both entries have id 0, so a search by id would stop at the first. Station 0 means no
    // station, which leaves the branch rule to pick the second.
    QTest::newRow("station 0 skips the ids")
        << Json::array({at("10.0.0.1", 0, "Cero", 2, 1), at("10.0.0.2", 0, "Casa", 1, 1)}) << Json(0)
        << "10.0.0.2" << 9100 << "Casa";
    QTest::newRow("no station: the branch's")
        << Json::array({at("10.0.0.1", 1, "Otra", 2, 1), at("10.0.0.2", 1, "Casa")}) << Json() << "10.0.0.2"
        << 9100 << "Casa";
    // The first entry has no "cocina" at all and so is no branch match, even with an address. The
    // second has the object and lacks both ids, which counts as equal.
    QTest::newRow("branch ids both absent count as equal")
        << Json::array(
               {at("10.0.0.1", 1), Json{{"direccion_ip", "10.0.0.2"}, {"cocina", {{"nombre", "Sola"}}}}})
        << Json(5) << "10.0.0.2" << 9100 << "Sola";
    // The text entry is skipped, the next has no address, the third has a text as "cocina" and the
    // last is of another branch. No rule by id or branch applies, so the first entry with an
    // address is taken, and it has no name to give.
    QTest::newRow("cocina not an object is no branch match: the first with an address")
        << Json::array({"not an entry", Json{{"direccion_ip", ""}, {"cocina", {{"nombre", "Vacía"}}}},
                        Json{{"direccion_ip", "10.0.0.3"}, {"cocina", "Barra"}, {"id_sucursal", 1}},
                        at("10.0.0.4", 4, "Otra", 3, 1)})
        << Json(9) << "10.0.0.3" << 9100 << "-";
    // When nothing can be chosen the result has an empty address and still the default port, so
    // callers have to tell by the address, not by the port.
    QTest::newRow("no entry with an address")
        << Json::array({at("", 1, "Uno"), Json{{"id_cocina", 1}}, 3}) << Json(1) << QString() << 9100 << "-";
    QTest::newRow("not a list") << Json{{"direccion_ip", "10.0.0.1"}} << Json(1) << QString() << 9100 << "-";
}

void TestKitchenDispatch::printerChoiceRules() {
    QFETCH(Json, list);
    QFETCH(Json, station);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, name);
    const KitchenPrinterList printers(list);
    // A null station becomes an empty optional, which asks for the choice without a station; the
    // number 0 is passed on as a value.
    const ChosenPrinter p =
        printers.elegir(station.is_null() ? std::nullopt : std::optional<qint64>(station.get<qint64>()));
    QCOMPARE(p.direccionIp, address);
    QCOMPARE(p.puerto, port);
    QCOMPARE(p.nombreCocina.value_or(QStringLiteral("-")), name);
    // Copies share the one list: nothing is read again.
    const KitchenPrinterList copy = printers;
    QVERIFY(copy.sharesWith(printers));
    // Anything but an array is kept as an empty array, so json() gives a list in either case.
    QVERIFY(printers.json() == (list.is_array() ? list : Json::array()));
}

// The main function needs only the class definition above; the slots defined after it are run as
// well.
QTEST_GUILESS_MAIN(TestKitchenDispatch)
// The terminal closing ends a dispatch wherever it waits, long before its own bounds, and later
// dispatches print nothing.
void TestKitchenDispatch::closingEndsWhatIsInFlight_data() {
    // The mode travels as an int because the enum isn't declared as a meta-type here; the test
    // casts it back.
    QTest::addColumn<int>("mode");
    QTest::newRow("connection never answered") << int(TcpPrinterFake::Mode::Unanswered);
    QTest::newRow("printer stopped reading") << int(TcpPrinterFake::Mode::Stall);
}

void TestKitchenDispatch::closingEndsWhatIsInFlight() {
    QFETCH(int, mode);
    TcpPrinterFake stuck{TcpPrinterFake::Mode(mode)};
    TcpPrinterFake healthy;
    QVERIFY(stuck.start());
    QVERIFY(healthy.start());
    FastKitchen s;
    // Both bounds are ten minutes, far beyond the wait for quiet below, so the dispatch can end in
    // time only through stopWork.
    s.timings.connectTimeoutMs = 600000;
    s.timings.writeTimeoutMs = 600000;
    LogCapture log;
    std::optional<KitchenDispatchResult> first;
    // Far more than a printer that stopped reading takes in.
    const QCoro::Task<> running = dispatchInto(s, stuck.port(), 2 * 1024 * 1024, first);
    QTRY_VERIFY(
        log.contains(QStringLiteral("Conectando a impresora de cocina en 127.0.0.1:%1").arg(stuck.port())));
    // Waiting for the connection brings the dispatch past connecting, so that the stop meets it
    // while it sends. In the other mode the connection is never answered, and the log line above
    // is the only sign that it has begun.
    if (TcpPrinterFake::Mode(mode) == TcpPrinterFake::Mode::Stall)
        QVERIFY(stuck.waitForConnections(1));
    QVERIFY(!first);

    // stopWork only asks the work to end. settle then lets the event loop run until it has, which
    // is when dispatchInto can write first.
    s.stopWork();
    QVERIFY(s.work().settle(orvia::test::kQuietBound));
    QVERIFY(first);
    // The ticket that was cut off is reported as failed and not lost from the result, so the
    // caller can still see which station didn't get it.
    QCOMPARE(first->failed, QStringList{QStringLiteral("Horno (127.0.0.1)")});
    QVERIFY(log.contains(TcpRawSender::kStopped));

    std::optional<KitchenDispatchResult> later;
    // A printer that works and a small ticket: with nothing else in the way, the stopped service
    // is the only reason left for it not to print. The dispatch must still end and give a result.
    const QCoro::Task<> after = dispatchInto(s, healthy.port(), 10, later);
    QVERIFY(s.work().settle(orvia::test::kQuietBound));
    QVERIFY(later && later->printed.isEmpty());
    QCOMPARE(healthy.connectionCount(), 0);
}

#include "test_kitchen_dispatch.moc"
