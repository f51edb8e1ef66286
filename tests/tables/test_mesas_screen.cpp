// The dining room inside the counter, against a fake back office, driven by object name: the
// header's switch, the plan and the grid, opening a table with a waiter PIN, move mode, the
// administration refusals and the empty state. Screenshots at 1366x768 and 1024x768.

#include "data/services/storage_service.h"
#include "support/app_fixture.h"
#include "support/ui_test_helpers.h"
#include "ui/common/fit_label.h"
#include "ui/common/keypad.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/theme.h"
#include "ui/counter/retail_pos_screen.h"
#include "ui/tables/apertura_mesa_dialog.h"
#include "ui/tables/comanda_mesa_sheet.h"
#include "ui/tables/floor_plan_view.h"
#include "ui/tables/mesa_visual_widget.h"
#include "ui/tables/mesas_screen.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"
#include "wait_for.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using namespace orvia;
using namespace orvia::test;

namespace {

// The request paths are shared by the stubs in Salon and by the lookups in the tests. A test that
// counts or reads requests therefore asks for the same string the stub was registered under.
const QString kCatalogo = QStringLiteral("/api/refreshProductosPorSucursal");
const QString kMapa = QStringLiteral("/api/mesas/mapa");
const QString kGuardarMesa = QStringLiteral("/api/mesas/guardar-mesa");
const QString kAbrir = QStringLiteral("/api/mesas/comanda/abrir");
const QString kMozos = QStringLiteral("/api/auth/lista-mozos");
const QString kPin = QStringLiteral("/api/auth/validate-pin");

// The smallest catalogue the counter can start from: one configuration, one category and one
// product. The category must stay, because Salon::open() waits until the view model has
// categories. The argument becomes modulo_mesas, 1 or 0, which decides whether the header offers
// the switch to the tables.
Json catalogo(bool mesas) {
    const Json config = {{"BackGroundColor", "#F1F5F9"},
                         {"EmphasisColor", "#F59E0B"},
                         {"modulo_mesas", mesas ? 1 : 0},
                         {"modulo_turnos", 1},
                         {"modulo_credito", 1}};
    const Json producto = {{"producto_id", 11},          {"producto_nombre", "Lomo saltado"},
                           {"producto_precio", 9900},    {"producto_codigo", "L1"},
                           {"producto_imagen", nullptr}, {"stock", 20}};
    return {
        {"Configuraciones", Json::array({config})},
        {"categorias",
         Json::array({{{"Id", 1}, {"categoria_nombre", "Fondos"}, {"productos", Json::array({producto})}}})},
        {"impresoras", Json::array()},
        {"user", {{"rzn_soc_emisor", "Restaurant Centro SpA"}}}};
}

// Builds one table as the map answer carries it, with a capacity of 4 that a test may overwrite
// afterwards. The default place of 0, 0 stands for a table that was never placed, which the plan
// then puts in a slot of its own.
Json mesaJson(qint64 id, const char* numero, const char* estado, std::optional<qint64> zona, double x = 0,
              double y = 0, const char* forma = "cuadrada", Json comanda = nullptr) {
    Json m = {{"id", id},   {"IdSucursal", 10}, {"numero", numero}, {"capacidad", 4},
              {"pos_x", x}, {"pos_y", y},       {"forma", forma},   {"estado", estado}};
    // A missing zone or order leaves its key out of the object instead of sending null, so a table
    // without a zone has no zona_id at all.
    if (zona)
        m["zona_id"] = *zona;
    if (!comanda.is_null())
        m["comanda_activa"] = comanda;
    return m;
}

// A small dining room: a terrace and a hall, and one table without a zone.
Json salon() {
    // The opening time is counted back 75 minutes from now, so the order has the same age on every
    // run. Its 3 diners and the 2 of the order below add up to the 5 the header is expected to
    // show.
    const Json comanda = {
        {"id", 501},
        {"IdSucursal", 10},
        {"mesa_id", 3},
        {"comensales", 3},
        {"estado", "abierta"},
        {"total", 24800},
        {"fecha_apertura",
         QDateTime::currentDateTime().addSecs(-75 * 60).toString(Qt::ISODate).toStdString()}};
    const Json precuenta = {{"id", 502},       {"IdSucursal", 10},      {"mesa_id", 4},
                            {"comensales", 2}, {"estado", "precuenta"}, {"total", 15600}};
    // The header figures rest on these states: tables 1, 5 and 6 are free, 3 is occupied, 4 has
    // its bill asked for and 2 is reserved. Tables 1 to 3 have no place, while 4, 5 and 6 have
    // one. Changing a state, a place or the number of tables here changes the expected values in
    // several tests.
    return {
        {"success", true},
        {"data",
         {{"zonas",
           Json::array(
               {{{"id", 1},
                 {"IdSucursal", 10},
                 {"nombre", "Terraza"},
                 {"orden", 1},
                 {"activo", 1},
                 {"mesas", Json::array({mesaJson(1, "Mesa 1", "disponible", 1),
                                        mesaJson(2, "Mesa 2", "reservada", 1, 0, 0, "redonda"),
                                        mesaJson(3, "Mesa 3", "ocupada", 1, 0, 0, "rectangular", comanda)})}},
                {{"id", 2},
                 {"IdSucursal", 10},
                 {"nombre", "Salón"},
                 {"orden", 2},
                 {"activo", 1},
                 {"mesas",
                  Json::array({mesaJson(4, "Mesa 4", "precuenta", 2, 420, 300, "cuadrada", precuenta),
                               mesaJson(5, "Barra", "disponible", 2, 620, 300, "redonda")})}}})},
          {"mesas_sin_zona", Json::array({mesaJson(6, "Mesa 6", "disponible", std::nullopt, 0, 600)})}}}};
}

// The same room with a zone whose name is longer than the sidebar.
Json salonLargo() {
    // A changed copy of the usual room: the number of tables stays at six, so enterTables() works
    // with its default count.
    Json s = salon();
    s["data"]["zonas"][0]["nombre"] = "Terraza Exterior Poniente";
    return s;
}

// Both lists are present but empty. It serves as the room with no tables and as the base for a
// second branch that has a single table.
Json salonVacio() {
    return {{"success", true}, {"data", {{"zonas", Json::array()}, {"mesas_sin_zona", Json::array()}}}};
}

Json bodyOf(const Request& r) {
    return Json::parse(r.body.toStdString());
}

// JSON is compared as text, so a failed QCOMPARE prints both bodies in full.
QString dumped(const Json& j) {
    return QString::fromStdString(j.dump());
}

// Parses the expected text and writes it out again, so spaces and line breaks in a raw string do
// not count. The kind of number does: 520.0 stays 520.0 and would not match a plain 520.
QString dumpedParse(const char* text) {
    return dumped(Json::parse(text));
}

// The running application with a back office that answers for one branch. The order matters:
// construct it, replace any stub the test needs different, call open(), then enterTables(), and
// only then use the plan or its tiles. Each test builds its own, so no session, request count or
// dialog carries over from one to the next.
struct Salon : AppFixture {
    // Registers the default answers before the application starts: an open shift, the six tables,
    // one waiter called Luis, and success for every save, PIN and opening. The PIN answer does not
    // look at the digits, so whatever is typed is accepted as waiter 3. A test replaces an answer
    // by registering the same path again before open().
    explicit Salon(bool modulo = true) {
        office.onJson("POST", kCatalogo, catalogo(modulo));
        office.onJson(
            "POST", "/api/caja/turno-activo",
            Json{{"turno", {{"id", 12}, {"IdSucursal", 10}, {"estado", "abierto"}, {"monto_apertura", 0}}}});
        office.onJson("POST", "/api/sucursales", Json{{"sucursales", Json::array()}});
        office.onJson("POST", kMapa, salon());
        office.onJson("POST", kGuardarMesa, Json{{"success", true}});
        office.onJson("POST", kMozos, Json{{"personal", Json::array({{{"id", 3}, {"name", "Luis"}}})}});
        office.onJson("POST", kPin, Json{{"success", true}, {"user", {{"id", 3}, {"name", "Luis"}}}});
        office.onJson("POST", kAbrir, Json{{"success", true}, {"comanda", {{"id", 601}, {"mesa_id", 1}}}});
    }

    // Starts the application as a signed-in cashier of branch 10 and returns once the counter is
    // ready. It returns false when the window or the counter does not come up in time, so the
    // caller must wrap it in QVERIFY. The permission "*" stands for the administrator, and tests
    // about permissions pass their own list.
    bool open(QStringList permisos = {QStringLiteral("*")}, QSize size = {1366, 768}) {
        // Token, user and branch are written to the fixture's directory before start(), and each
        // write is waited for. The application then finds a finished session and reaches the
        // counter without a sign-in step in the test.
        StorageService s(dir.path());
        orvia::test::waitFor(s.saveToken(QStringLiteral("tok-guardado")));
        UserModel u;
        u.id = 5;
        u.name = QStringLiteral("Ana Cajera");
        u.type = 2;
        u.permisos = std::move(permisos);
        orvia::test::waitFor(s.saveCurrentUser(u));
        orvia::test::waitFor(s.saveSelectedSucursal(10, QStringLiteral("Centro")));
        start();
        if (!QTest::qWaitForWindowExposed(nav()))
            return false;
        QCoreApplication::processEvents();
        // The size is set once the window is on screen, and the wait below gives the layout time
        // to follow it before a test measures anything.
        nav()->resize(size);
        // The counter counts as ready when its start-up has ended and the catalogue has arrived.
        // counter() is tested first because it is null while another page is shown.
        if (!QTest::qWaitFor(
                [this] { return counter() && !counter()->initRunning() && !pos().categorias().isEmpty(); },
                5000))
            return false;
        return true;
    }
    RetailPosScreen* counter() const { return qobject_cast<RetailPosScreen*>(page()); }
    PosViewModel& pos() { return app->context().posViewModel(); }
    MesasViewModel& mesas() { return app->context().mesasViewModel(); }
    // Null while the counter or its tables screen does not exist. The screen is destroyed when the
    // header goes back to the counter, so ask for it again after a switch and do not keep the
    // pointer.
    MesasScreen* screen() const {
        return counter() ? qobject_cast<MesasScreen*>(counter()->mesasScreen()) : nullptr;
    }
    FloorPlanView* plan() const { return screen() ? screen()->plan() : nullptr; }

    // Switches the header to the tables and waits for the plan.
    bool enterTables(int tables = 6) {
        // A missing or hidden button gives false at once, without the five second wait. The count
        // passed in must match what the map stub answers: 6 for the usual room, 7 for the room of
        // long names, 0 for the empty one.
        QWidget* b = find<QWidget>("modeMesasButton");
        if (!b || !b->isVisible())
            return false;
        tapOn(nav(), b);
        return QTest::qWaitFor(
            [&] {
                // The tests run left to right, so the view is known to exist and to be visible
                // before the data is looked at. The loading flag is part of the condition because
                // the list's size alone does not tell whether a load is still running.
                return screen() && screen()->isVisible() && mesas().allMesas().size() == tables &&
                       !mesas().isLoading();
            },
            5000);
    }
    // Centre of a tile in window coordinates, as tapAt() on the window needs it. Table 3 at (305,
    // 25), sized 135 x 92, has its centre at (372.5, 71), which rounds to (373, 71) in the plan
    // and is then shifted by the plan's place in the window. A table without a tile gives (0, 0).
    // The plan must exist.
    QPoint tileCenter(qint64 id) const {
        const std::optional<QRectF> r = plan()->tileRectInView(id);
        return r ? plan()->mapTo(nav(), r->center().toPoint()) : QPoint();
    }
    void tapTile(qint64 id) { tapAt(nav(), tileCenter(id)); }
    // Searches inside the named dialog and not in the whole window, because two dialogs can be
    // open at once, such as the PIN pad over the opening form. Null means that either the dialog
    // or the widget is absent, which the tests also use to prove that an option is not offered.
    template <typename T = QWidget> T* inDialog(const QString& dialog, const QString& name) const {
        ModalDialog* d = modals()->findDialog(dialog);
        return d ? d->findChild<T*>(name) : nullptr;
    }
    // A widget that is not found is reported as dialog and name, for example
    // "pinAuthDialog/pinCancelButton", before anything is tapped.
    void tapInDialog(const QString& dialog, const QString& name) {
        QWidget* w = inDialog(dialog, name);
        QVERIFY2(w, qPrintable(dialog + QStringLiteral("/") + name));
        tapOn(nav(), w);
    }
    // Taps one keypad key per digit and no confirming key afterwards: the tests expect the last of
    // the four digits to send the PIN. The dialog is looked up again for each key.
    void typePin(const QString& digits) {
        for (QChar c : digits)
            tapInDialog(QStringLiteral("pinAuthDialog"), Keypad::objectNameFor(QString(c)));
    }
    // A missing label gives a text of its own instead of a null access, so the comparison fails
    // and shows that the label was absent.
    QString label(const QString& name) const {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // False both for a widget that does not exist and for one that is hidden, itself or through a
    // parent. A negative check therefore holds whichever way the screen leaves a control out.
    bool shown(const QString& name) const {
        QWidget* w = find<QWidget>(name);
        return w && w->isVisible();
    }
};

} // namespace

class MesasScreenTest : public QObject {
    Q_OBJECT
private slots:
    // Goes through the screen in one sitting: plan, grid, zone filter, narrow window, folded
    // sidebar and back to the counter. Each step starts from the state the one before left, so a
    // step moved elsewhere may need its own set-up.
    void switchShowsTheTablesInPlaceOfTheCounter() {
        Salon f;
        QVERIFY(f.open());
        QVERIFY(f.shown("modeRetailButton"));
        // "&&" shows a single "&" on a button.
        QCOMPARE(f.find<QPushButton>("modeMesasButton")->text(), QStringLiteral("SALÓN && MESAS"));
        QCOMPARE(f.find<QPushButton>("modeRetailButton")->text(), QStringLiteral("MOSTRADOR"));
        // Counted after open(), since start-up has already loaded the catalogue. The check further
        // down is for one load more than this, not for a fixed total.
        const int catalogues = f.office.countTo(kCatalogo);
        QVERIFY(f.enterTables());
        QCOMPARE(f.counter()->mode(), ModoPantalla::Mesas);
        QVERIFY(!f.shown("counterLayout"));
        // Opening the tables reloads the catalogue for the dish picker and the kitchen.
        QTRY_COMPARE(f.office.countTo(kCatalogo), catalogues + 1);
        QCOMPARE(dumped(bodyOf(f.office.requestsTo(kMapa).last())), QStringLiteral(R"({"idSucursal":10})"));

        QCOMPARE(f.label("mesasTitle"), QStringLiteral("TODAS LAS ZONAS"));
        // The subtitle counts every table in view while the counters go by state: 3 free, 1
        // occupied, 1 with its bill asked for, and the reserved table 2 in none of these, which
        // makes up the 6.
        QCOMPARE(f.label("mesasSubtitle"), QStringLiteral("6 mesas en esta vista"));
        QCOMPARE(f.label("statLibresValue"), QStringLiteral("3"));
        QCOMPARE(f.label("statOcupadasValue"), QStringLiteral("1"));
        QCOMPARE(f.label("statPrecuentaValue"), QStringLiteral("1"));
        QCOMPARE(f.label("statComensalesValue"), QStringLiteral("5"));
        // The sidebar has three widths in this test: 210 here, 170 in a window of 1024 and 62 when
        // folded.
        QCOMPARE(f.find<QWidget>("zonasSidebar")->width(), 210);
        QCOMPARE(f.find<QPushButton>("nuevaMesaButton")->text(), QStringLiteral("NUEVA MESA"));
        QCOMPARE(f.find<QPushButton>("moverMesasButton")->text(), QStringLiteral("MOVER MESAS"));
        // Never placed tables take their slots; placed ones their stored place.
        QCOMPARE(f.plan()->tileRectInView(1)->topLeft(), QPointF(25, 25));
        // Table 3 takes the third slot, 280 px to the right of the first one at 25.
        QCOMPARE(f.plan()->tileRectInView(3)->topLeft(), QPointF(305, 25));
        // Table 6 has x at 0 but y at 600 and keeps its place: one zero coordinate does not make a
        // table count as unplaced.
        QCOMPARE(f.plan()->tileRectInView(6)->topLeft(), QPointF(0, 600));
        QCOMPARE(f.plan()->tileRectInView(3)->size(), QSizeF(135, 92));
        saveScreenshot(f.nav(), QStringLiteral("mesas_plan_1366x768"));

        tapOn(f.nav(), f.find<QWidget>("vistaGrillaButton"));
        // The switch of view is waited for, and then the tile of the last table, so the screenshot
        // is taken with the grid filled.
        QTRY_VERIFY(f.shown("mesasGridScroll"));
        QTRY_VERIFY(f.shown(MesaVisualWidget::objectNameFor(6)));
        saveScreenshot(f.nav(), QStringLiteral("mesas_grid_1366x768"));

        // A zone changes the title and count, not the counters.
        tapOn(f.nav(), f.find<QWidget>("zona2"));
        QTRY_COMPARE(f.label("mesasTitle"), QStringLiteral("SALÓN"));
        QCOMPARE(f.label("mesasSubtitle"), QStringLiteral("2 mesas en esta vista"));
        // Zone 2 has a single free table, the Barra. A 3 here shows that the counters still speak
        // for the whole room.
        QCOMPARE(f.label("statLibresValue"), QStringLiteral("3"));
        tapOn(f.nav(), f.find<QWidget>("zonaTodas"));
        QTRY_COMPARE(f.label("mesasTitle"), QStringLiteral("TODAS LAS ZONAS"));

        // At this width the header shortens as well: the switch reads MESAS instead of its long
        // text. The widths are waited for because the layout follows the resize in its own time.
        f.nav()->resize(1024, 768);
        QTRY_COMPARE(f.find<QWidget>("zonasSidebar")->width(), 170);
        QTRY_COMPARE(f.find<QPushButton>("modeMesasButton")->text(), QStringLiteral("MESAS"));
        saveScreenshot(f.nav(), QStringLiteral("mesas_grid_1024x768"));
        tapOn(f.nav(), f.find<QWidget>("vistaPlanoButton"));
        QTRY_VERIFY(f.plan()->isVisible());
        saveScreenshot(f.nav(), QStringLiteral("mesas_plan_1024x768"));

        // The sidebar folds to its narrow form and back.
        tapOn(f.nav(), f.find<QWidget>("zonasToggle"));
        QTRY_COMPARE(f.find<QWidget>("zonasSidebar")->width(), 62);
        // Folded, a zone has no room for its name, so the name and its number of tables move to
        // the tooltip.
        QTRY_COMPARE(f.find<QToolButton>("zona1")->toolTip(), QStringLiteral("TERRAZA (3 mesas)"));

        // A QPointer turns null when its object is destroyed, so this tells a deleted screen from
        // a hidden one. A plain pointer would be left dangling and could not be checked.
        QPointer<MesasScreen> gone = f.screen();
        tapOn(f.nav(), f.find<QWidget>("modeRetailButton"));
        QTRY_VERIFY(!gone);
        QVERIFY(f.shown("counterLayout"));
    }

    void everyHeaderToolIsWithinReach_data() {
        QTest::addColumn<int>("width");
        // From the narrow layout up to a wide one; each width becomes a row of its own and runs
        // with a fresh application.
        for (int width : {1024, 1280, 1366, 1920})
            QTest::addRow("%d", width) << width;
    }
    void everyHeaderToolIsWithinReach() {
        QFETCH(int, width);
        // The zones list is rebuilt on every reload: without a word to the log.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QString::arg")));
        Salon f;
        // The long zone name is used because it strains two places at once: its row in the sidebar
        // and, once the zone is selected, the title beside the tools.
        f.office.onJson("POST", kMapa, salonLargo());
        QVERIFY(f.open({QStringLiteral("*")}, {width, 768}));
        QVERIFY(f.enterTables());
        tapOn(f.nav(), f.find<QWidget>("zona1"));
        QTRY_COMPARE(f.label("mesasTitle"), QStringLiteral("TERRAZA EXTERIOR PONIENTE"));
        QCoreApplication::processEvents();
        // The refresh button is held to the stricter check, whole on screen before anything is
        // scrolled. The list below asks of each tool that it can be reached, as the tools sit in a
        // strip that can scroll.
        QVERIFY(shownWhole(f.nav(), f.find<QWidget>("refrescarSalonButton")));
        for (const char* name :
             {"statLibres", "statOcupadas", "statPrecuenta", "statComensales", "vistaPlanoButton",
              "vistaGrillaButton", "moverMesasButton", "nuevaMesaButton", "refrescarSalonButton"})
            QVERIFY2(reachable(f.nav(), f.find<QWidget>(name)), name);
        // A zone's name shows whole, smaller and on two lines where needed; cut with "…" only at the
        // smallest size. The long one needs both.
        for (auto* label : f.find<QWidget>("zonasSidebar")->findChildren<FitLabel*>()) {
            // fitted() gives the lines as drawn, their pixel size and whether the text was cut. A
            // cut name must have used up every other means first: the smallest size, two lines and
            // a closing "…". A name that was not cut must give back the label's text once its
            // lines are joined with spaces.
            const FitText shown = label->fitted();
            const QString drawn = shown.lines.join(u' ');
            QVERIFY2(shown.elided ? shown.pixelSize == label->minPixelSize() && shown.lines.size() == 2 &&
                                        drawn.endsWith(QStringLiteral("…"))
                                  : drawn.simplified() == label->text().simplified(),
                     qPrintable(label->objectName() + QStringLiteral(": ") + drawn));
        }
        const FitText largo = f.find<FitLabel>("zona1Label")->fitted();
        QCOMPARE(largo.lines.size(), 2);
        QVERIFY(largo.pixelSize < f.find<FitLabel>("zona1Label")->maxPixelSize());
        // The label keeps the full name however little of it is drawn, so text() alone cannot
        // prove that a name is readable. That is why the checks above go through fitted().
        QCOMPARE(f.find<FitLabel>("zona1Label")->text(), QStringLiteral("TERRAZA EXTERIOR PONIENTE"));
        scrollIntoView(f.find<QWidget>("refrescarSalonButton"));
        saveScreenshot(f.nav(), QStringLiteral("mesas_header_reach_%1x768").arg(width));

        // Taken just before the tap, because entering the tables has already asked for the map.
        // Any increase proves that the button reloads.
        const int loads = f.office.countTo(kMapa);
        tapOn(f.nav(), f.find<QWidget>("refrescarSalonButton"));
        QTRY_VERIFY(f.office.countTo(kMapa) > loads);
        tapOn(f.nav(), f.find<QWidget>("nuevaMesaButton"));
        QTRY_VERIFY(f.modals()->hasOpenDialogs());
    }

    // The administrator's screen at 1024 px: the whole tool row fits without scrolling (a wheel turn
    // moves nothing) and each zone's name reads whole beside its delete button.
    void everythingFitsAt1024() {
        Salon f;
        QVERIFY(f.open({QStringLiteral("*")}, {1024, 768}));
        QVERIFY(f.enterTables());
        // The narrow width is waited for first, so that the measurements below are not taken on
        // the layout of a wider window.
        QTRY_COMPARE(f.find<QWidget>("zonasSidebar")->width(), 170);
        QCOMPARE(f.label("mesasTitle"), QStringLiteral("TODAS LAS ZONAS"));
        QCoreApplication::processEvents();
        auto* strip = f.find<QScrollArea>("mesasToolsScroll");
        QVERIFY(strip);
        // A maximum of 0 means the content is no wider than the strip. The wheel turn below checks
        // the same from the user's side.
        QCOMPARE(strip->horizontalScrollBar()->maximum(), 0);
        const char* tools[] = {"statLibres",       "statOcupadas",     "statPrecuenta",
                               "statComensales",   "vistaPlanoButton", "vistaGrillaButton",
                               "moverMesasButton", "nuevaMesaButton",  "refrescarSalonButton"};
        for (const char* name : tools)
            QVERIFY2(shownWhole(f.nav(), f.find<QWidget>(name)), name);
        // One notch of the wheel downwards, -120 in the units Qt uses, sent straight to the
        // viewport. The event needs the same point twice, in the viewport's own coordinates and in
        // global ones.
        QWheelEvent wheel(QPointF(10, 10), strip->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(strip->viewport(), &wheel);
        QCOMPARE(strip->horizontalScrollBar()->value(), 0);
        for (const char* name : tools)
            QVERIFY2(shownWhole(f.nav(), f.find<QWidget>(name)), name);
        // The delete button takes part of the row's width, so its presence is checked before the
        // name is: without it the name would have more room and the test would prove less.
        for (const char* zona : {"zona1", "zona2"}) {
            QVERIFY(f.shown(QString::fromLatin1(zona) + QStringLiteral("Delete")));
            auto* name = f.find<FitLabel>(QString::fromLatin1(zona) + QStringLiteral("Label"));
            QVERIFY2(!name->isElided(), qPrintable(name->fitted().lines.join(u' ')));
        }
        saveScreenshot(f.nav(), QStringLiteral("mesas_admin_1024x768"));
    }

    // A table's name reads whole on every shape at the till's size: smaller, then on two lines, cut
    // with "…" only at the smallest size.
    void tableNamesReadWhole() {
        Salon f;
        // Names from short to far too long, spread over the three shapes. None has a place, so the
        // plan lays them out in slots. Table 5 is the one meant not to fit, and the loop below
        // picks it out by its id.
        const Json mesas =
            Json::array({mesaJson(1, "Terraza 1", "disponible", 1, 0, 0, "redonda"),
                         mesaJson(2, "Mesa 12", "reservada", 1, 0, 0, "redonda"),
                         mesaJson(3, "Salón 14", "disponible", 1, 0, 0, "cuadrada"),
                         mesaJson(4, "Barra Norte 10", "disponible", 1, 0, 0, "rectangular"),
                         mesaJson(5, "Terraza Exterior Poniente 22", "disponible", 1, 0, 0, "redonda"),
                         mesaJson(6, "Mesa 6", "precuenta", 1, 0, 0, "cuadrada"),
                         mesaJson(7, "Mesa 7", "reservada", 1, 0, 0, "cuadrada")});
        f.office.onJson("POST", kMapa,
                        {{"success", true},
                         {"data",
                          {{"zonas", Json::array({{{"id", 1},
                                                   {"IdSucursal", 10},
                                                   {"nombre", "Terraza"},
                                                   {"orden", 1},
                                                   {"activo", 1},
                                                   {"mesas", mesas}}})},
                           {"mesas_sin_zona", Json::array()}}}});
        QVERIFY(f.open({QStringLiteral("*")}, {1024, 768}));
        QVERIFY(f.enterTables(7));
        // The view model can hold the tables before the plan has drawn them, so the tiles are
        // waited for separately. Without this the loop could run over too few and pass.
        QTRY_COMPARE(f.plan()->tiles().size(), 7);
        for (const FloorPlanView::Tile& tile : f.plan()->tiles()) {
            const TilePresentation& t = tile.presentation;
            // nameFit() works from a rectangle and the tile's presentation alone, so each tile is
            // measured at its own size with the origin at 0, 0, wherever it stands on the plan.
            const MesaVisualWidget::NameFit n = MesaVisualWidget::nameFit(QRectF(QPointF(), t.size), t);
            const QString shown = n.text.lines.join(u' ');
            // Holds for the cut name as well: whatever is drawn must stay within the height of its
            // box.
            QVERIFY2(n.text.height() <= n.box.height(), qPrintable(shown));
            if (tile.mesa.id == 5) {
                // Too long even on two lines at the floor.
                QVERIFY(n.text.elided);
                QCOMPARE(n.text.lines.size(), 2);
                QVERIFY(shown.endsWith(QStringLiteral("…")));
                continue;
            }
            QVERIFY2(!n.text.elided && shown == t.numero, qPrintable(shown));
            // The state chip of a square or long tile reads whole beside the diners' count.
            if (t.forma != TilePresentation::Forma::Redonda) {
                // Reached by tables 3, 4, 6 and 7. The round tiles, 1 and 2, are left out here,
                // and table 5 has already gone on to the next turn.
                const MesaVisualWidget::NameFit b = MesaVisualWidget::badgeFit(QRectF(QPointF(), t.size), t);
                QVERIFY2(!b.text.elided && b.text.lines.join(u' ') == t.badge, qPrintable(t.badge));
            }
        }
        saveScreenshot(f.nav(), QStringLiteral("mesas_nombres_1024x768"));
    }

    void noSwitchWithoutTheTablesModule() {
        // The module is off in the catalogue, so the whole switch is expected to be absent and not
        // just its tables half.
        Salon f(false);
        QVERIFY(f.open());
        QVERIFY(!f.shown("modeSwitch"));
    }

    // The full path of an opening: tap a free table, choose diners and client, confirm, enter a
    // PIN, and see the order sheet. The request must combine what was typed in the form with the
    // waiter the PIN check returned.
    void freeTableOpensWithTheWaitersPin() {
        Salon f;
        QVERIFY(f.open());
        QVERIFY(f.enterTables());
        f.tapTile(1);
        QTRY_VERIFY(f.modals()->findDialog("aperturaMesaDialog"));
        // Waiting for the staff list makes it certain that the PIN is asked because the branch has
        // a waiter, and not because the list had failed or was late.
        QTRY_COMPARE(f.mesas().mozosEstado(), MesasViewModel::MozosEstado::Cargado);
        QCOMPARE(f.inDialog<QLabel>("aperturaMesaDialog", "aperturaTitle")->text(),
                 QStringLiteral("ABRIR MESA 1"));
        // Four is selected from the start because the table seats four. The taps that follow show
        // that one choice releases the other.
        QVERIFY(f.inDialog<QPushButton>("aperturaMesaDialog", "comensales4")->isChecked());
        f.tapInDialog("aperturaMesaDialog", "comensales6");
        QVERIFY(f.inDialog<QPushButton>("aperturaMesaDialog", "comensales6")->isChecked());
        QVERIFY(!f.inDialog<QPushButton>("aperturaMesaDialog", "comensales4")->isChecked());
        // Spaces around the client are there to be trimmed. The notes hold nothing but spaces, and
        // the expected body has no key for them at all.
        f.inDialog<QLineEdit>("aperturaMesaDialog", "clienteField")
            ->setText(QStringLiteral("  Familia Soto "));
        f.inDialog<QLineEdit>("aperturaMesaDialog", "notasField")->setText(QStringLiteral("   "));
        saveScreenshot(f.nav(), QStringLiteral("mesas_apertura_1366x768"));
        // Each field's icon lies inside it, on its text's line.
        for (const char* name : {"clienteField", "notasField"}) {
            auto* field = f.inDialog<QLineEdit>("aperturaMesaDialog", name);
            auto* icon = field->findChild<QWidget*>(QString::fromLatin1(name) + QStringLiteral("Icon"));
            QVERIFY2(icon && icon->isVisible(), name);
            // The icon's rectangle in the field's own coordinates. It must keep 4 px from every
            // edge and sit within 1 px of the vertical centre, which leaves room for the rounding
            // of odd heights.
            const QRect at(icon->mapTo(field, QPoint(0, 0)), icon->size());
            QVERIFY2(field->rect().adjusted(4, 4, -4, -4).contains(at), name);
            QVERIFY2(qAbs(at.center().y() - field->rect().center().y()) <= 1, name);
            QVERIFY2(field->textMargins().left() > at.right() - 10, name); // the text starts past it
        }
        f.tapInDialog("aperturaMesaDialog", "abrirMesaButton");
        QTRY_VERIFY(f.modals()->findDialog("pinAuthDialog"));
        QCOMPARE(f.inDialog<QLabel>("pinAuthDialog", "pinSubtitle")->text(),
                 QStringLiteral("Ingrese su PIN para abrir Mesa 1"));
        f.typePin(QStringLiteral("1234"));
        QVERIFY(f.office.waitForRequests(kAbrir));
        // user_id 3 comes from the answer to the PIN check and comensales 6 from the chip tapped
        // last, not from the table's capacity of 4.
        const Json body = bodyOf(f.office.requestsTo(kAbrir).first());
        QCOMPARE(dumped(body), dumpedParse(R"({"idSucursal": 10, "mesa_id": 1, "user_id": 3,
                                       "nombre_cliente": "Familia Soto", "comensales": 6})"));
        // The opened table's order sheet follows.
        QTRY_VERIFY(!f.modals()->findDialog("aperturaMesaDialog"));
        QTRY_VERIFY(f.modals()->findDialog(ComandaMesaSheet::kObjectName));
        QCOMPARE(f.modals()->findDialog<ComandaMesaSheet>()->mesa().id, 1);
        // The order sheet is closed here, so no dialog is left open when the fixture is torn down.
        f.modals()->closeAll();
    }

    // Three states of the staff list and what each means for the opening. An empty list that
    // arrived needs no PIN. One that is 400 ms late must be waited for and then treated the same.
    // One that failed says nothing about the staff, so the PIN is asked.
    void staffListDecidesWhetherAPinIsAsked_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("asksPin");
        QTest::newRow("branch without staff") << 200 << 0 << false;
        QTest::newRow("list still loading is waited for") << 200 << 400 << false;
        QTest::newRow("list failed") << 500 << 0 << true;
    }
    void staffListDecidesWhetherAPinIsAsked() {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(bool, asksPin);
        Salon f;
        // The two successful rows answer with an empty staff list and differ only in the delay.
        // The failed row answers with an error and no list.
        Reply staff = Reply::json(
            status == 200 ? Json{{"personal", Json::array()}} : Json{{"message", "Caído"}}, status);
        staff.delayMs = delayMs;
        f.office.on("POST", kMozos, staff);
        QVERIFY(f.open());
        QVERIFY(f.enterTables());
        f.tapTile(1);
        QTRY_VERIFY(f.modals()->findDialog("aperturaMesaDialog"));
        // Confirmed without waiting for the staff list, unlike in the test above: in the delayed
        // row the tap is meant to come while the list is still on its way.
        f.tapInDialog("aperturaMesaDialog", "abrirMesaButton");
        if (asksPin) {
            QTRY_VERIFY(f.modals()->findDialog("pinAuthDialog"));
            // isVisibleTo() asks whether the button is shown within its own dialog, so the answer
            // does not depend on the PIN pad lying over it.
            QVERIFY(f.inDialog("aperturaMesaDialog", "recargarMozosButton")
                        ->isVisibleTo(f.modals()->findDialog("aperturaMesaDialog")));
            f.tapInDialog("pinAuthDialog", "pinCancelButton");
            QTRY_VERIFY(!f.modals()->findDialog("pinAuthDialog"));
            // Something that must not happen cannot be waited for. The short pause gives a wrongly
            // sent opening time to arrive before the count is taken.
            QTest::qWait(50);
            QCOMPARE(f.office.countTo(kAbrir), 0);
            QVERIFY(f.modals()->findDialog("aperturaMesaDialog"));
        } else {
            QVERIFY(f.office.waitForRequests(kAbrir));
            QVERIFY(!f.modals()->findDialog("pinAuthDialog"));
            const Json body = bodyOf(f.office.requestsTo(kAbrir).first());
            // Without a waiter the key is left out altogether, not sent as null or 0. The diners
            // are the table's capacity, since no chip was tapped.
            QVERIFY(!body.contains("user_id"));
            QVERIFY(body["comensales"] == 4);
            QTRY_VERIFY(f.modals()->findDialog(ComandaMesaSheet::kObjectName));
        }
        f.modals()->closeAll();
    }

    // Another branch brings its own plan, staff and colours: a branch without waiters opens its
    // table without asking for the previous branch's waiter.
    void anotherBranchLeavesNothingOfThePrevious() {
        Salon f;
        // Reads the branch from a request under the key it is given, because the three requests
        // spell it differently: IdSucursal for the catalogue, idSucursal for the map and
        // sucursal_id for the staff. A body without it gives 0, which the handlers answer as they
        // would the first branch.
        auto branchOf = [](const Request& r, const char* key) {
            const Json b = bodyOf(r);
            return b.is_object() ? b.value(key, qint64(0)) : qint64(0);
        };
        // These are handlers and not fixed answers, because the branch changes while the
        // application runs and each reply must follow the branch named in its request.
        f.office.onHandler("POST", kCatalogo, [branchOf](const Request& r) {
            Json c = catalogo(true);
            if (branchOf(r, "IdSucursal") == 20)
                c["Configuraciones"][0]["EmphasisColor"] = "#2563EB";
            return Reply::json(c);
        });
        f.office.onHandler("POST", kMapa, [branchOf](const Request& r) {
            if (branchOf(r, "idSucursal") != 20)
                return Reply::json(salon());
            Json norte = salonVacio();
            norte["data"]["mesas_sin_zona"] =
                Json::array({mesaJson(7, "Mesa 7", "disponible", std::nullopt)});
            return Reply::json(norte);
        });
        f.office.onHandler("POST", kMozos, [branchOf](const Request& r) {
            const Json luis = Json::array({{{"id", 3}, {"name", "Luis"}}});
            return Reply::json(Json{{"personal", branchOf(r, "sucursal_id") == 20 ? Json::array() : luis}});
        });
        QVERIFY(f.open());
        QVERIFY(f.enterTables());
        f.tapTile(1);
        QTRY_VERIFY(f.modals()->findDialog("aperturaMesaDialog"));
        // Luis must really be loaded before the branch changes. Otherwise the later check, that no
        // waiter is asked for, would pass without anything having been there to clear.
        QTRY_COMPARE(f.mesas().mozos().size(), 1);
        f.modals()->closeAll();

        SucursalModel norte;
        norte.id = 20;
        norte.nombre = QStringLiteral("Norte");
        QVERIFY(orvia::test::waitFor(f.auth()->selectSucursal(norte)));
        // One table instead of six, and no load running, marks the end of the change. Its id then
        // proves that it is the new branch's table and not a remainder of the old list.
        QTRY_VERIFY(f.mesas().allMesas().size() == 1 && !f.mesas().isLoading());
        QCOMPARE(f.mesas().allMesas().first().id, 7);
        const QString accent = Theme::rgba(QColor(QStringLiteral("#2563EB")));
        // The colour is looked for in the button's style sheet, written the way Theme::rgba()
        // writes it. The button is found anew on each try, as the sidebar may be rebuilt while the
        // branch changes.
        QTRY_VERIFY(f.find<QWidget>("crearZonaButton") &&
                    f.find<QWidget>("crearZonaButton")->styleSheet().contains(accent));
        QTRY_VERIFY(f.plan()->tileRectInView(7));
        f.tapTile(7);
        QTRY_VERIFY(f.modals()->findDialog("aperturaMesaDialog"));
        f.tapInDialog("aperturaMesaDialog", "abrirMesaButton");
        QVERIFY(f.office.waitForRequests(kAbrir));
        QVERIFY(!f.modals()->findDialog("pinAuthDialog"));
        const Json body = bodyOf(f.office.requestsTo(kAbrir).first());
        QVERIFY(!body.contains("user_id"));
        // The last staff request must name the new branch: an empty list alone could also come
        // from a list that was cleared and not asked for again.
        QVERIFY(branchOf(f.office.requestsTo(kMozos).last(), "sucursal_id") == 20);
        f.modals()->closeAll();
    }

    // Capacity as stored, number of diners sent, and the chip that must be selected. Seven is sent
    // as 7 although no chip stands for it; 0 and -3 both become 2. The empty name means that no
    // chip may be selected.
    void openingStartsFromTheTablesCapacity_data() {
        QTest::addColumn<int>("capacidad");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("checkedChip");
        QTest::newRow("seven has no chip") << 7 << 7 << QString();
        QTest::newRow("zero starts at two") << 0 << 2 << "comensales2";
        QTest::newRow("negative starts at two") << -3 << 2 << "comensales2";
        QTest::newRow("twelve") << 12 << 12 << "comensales12";
    }
    void openingStartsFromTheTablesCapacity() {
        QFETCH(int, capacidad);
        QFETCH(int, sent);
        QFETCH(QString, checkedChip);
        Salon f;
        Json mapa = salon();
        // The first table of the first zone is table 1, the one tapped below. The empty staff list
        // on the next lines takes the PIN step out of the way.
        mapa["data"]["zonas"][0]["mesas"][0]["capacidad"] = capacidad;
        f.office.onJson("POST", kMapa, mapa);
        f.office.onJson("POST", kMozos, Json{{"personal", Json::array()}});
        QVERIFY(f.open());
        QVERIFY(f.enterTables());
        f.tapTile(1);
        QTRY_VERIFY(f.modals()->findDialog("aperturaMesaDialog"));
        // Counts the selected chips and compares each one's name. With an empty expected name any
        // selected chip fails inside the loop, and the count afterwards catches the opposite case,
        // where an expected chip is not selected.
        int checked = 0;
        for (QPushButton* chip : f.modals()->findDialog("aperturaMesaDialog")->findChildren<QPushButton*>())
            if (chip->objectName().startsWith(QStringLiteral("comensales")) && chip->isChecked()) {
                ++checked;
                QCOMPARE(chip->objectName(), checkedChip);
            }
        QCOMPARE(checked, checkedChip.isEmpty() ? 0 : 1);
        QTRY_COMPARE(f.mesas().mozosEstado(), MesasViewModel::MozosEstado::Cargado);
        f.tapInDialog("aperturaMesaDialog", "abrirMesaButton");
        QVERIFY(f.office.waitForRequests(kAbrir));
        QVERIFY(bodyOf(f.office.requestsTo(kAbrir).first())["comensales"] == sent);
        QTRY_VERIFY(f.modals()->findDialog(ComandaMesaSheet::kObjectName));
        f.modals()->closeAll();
    }

    // A refusal from the server must cost the user nothing: its message is shown, the form keeps
    // the diners and the client, and it is no longer busy, so the opening can be tried again. No
    // order sheet may appear.
    void failedOpeningKeepsTheDialog() {
        Salon f;
        f.office.onJson("POST", kMozos, Json{{"personal", Json::array()}});
        f.office.onJson("POST", kAbrir, Json{{"success", false}, {"message", "La mesa ya está ocupada"}},
                        422);
        QVERIFY(f.open());
        QVERIFY(f.enterTables());
        f.tapTile(1);
        QTRY_VERIFY(f.modals()->findDialog("aperturaMesaDialog"));
        f.tapInDialog("aperturaMesaDialog", "comensales2");
        f.inDialog<QLineEdit>("aperturaMesaDialog", "clienteField")->setText(QStringLiteral("Rojas"));
        f.tapInDialog("aperturaMesaDialog", "abrirMesaButton");
        QTRY_VERIFY(f.snacks()->isShowing());
        QCOMPARE(f.snacks()->currentText(), QStringLiteral("La mesa ya está ocupada"));
        QCOMPARE(f.snacks()->currentBackground(), Theme::RedDark);
        auto* d = qobject_cast<AperturaMesaDialog*>(f.modals()->findDialog("aperturaMesaDialog"));
        QVERIFY(d);
        QCOMPARE(d->comensales(), 2);
        QVERIFY(!d->isBusy());
        QCOMPARE(f.inDialog<QLineEdit>("aperturaMesaDialog", "clienteField")->text(),
                 QStringLiteral("Rojas"));
        QVERIFY(!f.modals()->findDialog(ComandaMesaSheet::kObjectName));
        f.modals()->closeAll();
    }

    void takenTablesOpenTheSheetAndMoveModeTapsNothing() {
        Salon f;
        QVERIFY(f.open());
        QVERIFY(f.enterTables());
        // The three states other than free: occupied, bill asked for and reserved. Each opens the
        // order sheet directly, without the opening form.
        for (qint64 id : {3, 4, 2}) {
            f.tapTile(id);
            QTRY_VERIFY(f.modals()->findDialog(ComandaMesaSheet::kObjectName));
            QCOMPARE(f.modals()->findDialog<ComandaMesaSheet>()->mesa().id, id);
            f.modals()->closeAll();
            // Lets the closed sheet be destroyed before the next tap. Otherwise findDialog() in
            // the next turn could still meet the sheet of the table before.
            flushDeletes();
        }
        tapOn(f.nav(), f.find<QWidget>("moverMesasButton"));
        QTRY_VERIFY(f.shown("moverBanner"));
        QCOMPARE(f.find<QPushButton>("moverMesasButton")->text(), QStringLiteral("LISTO"));
        // One free and one taken table, as each would open a different dialog outside move mode.
        // The pause afterwards gives either of them time to appear.
        f.tapTile(1);
        f.tapTile(3);
        QTest::qWait(50);
        QVERIFY(!f.modals()->hasOpenDialogs());
        // The options still open from a right click, with no delete for a taken table.
        QTest::mouseClick(f.plan(), Qt::RightButton, Qt::NoModifier,
                          f.plan()->mapFrom(f.nav(), f.tileCenter(3)));
        QTRY_VERIFY(f.modals()->findDialog("opcionesMesaSheet"));
        QCOMPARE(f.inDialog<QLabel>("opcionesMesaSheet", "opcionesTitle")->text(),
                 QStringLiteral("GESTIÓN DE MESA 3"));
        QVERIFY(f.inDialog("opcionesMesaSheet", "opcionModificar"));
        QVERIFY(!f.inDialog("opcionesMesaSheet", "opcionEliminar"));
        // The options' own entry for opening the table is held to the same rule as a tap: in move
        // mode it closes the options and opens nothing.
        f.tapInDialog("opcionesMesaSheet", "opcionAbrir");
        QTest::qWait(50);
        QVERIFY(!f.modals()->hasOpenDialogs());
        tapOn(f.nav(), f.find<QWidget>("finalizarMoverButton"));
        QTRY_VERIFY(!f.shown("moverBanner"));
    }

    void droppedTableIsSavedOrGoesBack_data() {
        QTest::addColumn<bool>("saved");
        QTest::newRow("save accepted") << true;
        QTest::newRow("save refused") << false;
    }
    // Drags table 4 and follows both outcomes of the save. The permission to arrange the room is
    // the only one given, so the move button is there while the button for a new table is not.
    void droppedTableIsSavedOrGoesBack() {
        QFETCH(bool, saved);
        Salon f;
        if (!saved)
            f.office.onJson("POST", kGuardarMesa, Json{{"success", false}, {"error", "Sin permiso"}}, 403);
        QVERIFY(f.open({QStringLiteral("mesas.layout")}));
        QVERIFY(f.enterTables());
        QVERIFY(!f.shown("nuevaMesaButton"));
        tapOn(f.nav(), f.find<QWidget>("moverMesasButton"));
        QTRY_VERIFY(f.shown("moverBanner"));
        // tileCenter() speaks in window coordinates, while QTest mouse events take those of the
        // widget they are sent to, so the point is mapped back into the plan.
        const QPoint from = f.plan()->mapFrom(f.nav(), f.tileCenter(4));
        QTest::mousePress(f.plan(), Qt::LeftButton, Qt::NoModifier, from);
        // The drag is sent in two steps, as a real one would come. What counts is the distance
        // from the press to the release: 420 + 100 = 520 and 300 + 60 = 360.
        QTest::mouseMove(f.plan(), from + QPoint(40, 20));
        QTest::mouseMove(f.plan(), from + QPoint(100, 60));
        QTest::mouseRelease(f.plan(), Qt::LeftButton, Qt::NoModifier, from + QPoint(100, 60));
        QVERIFY(f.office.waitForRequests(kGuardarMesa));
        const Json body = bodyOf(f.office.requestsTo(kGuardarMesa).first());
        // The whole table is sent and not just its place, with is_layout marking the save as a
        // move. The zone, the capacity and the shape must come through unchanged.
        QCOMPARE(dumped(body),
                 dumpedParse(R"({"idSucursal": 10, "numero": "Mesa 4", "zona_id": 2, "capacidad": 4,
                                       "forma": "cuadrada", "pos_x": 520.0, "pos_y": 360.0, "is_layout": true,
                                       "mesa_id": 4})"));
        if (saved) {
            // One map request belongs to entering the screen, so a second one is the reload that
            // follows the save.
            QTRY_VERIFY(f.office.countTo(kMapa) >= 2);
            QCOMPARE(f.plan()->tileRectInView(4)->topLeft(), QPointF(520, 360));
        } else {
            QTRY_VERIFY(f.snacks()->isShowing());
            // The user reads the screen's own text about the position, not the server's "Sin
            // permiso", and the tile returns to where it was picked up.
            QCOMPARE(f.snacks()->currentText(), MesasScreen::kPosicionNoGuardada);
            QCOMPARE(f.snacks()->currentBackground(), Theme::RedDark);
            QCOMPARE(f.plan()->tileRectInView(4)->topLeft(), QPointF(420, 300));
        }
    }

    void administrationFollowsThePermissions() {
        Salon f;
        QVERIFY(f.open({QStringLiteral("mesas.crear")}));
        QVERIFY(f.enterTables());
        QVERIFY(!f.shown("moverMesasButton"));
        QVERIFY(f.shown("crearZonaButton"));
        // The delete buttons show, but deleting a zone needs another permission.
        tapOn(f.nav(), f.find<QWidget>("zona1Delete"));
        // The refusal comes before any prompt: a message is shown and no dialog opens.
        QTRY_VERIFY(f.snacks()->isShowing());
        QCOMPARE(f.snacks()->currentText(), QStringLiteral("No tienes permisos para eliminar zonas."));
        QVERIFY(!f.modals()->hasOpenDialogs());
        f.snacks()->clear();

        // A new table with an empty number takes the suggestion and the selected zone.
        tapOn(f.nav(), f.find<QWidget>("zona2"));
        QTRY_COMPARE(f.label("mesasTitle"), QStringLiteral("SALÓN"));
        tapOn(f.nav(), f.find<QWidget>("nuevaMesaButton"));
        QTRY_VERIFY(f.modals()->findDialog("crearMesaDialog"));
        // The suggestion is 7 in a room of six tables numbered up to 6. The field is then filled
        // with spaces, to show that blanks count as empty and the suggestion is used.
        QCOMPARE(f.inDialog<QLineEdit>("crearMesaDialog", "mesaNumeroField")->placeholderText(),
                 QStringLiteral("Mesa 7"));
        f.inDialog<QLineEdit>("crearMesaDialog", "mesaNumeroField")->setText(QStringLiteral("   "));
        f.tapInDialog("crearMesaDialog", "forma_rectangular");
        // After five taps on minus the value reads 1, and the single tap on plus makes it the 2
        // that is sent.
        for (int i = 0; i < 5; ++i)
            f.tapInDialog("crearMesaDialog", "capacidadMenos");
        QCOMPARE(f.inDialog<QLabel>("crearMesaDialog", "capacidadValue")->text(), QStringLiteral("1"));
        f.tapInDialog("crearMesaDialog", "capacidadMas");
        f.tapInDialog("crearMesaDialog", "guardarMesaButton");
        QVERIFY(f.office.waitForRequests(kGuardarMesa));
        // A new table is sent with its state and at 0, 0, the unplaced position, so the plan will
        // give it a slot. It carries no mesa_id, unlike the save of a moved table.
        QCOMPARE(dumped(bodyOf(f.office.requestsTo(kGuardarMesa).first())),
                 dumpedParse(R"({"idSucursal": 10, "numero": "Mesa 7", "zona_id": 2, "capacidad": 2,
                                 "forma": "rectangular", "pos_x": 0.0, "pos_y": 0.0, "estado": "disponible"})"));
        // The form must be gone before the right click below, which is meant for the plan
        // underneath.
        QTRY_VERIFY(!f.modals()->hasOpenDialogs());

        // Without the edit permission the options offer no change; a free table cannot be deleted either.
        QTest::mouseClick(f.plan(), Qt::RightButton, Qt::NoModifier,
                          f.plan()->mapFrom(f.nav(), f.tileCenter(5)));
        QTRY_VERIFY(f.modals()->findDialog("opcionesMesaSheet"));
        QVERIFY(!f.inDialog("opcionesMesaSheet", "opcionModificar"));
        QVERIFY(!f.inDialog("opcionesMesaSheet", "opcionEliminar"));
        f.modals()->closeAll();
    }

    void zoneAndTableDeletionAreConfirmed() {
        Salon f;
        f.office.onJson("POST", "/api/mesas/eliminar-mesa", Json{{"success", true}});
        f.office.onJson("POST", "/api/mesas/eliminar-zona", Json{{"success", true}});
        QVERIFY(f.open({QStringLiteral("mesas.eliminar"), QStringLiteral("mesas.layout")}));
        QVERIFY(f.enterTables());
        tapOn(f.nav(), f.find<QWidget>("zona1Delete"));
        QTRY_VERIFY(f.modals()->topDialog());
        // The prompt is reached as the top dialog and recognised by its confirming button.
        QVERIFY(f.modals()->topDialog()->findChild<QPushButton*>("eliminarZonaConfirm"));
        QVERIFY(f.modals()->topDialog()->findChildren<QLabel*>().size() > 0);
        bool titled = false;
        // The title is looked for among all the labels by its text. It carries the zone's name as
        // the server sent it, not in the capitals the sidebar uses.
        for (QLabel* l : f.modals()->topDialog()->findChildren<QLabel*>())
            titled = titled || l->text() == QStringLiteral("¿Eliminar Zona \"Terraza\"?");
        QVERIFY(titled);
        tapOn(f.nav(), f.modals()->topDialog()->findChild<QPushButton*>("eliminarZonaConfirm"));
        QVERIFY(f.office.waitForRequests("/api/mesas/eliminar-zona"));
        QCOMPARE(dumped(bodyOf(f.office.requestsTo("/api/mesas/eliminar-zona").first())),
                 dumpedParse(R"({"idSucursal": 10, "zona_id": 1})"));

        QTRY_VERIFY(!f.modals()->hasOpenDialogs());
        QTest::mouseClick(f.plan(), Qt::RightButton, Qt::NoModifier,
                          f.plan()->mapFrom(f.nav(), f.tileCenter(1)));
        QTRY_VERIFY(f.modals()->findDialog("opcionesMesaSheet"));
        f.tapInDialog("opcionesMesaSheet", "opcionEliminar");
        // The options sheet may still be on top right after the tap. Waiting for a top dialog that
        // holds the confirming button tells the prompt from the sheet.
        QTRY_VERIFY(f.modals()->topDialog() &&
                    f.modals()->topDialog()->findChild<QPushButton*>("eliminarMesaConfirm"));
        tapOn(f.nav(), f.modals()->topDialog()->findChild<QPushButton*>("eliminarMesaConfirm"));
        QVERIFY(f.office.waitForRequests("/api/mesas/eliminar-mesa"));
        QCOMPARE(dumped(bodyOf(f.office.requestsTo("/api/mesas/eliminar-mesa").first())),
                 dumpedParse(R"({"idSucursal": 10, "mesa_id": 1})"));
    }

    // Names from the server are shown as the characters they are: a zone named with tags keeps them
    // in the delete prompt, and no label of the screen or the prompt reads markup.
    void taggedZoneNameShownAsText() {
        Salon f;
        const std::string tagged = R"(Terraza <img src="/etc/orvia.png"><b>VIP</b>)";
        Json mapa = salon();
        mapa["data"]["zonas"][0]["nombre"] = tagged;
        f.office.onJson("POST", kMapa, mapa);
        QVERIFY(f.open({QStringLiteral("mesas.eliminar"), QStringLiteral("mesas.layout")}));
        QVERIFY(f.enterTables());
        tapOn(f.nav(), f.find<QWidget>("zona1Delete"));
        QTRY_VERIFY(f.modals()->topDialog());
        // The expected title holds the tags letter by letter. If they were removed or altered on
        // the way to the label, no label would match.
        const QString title =
            QStringLiteral("¿Eliminar Zona \"") + QString::fromStdString(tagged) + u'"' + u'?';
        bool titled = false;
        for (QLabel* l : f.modals()->topDialog()->findChildren<QLabel*>())
            titled = titled || l->text() == title;
        QVERIFY(titled);
        // A QLabel decides by itself whether a text looks like markup unless it is told otherwise.
        // Every label on the screen must therefore be set to Qt::PlainText, and a new one added
        // without it fails here under its name and text. The prompt's labels are added to the list
        // in case they are not children of the window.
        for (QLabel* l : f.nav()->findChildren<QLabel*>() + f.modals()->topDialog()->findChildren<QLabel*>())
            QVERIFY2(l->textFormat() == Qt::PlainText,
                     qPrintable(l->objectName() + QStringLiteral(": ") + l->text()));
        f.modals()->closeAll();
    }

    // The same empty room seen by a user who may create tables and by one who may only edit them.
    void emptyRoom_data() {
        QTest::addColumn<QStringList>("permisos");
        QTest::addColumn<bool>("offersFirstTable");
        QTest::newRow("may create") << QStringList{"mesas.crear"} << true;
        QTest::newRow("may not create") << QStringList{"mesas.editar"} << false;
    }
    void emptyRoom() {
        QFETCH(QStringList, permisos);
        QFETCH(bool, offersFirstTable);
        Salon f;
        f.office.onJson("POST", kMapa, salonVacio());
        QVERIFY(f.open(permisos));
        // Zero tables is the expected count here, so the helper waits for the visible screen and
        // the end of the load.
        QVERIFY(f.enterTables(0));
        QTRY_VERIFY(f.shown("mesasEmpty"));
        QCOMPARE(f.label("mesasEmptyTitle"), QStringLiteral("No hay mesas en \"esta sucursal\""));
        // The offer of a first table and the button for a new zone follow the same permission. The
        // messages about the empty room and the empty zone list are shown to both users.
        QCOMPARE(f.shown("crearPrimeraMesaButton"), offersFirstTable);
        QVERIFY(f.shown("zonasVacio"));
        QCOMPARE(f.shown("crearZonaButton"), offersFirstTable);
    }
};

// Supplies main() with the Qt application the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(MesasScreenTest)
#include "test_mesas_screen.moc"
