/*
 * Runs the whole terminal with the counter on screen against a fake back office, and checks what
 * the cashier sees, what enters the cart and which requests go out. A Counter registers the
 * office's answers in its constructor; open() then stores a login, starts the application, sizes
 * the window and waits for the start-up loads, and only after that may a test tap. Widgets are
 * found by object name, and results are read from labels, from the view model's cart or from the
 * office's record of requests. Loads and dialogs finish in the event loop, so their outcomes are
 * polled instead of read at once.
 */
#include "data/services/printer_service.h"
#include "support/app_fixture.h"
#include "support/tcp_printer_fake.h"
#include "support/ui_test_helpers.h"
#include "ui/common/fit_label.h"
#include "ui/common/network_image.h"
#include "ui/common/theme.h"
#include "ui/counter/barcode_scanner_listener.h"
#include "ui/counter/cart_panel.h"
#include "ui/counter/categories_sidebar.h"
#include "ui/counter/product_grid_view.h"
#include "ui/counter/retail_pos_screen.h"
#include "ui/counter/top_header_bar.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>

using namespace orvia;
using namespace orvia::test;

namespace {

const QString kCatalogo = QStringLiteral("/api/refreshProductosPorSucursal");
const QString kTurnoActivo = QStringLiteral("/api/caja/turno-activo");

// Builds a product with a code, no picture and a stock of 20. The extra keys are written last and
// replace the defaults, which is how the beer gets a stock of 0 and the weighed bread a null one.
Json producto(qint64 id, const char* nombre, double precio, const char* codigo, Json extra = Json::object()) {
    Json p = {{"producto_id", id},         {"producto_nombre", nombre},  {"producto_precio", precio},
              {"producto_codigo", codigo}, {"producto_imagen", nullptr}, {"stock", 20}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

Json categoria(qint64 id, const char* nombre, Json productos) {
    return {{"Id", id}, {"categoria_nombre", nombre}, {"productos", std::move(productos)}};
}

// The two module switches a test may turn off. The defaults describe a branch with electronic
// documents and shifts both in use.
struct Modulos {
    bool dte = true;
    bool turnos = true;
};

// Three categories of three, two and two products. The expected prices, counts and search hits in
// the tests are worked out from these figures, so a change here reaches most of them.
Json catalogo(Modulos m) {
    const Json config = {
        {"BackGroundColor", "#F1F5F9"},        {"MainTextColor", "#0F172A"}, {"EmphasisColor", "#F59E0B"},
        {"LeftBarBackgroundColor", "#E2E8F0"}, {"modulo_mesas", 1},          {"modulo_dte", m.dte ? 1 : 0},
        {"modulo_turnos", m.turnos ? 1 : 0},   {"modulo_credito", 1},        {"balanza_modo", "manual"}};
    // The group with tipo 0 appears in the dialog as chips and the one with tipo 1 as check boxes,
    // which is why the tests look for optionChip_0_1 but optionCheck_1_0. The first number is the
    // group and the second the option.
    const Json cambios = Json::parse(R"([
        {"Leche": [{"nombre": "Entera", "precio": 0}, {"nombre": "Vegetal", "precio": 400}], "tipo": 0},
        {"Extras": [{"nombre": "Crema", "precio": 300}, {"nombre": "Canela", "precio": 0}], "tipo": 1}])");
    // A variant's valor is a full price and not a surcharge: "Grande" makes the coffee cost 3200
    // in place of 2200.
    const Json variantes =
        Json::parse(R"([{"nombre": "Chico", "valor": 2200}, {"nombre": "Grande", "valor": 3200}])");
    Json bebidas = Json::array(
        {producto(11, "Agua mineral", 1190, "7801", {{"precio_mayoreo", 990}, {"cantidad_mayoreo", 6}}),
         producto(12, "Jugo de naranja", 2490, "7802",
                  {{"promocion", {{"id", 3}, {"nombre", "Semana del jugo"}, {"precio_final", 1990}}}}),
         producto(13, "Cerveza artesanal", 2290, "7803", {{"stock", 0}})});
    // The bread's PLU of 00021 is found again inside the label codes that the scrolling test
    // scans.
    Json panaderia = Json::array(
        {producto(21, "Marraqueta", 2990, "2021",
                  {{"es_pesable", 1}, {"unidad_medida", "kg"}, {"codigo_plu", "00021"}, {"stock", nullptr}}),
         producto(22, "Pan de molde", 1890, "7805")});
    Json cafeteria =
        Json::array({producto(31, "Café latte", 2200, "CAF31",
                              {{"adicionales", variantes}, {"cambios", cambios}, {"stock", nullptr}}),
                     producto(32, "Té de hojas", 11900, "TE32")});
    return {
        {"Configuraciones", Json::array({config})},
        {"categorias", Json::array({categoria(1, "Bebidas", bebidas), categoria(2, "Panadería", panaderia),
                                    categoria(3, "Cafetería", cafeteria)})},
        {"impresoras", Json::array()},
        {"user", {{"rzn_soc_emisor", "Comercial Centro SpA"}}}};
}

// The default id is the number the header tests expect in the badge, as in "TURNO #12 ABIERTO".
Json turnoAbierto(qint64 id = 12) {
    return {{"turno", {{"id", id}, {"IdSucursal", 10}, {"estado", "abierto"}, {"monto_apertura", 20000}}}};
}

struct Counter : AppFixture {
    // With turno false the office answers with an empty object, which the terminal takes as no
    // open shift. A test that needs another answer registers the same path again before open().
    explicit Counter(Modulos m = {}, bool turno = true) {
        office.onJson("POST", kCatalogo, catalogo(m));
        office.onJson("POST", kTurnoActivo, turno ? turnoAbierto() : Json::object());
        office.onJson("POST", "/api/sucursales", Json{{"sucursales", Json::array()}});
    }

    // Null as long as another page, such as the login, is in front; ready() uses this to wait for
    // the counter.
    RetailPosScreen* screen() const { return qobject_cast<RetailPosScreen*>(page()); }
    PosViewModel& pos() { return app->context().posViewModel(); }

    // open() stores this name with the login, so a test has to set it before calling open().
    QString userName = QStringLiteral("Ana Cajera");

    // The counter of a stored login, its start-up sequence done.
    bool open(QSize size = {1366, 768}) {
        // The login must be stored before start(), because the application decides on its first
        // page while starting.
        storeLogin(10, QStringLiteral("Centro"), userName);
        start();
        resizeWindow(size);
        return ready();
    }
    // The window fits itself once when it is first shown; the size a test asks for comes after that.
    void resizeWindow(QSize size) {
        QVERIFY(QTest::qWaitForWindowExposed(nav()));
        QCoreApplication::processEvents();
        nav()->resize(size);
        // Fails where the window cannot take the size asked for, so that a layout test does not go
        // on at a width other than the one it names.
        QCOMPARE(nav()->size(), size);
    }
    // Waits for the counter page first and for its start-up second, up to five seconds each. It
    // returns false on a timeout, leaving it to the caller's QVERIFY to report it.
    bool ready() {
        if (!QTest::qWaitFor([this] { return screen() != nullptr; }, 5000))
            return false;
        // Both conditions are needed: the start-up may end without a catalogue when the load
        // fails, and the tests then have nothing to tap.
        if (!QTest::qWaitFor([this] { return !screen()->initRunning() && !pos().categorias().isEmpty(); },
                             5000))
            return false;
        // Without an open shift the start-up offers the opening dialog; the cashier closes it to
        // browse first (the shift dialogs have tests of their own).
        if (ModalDialog* apertura = modals()->findDialog(QStringLiteral("aperturaCajaDialog")))
            apertura->dismiss();
        return true;
    }

    ProductGridView* grid() const { return find<ProductGridView>("productGridView"); }

    // Looks through the products now in the grid, so the product's category must be selected and
    // its tiles loaded; a name that is not there fails the test at the end.
    void tapProduct(const QString& nombre) {
        ProductGridView* view = grid();
        ProductGridModel* model = view->gridModel();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->product(r).nombre != nombre)
                continue;
            const QModelIndex index = model->index(r, 0);
            // Scrolling has to come before visualRect(), which depends on the scroll position.
            // Without it the tap on a tile further down would fall outside the viewport.
            view->scrollTo(index);
            const QPoint at = view->viewport()->mapTo(nav(), view->visualRect(index).center());
            tapAt(nav(), at);
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no tile for ") + nombre));
    }

    void tapCategory(int row) {
        auto* list = find<QListView>("categoriesList");
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        tapAt(nav(), list->viewport()->mapTo(nav(), rect.center()));
    }

    // Gives null both when the dialog is not open and when it has no such child. A negative check
    // therefore needs to know by other means that the dialog is open.
    template <typename T = QWidget> T* inDialog(const QString& dialog, const QString& name) const {
        ModalDialog* d = modals()->findDialog(dialog);
        return d ? d->findChild<T*>(name) : nullptr;
    }
    void tapInDialog(const QString& dialog, const QString& name) {
        QWidget* w = inDialog(dialog, name);
        QVERIFY2(w, qPrintable(dialog + QStringLiteral("/") + name));
        tapOn(nav(), w);
    }

    // Looked up again on each call, so a test does not rely on a row's widget outliving a change
    // in the cart.
    QWidget* line(int row) const { return find<QWidget>(QStringLiteral("cartLine%1").arg(row)); }
    // Tries the kinds of widget that carry text one after the other, since a name may belong to a
    // label, a fitted label or a button. The two marker texts tell a row that is not there from a
    // row without that widget, and let a polled comparison keep trying until the row appears.
    QString lineText(int row, const QString& name) const {
        QWidget* l = line(row);
        if (!l)
            return QStringLiteral("<no line>");
        if (auto* label = l->findChild<QLabel*>(name))
            return label->text();
        if (auto* fit = l->findChild<FitLabel*>(name))
            return fit->text();
        if (auto* button = l->findChild<QAbstractButton*>(name))
            return button->text();
        return QStringLiteral("<none>");
    }
    // The row is tested before its child is looked up, so a row that does not exist ends in a
    // readable failure and not in a crash.
    void tapInLine(int row, const QString& name) {
        QWidget* w = line(row) ? line(row)->findChild<QWidget*>(name) : nullptr;
        QVERIFY2(w, qPrintable(QStringLiteral("line %1: %2").arg(row).arg(name)));
        tapOn(nav(), w);
    }
    QString text(const QString& name) const {
        if (auto* l = find<QLabel>(name))
            return l->text();
        if (auto* f = find<FitLabel>(name))
            return f->text();
        if (auto* b = find<QAbstractButton>(name))
            return b->text();
        return QStringLiteral("<none>");
    }
    // True when neither the widget nor a parent below the window is hidden. It says nothing about
    // clipping: a tool scrolled out of its row still counts as shown, which is why the header test
    // uses reachable() as well.
    bool shown(const QString& name) const {
        QWidget* w = find<QWidget>(name);
        return w && w->isVisibleTo(nav());
    }
};

// Layouts settle on the next turn of the event loop; a picture taken before shows them half done.
void shot(QWidget* window, const QString& name) {
    QTest::qWait(30);
    saveScreenshot(window, name);
}

QString sizeName(QSize s) {
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// A paint device that keeps the text drawn on it and the face of each run; nothing else is drawn.
class TextRecorder : public QPaintDevice {
public:
    // One call to draw text. A single string can arrive as several runs, for example when part of
    // it is set in another font.
    struct Run {
        QString text;
        QString family;
    };
    QList<Run> runs;

    QPaintEngine* paintEngine() const override { return m_engine.get(); }

protected:
    // Plays a surface of 400 by 200 pixels at 96 dots per inch. The painter and the font code ask
    // for these values, and a size or resolution of zero would upset the layout of the text.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return 400;
        case PdmHeight:
            return 200;
        case PdmWidthMM:
        case PdmHeightMM:
            return 100;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 256;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric carries the ratio as a whole number multiplied by Qt's own scale, so a
            // ratio of 1 has to be returned as the scale itself.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Swallows shapes and pictures and writes each text item into the device's list. It claims
    // every feature so that the painter passes drawing on directly and does not emulate something
    // the engine lacks.
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* device) : QPaintEngine(QPaintEngine::AllFeatures), m_device(device) {}
        // Has to return true, otherwise the painter does not become active and no text reaches the
        // engine.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override {
            // The font is taken from the item and not from the painter, because the item carries
            // the font this very run is drawn with.
            m_device->runs.append({item.text(), item.font().family()});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        TextRecorder* m_device;
    };
    // The engine keeps only a bare pointer back to the device that owns it, so it cannot outlive
    // the list it writes to.
    std::unique_ptr<Engine> m_engine = std::make_unique<Engine>(this);
};

} // namespace

class RetailPosScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void loginShowsTheFirstCategory_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    // Takes the way through the login form, unlike the tests that start from a stored login. The
    // answer has a single branch, so the counter follows without a choice of branch.
    void loginShowsTheFirstCategory() {
        QFETCH(QSize, size);
        Counter f;
        f.office.onJson("POST", "/api/login",
                        TerminalFixture::loginAnswer(Json::array({TerminalFixture::sucursal(10, "Centro")})));
        QVERIFY(f.startAtLogin());
        f.resizeWindow(size);
        // The window has its size before anything is typed, so the counter is built at the width
        // under test instead of being resized afterwards.
        QTest::keyClicks(f.find<QLineEdit>("emailField"), "cajera@orvia.demo");
        QTest::keyClicks(f.find<QLineEdit>("passwordField"), "cajera123");
        QTest::keyClick(f.find<QLineEdit>("passwordField"), Qt::Key_Return);
        QVERIFY(f.ready());

        // The branch's catalogue and shift were asked for that branch.
        COMPARE_JSON(f.office.requestsTo(kCatalogo).last().json()["IdSucursal"], Json(10));
        COMPARE_JSON(f.office.requestsTo(kTurnoActivo).last().json()["IdSucursal"], Json(10));
        // The view's model is cast to its real type because the selected row is not part of the
        // general item model.
        auto* categories = qobject_cast<CategoryListModel*>(f.find<QListView>("categoriesList")->model());
        QCOMPARE(categories->rowCount(), 3);
        QCOMPARE(categories->selectedRow(), 0);
        QCOMPARE(f.text("productCountLabel"), QStringLiteral("3 ÍTEMS"));
        QCOMPARE(f.grid()->gridModel()->product(0).nombre, QStringLiteral("Agua mineral"));

        QCOMPARE(f.text("headerTitle"), QStringLiteral("CENTRO"));
        QCOMPARE(f.text("headerCashier"), QStringLiteral("Cajero: Ana Cajera • v1.0.11"));
        QCOMPARE(f.text("cartTitle"), QStringLiteral("TICKET DE VENTA"));
        QVERIFY(f.shown("cartEmpty"));
        QCOMPARE(f.text("cartEmptyTitle"), QStringLiteral("El carrito está vacío"));
        QCOMPARE(f.text("cartEmptyHint"),
                 QStringLiteral("Haz clic en un producto o usa el lector de código de barras"));
        QVERIFY(!f.shown("cartCountBadge"));
        QVERIFY(!f.shown("cartClearButton"));
        // The office reported an open shift, so there is no reason for the banner.
        QVERIFY(!f.shown("shiftBanner"));
        QCOMPARE(f.text("netoIvaLabel"), QStringLiteral("Neto: $ 0  •  IVA: $ 0"));
        QCOMPARE(f.text("totalLabel"), QStringLiteral("$ 0"));
        // The cart and the sidebar take their widths from the window.
        const bool wide = size.width() >= 1050;
        // 1366 is above the step at 1050 and gives 380 and 170; 1024 is below it and gives 310 and
        // 140.
        QCOMPARE(f.find<QWidget>("cartPanel")->width(), wide ? 380 : 310);
        QCOMPARE(f.find<QWidget>("categoriesSidebar")->width(), wide ? 170 : 140);
        shot(f.nav(), "counter_first_category_" + sizeName(size));
    }

    // The category column draws a name's digits in the number face: in the display face "1" reads
    // as "I".
    void categoryDigitsInTheNumberFace_data() {
        // Digits at the end, two in a row and at the start: the change of face has to work on
        // either side of the letters.
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("number");
        QTest::newRow("one") << "Almacén 1"
                             << "1";
        QTest::newRow("eleven") << "Lácteos 11"
                                << "11";
        QTest::newRow("first") << "1 Ofertas"
                               << "1";
    }
    void categoryDigitsInTheNumberFace() {
        QFETCH(QString, nombre);
        QFETCH(QString, number);
        Counter f;
        Json answer = catalogo({});
        // Only the second category is renamed, and this before the answer is registered, so the
        // first one stays selected and the row under test is drawn unselected.
        answer["categorias"][1]["categoria_nombre"] = nombre.toStdString();
        f.office.onJson("POST", kCatalogo, answer);
        QVERIFY(f.open({1024, 768}));
        auto* list = f.find<QListView>("categoriesList");
        const QModelIndex index = list->model()->index(1, 0);
        QCOMPARE(index.data().toString(), nombre.toUpper());
        // A screenshot would show only pixels. Painting the same delegate onto the recorder gives
        // the font family of each piece of text.
        TextRecorder device;
        {
            QPainter p(&device);
            QStyleOptionViewItem option;
            // Takes the palette, font and state from the list's viewport, so the delegate gets the
            // surroundings it has on screen.
            option.initFrom(list->viewport());
            option.rect = list->visualRect(index);
            list->itemDelegate()->paint(&p, option, index);
        }
        const QString display = Theme::displayFont(16).family();
        // The number font is derived from the same display font, so the two family names differ
        // only where the theme swaps the face for digits.
        const QString numbers = Theme::numberFontFor(Theme::displayFont(16)).family();
        QString drawn, inNumberFace;
        // Sorts the runs by face. A run in neither of the two families fails at once, which would
        // also catch a silent fallback to a system font.
        for (const TextRecorder::Run& r : device.runs) {
            drawn += r.text;
            if (r.family == numbers)
                inNumberFace += r.text;
            else
                QCOMPARE(r.family, display);
        }
        // Spaces are taken out on both sides, since the text may be broken into lines or runs at a
        // space. What is left proves that each character was drawn once and in order.
        QCOMPARE(drawn.simplified().remove(u' '), nombre.toUpper().remove(u' '));
        // Exactly the digits may be in the number face; a letter that slipped in would show here.
        // The trim allows for a space drawn along with them.
        QCOMPARE(inNumberFace.trimmed(), number);
        if (QTest::currentDataTag() == QByteArray("one"))
            shot(f.nav(), "counter_category_digits_1024x768");
    }

    // The branch's logo, banner, sidebar background and product pictures are fetched from the
    // terminal's server through the terminal's picture loader.
    void branchPicturesComeFromTheServer() {
        Counter f;
        Json answer = catalogo({});
        // A reference into answer, so the three names set below end up in the answer that is
        // registered afterwards. A copy would leave the catalogue without pictures.
        Json& config = answer["Configuraciones"][0];
        config["Logo"] = "logo.png";
        config["Banner"] = "banner.png";
        config["LeftBarBackgroundImage"] = "fondo.png";
        answer["categorias"][0]["productos"][0]["producto_imagen"] = "agua.png";
        f.office.onJson("POST", kCatalogo, answer);
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // One path for each kind of picture. The folder differs by kind while the catalogue gives
        // only file names, so the terminal has to add the folder.
        const QStringList paths{"/img/logos/logo.png", "/img/banners/banner.png", "/img/leftBars/fondo.png",
                                "/img/productos/agua.png"};
        for (const QString& path : paths)
            f.office.on("GET", path, Reply::text(png, 200, "image/png"));
        QVERIFY(f.open());
        // Waits for the request itself, which proves the fetch even for pictures whose state is
        // not read here.
        for (const QString& path : paths)
            QVERIFY2(f.office.waitForRequests(path, 1, 10000), qPrintable(path));
        // For the logo the whole way is checked, from the request to a decoded picture in the
        // header.
        QTRY_COMPARE(f.find<NetworkImage>("headerLogo")->state(), NetworkImage::State::Ready);
    }

    void searchSpansEveryCategory() {
        Counter f;
        QVERIFY(f.open());
        auto* field = f.find<QLineEdit>("productSearchField");
        // "ja" is in "naranja" and in "hojas", one from the first category and one from the third,
        // although the first is selected.
        QTest::keyClicks(field, "ja");
        QTRY_COMPARE(f.text("productCountLabel"), QStringLiteral("2 ÍTEMS"));
        QStringList names;
        for (const ProductoModel* p : f.grid()->gridModel()->products())
            names << p->nombre;
        QCOMPARE(names, (QStringList{"Jugo de naranja", "Té de hojas"}));
        shot(f.nav(), "counter_search");

        // Cleared first, because the next keys would otherwise be added to "ja".
        field->clear();
        QTest::keyClicks(field, "zzz");
        QTRY_COMPARE(f.text("productCountLabel"), QStringLiteral("0 ÍTEMS"));
        QVERIFY(f.shown("productGridEmptyText"));
        shot(f.nav(), "counter_search_empty");

        // Another category clears the search in the view model; the grid shows that category.
        f.tapCategory(1);
        // The field still holds "zzz" at this point, so the two products of the second category
        // show that the grid follows the view model and not the text in the field.
        QTRY_COMPARE(f.text("productCountLabel"), QStringLiteral("2 ÍTEMS"));
        QCOMPARE(f.grid()->gridModel()->product(0).nombre, QStringLiteral("Marraqueta"));
    }

    // Follows one line from 2 units past the wholesale limit and reads its texts at each stage.
    // Water costs 1190, or 990 from 6 units on.
    void plainTapsAddUpWithStepsAndWholesale() {
        Counter f;
        QVERIFY(f.open());
        f.tapProduct("Agua mineral");
        f.tapProduct("Agua mineral");
        QTRY_COMPARE(f.lineText(0, "lineQuantity"), QStringLiteral("2"));
        // Two taps, one line: a plain product is added to the line it already has.
        QCOMPARE(f.pos().cart().size(), 1);
        QCOMPARE(f.lineText(0, "lineName"), QStringLiteral("Agua mineral"));
        // 2 x 1190 = 2380.
        QCOMPARE(f.lineText(0, "lineTotal"), QStringLiteral("$ 2.380"));
        QCOMPARE(f.text("cartCountBadge"), QStringLiteral("1"));
        QVERIFY(f.shown("cartClearButton"));
        // The hint counts down to the limit: 6 - 2 = 4 here, and 3 after one more unit.
        QCOMPARE(f.lineText(0, "lineWholesaleHint"), QStringLiteral("+4 para mayoreo ($ 990 c/u)"));

        // The hint adds one unit.
        f.tapInLine(0, "lineWholesaleHint");
        QTRY_COMPARE(f.lineText(0, "lineWholesaleHint"), QStringLiteral("+3 para mayoreo ($ 990 c/u)"));
        f.tapInLine(0, "lineMinus");
        QTRY_COMPARE(f.lineText(0, "lineQuantity"), QStringLiteral("2"));
        // Goes from 2 to 6 units one press at a time. Waiting for each new quantity keeps a press
        // from landing on a row that is still being updated.
        for (int i = 0; i < 4; ++i) {
            f.tapInLine(0, "linePlus");
            QTRY_COMPARE(f.lineText(0, "lineQuantity"), QString::number(3 + i));
        }
        // At 6 units the wholesale price holds.
        QCOMPARE(f.lineText(0, "lineMayoreoBadge"), QStringLiteral("MAYOREO"));
        QCOMPARE(f.lineText(0, "lineListPrice"), QStringLiteral("$ 1.190"));
        QCOMPARE(f.lineText(0, "lineEffectivePrice"), QStringLiteral("$ 990 c/u"));
        // 6 x 990 = 5940. The savings on the next line are 6 x (1190 - 990) = 1200.
        QCOMPARE(f.lineText(0, "lineTotal"), QStringLiteral("$ 5.940"));
        QCOMPARE(f.lineText(0, "lineSavings"), QStringLiteral("-$ 1.200"));
        QVERIFY(f.shown("savingsRow"));
        QCOMPARE(f.text("savingsAmount"), QStringLiteral("- $ 1.200"));

        // A promotion lowers the line's price; the ticket counts lines, not units.
        f.tapProduct("Jugo de naranja");
        QTRY_COMPARE(f.text("cartCountBadge"), QStringLiteral("2"));
        QCOMPARE(f.lineText(1, "lineTotal"), QStringLiteral("$ 1.990"));
        // 5940 for the water and 1990 for the juice at its promotion price instead of 2490.
        QCOMPARE(f.text("totalLabel"), QStringLiteral("$ 7.930"));
        shot(f.nav(), "counter_cart_wholesale");

        // An out-of-stock tile takes no tap.
        f.tapProduct("Cerveza artesanal");
        // There is no event to wait for when nothing should happen, so the loop runs briefly to
        // let an unwanted addition come through.
        QTest::qWait(30);
        QCOMPARE(f.pos().cart().size(), 2);

        // Minus at 1 removes the line; the trash removes another.
        f.tapInLine(1, "lineMinus");
        // Row 1 goes first, which leaves row 0 with its number for the next tap.
        QTRY_COMPARE(f.pos().cart().size(), 1);
        f.tapInLine(0, "lineRemove");
        QTRY_VERIFY(f.shown("cartEmpty"));
        QVERIFY(!f.shown("savingsRow"));
    }

    // Prices include the tax of 19 percent: 11900 / 1.19 = 10000 net, and the remaining 1900 is
    // the tax.
    void totalsSplitNetAndVat() {
        Counter f;
        QVERIFY(f.open());
        f.tapCategory(2);
        // Waits for the new category's tiles, because tapProduct() searches only what the grid
        // holds at that moment.
        QTRY_COMPARE(f.grid()->gridModel()->product(1).nombre, QStringLiteral("Té de hojas"));
        f.tapProduct("Té de hojas");
        QTRY_COMPARE(f.text("totalLabel"), QStringLiteral("$ 11.900"));
        QCOMPARE(f.text("netoIvaLabel"), QStringLiteral("Neto: $ 10.000  •  IVA: $ 1.900"));
    }

    void customisedProductMakesALineOfItsOwn() {
        Counter f;
        QVERIFY(f.open());
        f.tapCategory(2);
        QTRY_COMPARE(f.text("productCountLabel"), QStringLiteral("2 ÍTEMS"));
        // Makes the same choices twice. Waiting for the dialog to close and for the line to be
        // there keeps the second round from finding the first round's dialog.
        for (int round = 0; round < 2; ++round) {
            f.tapProduct("Café latte");
            QTRY_VERIFY(f.modals()->findDialog("productCustomizationDialog"));
            // The second variant, then the second option of the first group and the first option
            // of the second group: Grande, Vegetal and Crema.
            f.tapInDialog("productCustomizationDialog", "variantChip_1");
            f.tapInDialog("productCustomizationDialog", "optionChip_0_1");
            f.tapInDialog("productCustomizationDialog", "optionCheck_1_0");
            if (round == 0)
                shot(f.nav(), "counter_customization_dialog");
            f.tapInDialog("productCustomizationDialog", "customizationConfirm");
            QTRY_VERIFY(!f.modals()->findDialog("productCustomizationDialog"));
            QTRY_COMPARE(f.pos().cart().size(), round + 1);
        }
        // The same choices again make a second line.
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(f.lineText(row, "lineCambios"), QStringLiteral("Leche: Vegetal • Extras: Crema"));
            QCOMPARE(f.lineText(row, "lineAdicionales"), QStringLiteral("+ Grande"));
            // 3200 for Grande, 400 for Vegetal and 300 for Crema make 3900; the base price of 2200
            // is replaced and not added.
            QCOMPARE(f.lineText(row, "lineTotal"), QStringLiteral("$ 3.900"));
        }
        shot(f.nav(), "counter_cart_customised");
    }

    void weighedProductTakesTheTypedWeight() {
        Counter f;
        QVERIFY(f.open(QSize(1024, 768)));
        f.tapCategory(1);
        QTRY_COMPARE(f.text("productCountLabel"), QStringLiteral("2 ÍTEMS"));
        f.tapProduct("Marraqueta");
        QTRY_VERIFY(f.modals()->findDialog("weighingDialog"));
        // The weight starts with the point, so this also covers a weight typed without a leading
        // zero: ".5" is taken as 0.5.
        f.tapInDialog("weighingDialog", "key_point");
        f.tapInDialog("weighingDialog", "key_5");
        shot(f.nav(), "counter_weighing_dialog_1024x768");
        f.tapInDialog("weighingDialog", "weighingAdd");
        QTRY_COMPARE(f.pos().cart().size(), 1);
        QCOMPARE(f.lineText(0, "lineQuantity"), QStringLiteral("0.50kg"));
        QCOMPARE(f.lineText(0, "linePricePerUnit"), QStringLiteral("$ 2.990 / kg"));
        // 0.5 x 2990 = 1495. The quantity is shown with two decimals and the unit, where plain
        // products show a bare whole number.
        QCOMPARE(f.lineText(0, "lineTotal"), QStringLiteral("$ 1.495"));
        QVERIFY(f.line(0)->findChild<QLabel*>("lineScaleIcon"));

        // A weighed product never merges; its steps are a tenth.
        f.tapProduct("Marraqueta");
        QTRY_VERIFY(f.modals()->findDialog("weighingDialog"));
        f.tapInDialog("weighingDialog", "key_point");
        f.tapInDialog("weighingDialog", "key_5");
        f.tapInDialog("weighingDialog", "weighingAdd");
        // The same product and the same weight give a second line, so each weighing stays separate
        // on the ticket.
        QTRY_COMPARE(f.pos().cart().size(), 2);
        f.tapInLine(1, "lineMinus");
        // One press of minus goes from 0.50 to 0.40. On a line of plain units it would take a
        // whole unit, and at 1 it would remove the line.
        QTRY_COMPARE(f.lineText(1, "lineQuantity"), QStringLiteral("0.40kg"));
        f.tapInLine(1, "linePlus");
        QTRY_COMPARE(f.lineText(1, "lineQuantity"), QStringLiteral("0.50kg"));
        shot(f.nav(), "counter_cart_weighed_1024x768");
    }

    void offCatalogueItemFromTheHeader() {
        Counter f;
        QVERIFY(f.open());
        tapOn(f.nav(), f.find<QPushButton>("genericItemButton"));
        QTRY_VERIFY(f.modals()->findDialog("genericItemDialog"));
        QTest::keyClicks(f.inDialog<QLineEdit>("genericItemDialog", "genericDescription"), "Bolsa de hielo");
        QTest::keyClicks(f.inDialog<QLineEdit>("genericItemDialog", "genericPrice"), "1500");
        auto* quantity = f.inDialog<QLineEdit>("genericItemDialog", "genericQuantity");
        // The field comes with a quantity in it. Selecting it makes the typed 2 replace that value
        // instead of being written next to it.
        quantity->selectAll();
        QTest::keyClicks(quantity, "2");
        f.tapInDialog("genericItemDialog", "genericConfirm");
        QTRY_COMPARE(f.pos().cart().size(), 1);
        QCOMPARE(f.lineText(0, "lineName"), QStringLiteral("Bolsa de hielo"));
        // 2 x 1500 = 3000, for an item that has no entry in the catalogue.
        QCOMPARE(f.lineText(0, "lineTotal"), QStringLiteral("$ 3.000"));
        QVERIFY(f.line(0)->findChild<QLabel*>("lineGenericIcon"));
    }

    // Takes one line through the ways a note can change: saved, abandoned, saved blank and
    // removed. The dialog works on a text of its own, and the cart is read after each step to see
    // whether it changed.
    void noteDialogChangesTheNoteOnlyWhenSaved() {
        Counter f;
        QVERIFY(f.open());
        f.tapProduct("Agua mineral");
        QTRY_VERIFY(f.line(0));
        // The button carries its state in a property, so the test does not depend on its colour or
        // icon.
        QVERIFY(!f.line(0)->findChild<QWidget*>("lineNoteButton")->property("hasNote").toBool());

        f.tapInLine(0, "lineNoteButton");
        QTRY_VERIFY(f.modals()->findDialog("cartNoteDialog"));
        auto* field = f.inDialog<QPlainTextEdit>("cartNoteDialog", "noteField");
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(f.inDialog<QLabel>("cartNoteDialog", "noteLineName")->text(),
                 QStringLiteral("Agua mineral"));
        // Without a note the remove button is not created at all, whereas the clear button exists
        // and is hidden while the field is empty; hence the two different checks.
        QVERIFY(!f.inDialog("cartNoteDialog", "noteRemoveButton"));
        QVERIFY(!f.inDialog("cartNoteDialog", "noteClearButton")->isVisible());
        f.tapInDialog("cartNoteDialog", "noteChip0");
        f.tapInDialog("cartNoteDialog", "noteChip7");
        // The first chip a second time: its phrase is already in the text, so it is neither
        // repeated nor taken out.
        f.tapInDialog("cartNoteDialog", "noteChip0");
        QCOMPARE(field->toPlainText(), QStringLiteral("Para llevar, Urgente"));
        QVERIFY(f.inDialog("cartNoteDialog", "noteClearButton")->isVisible());
        shot(f.nav(), "counter_note_dialog");
        // Nothing reaches the line before "Guardar".
        QVERIFY(!f.pos().cart().first().indicaciones());
        f.tapInDialog("cartNoteDialog", "noteSaveButton");
        QTRY_VERIFY(!f.modals()->findDialog("cartNoteDialog"));
        QTRY_COMPARE(f.lineText(0, "lineNote"), QStringLiteral("Obs: Para llevar, Urgente"));
        QVERIFY(f.line(0)->findChild<QWidget*>("lineNoteButton")->property("hasNote").toBool());
        shot(f.nav(), "counter_cart_note");

        // A tap outside keeps the old note.
        f.tapInLine(0, "lineNoteArea");
        QTRY_VERIFY(f.modals()->findDialog("cartNoteDialog"));
        QVERIFY(f.inDialog("cartNoteDialog", "noteRemoveButton"));
        f.inDialog<QPlainTextEdit>("cartNoteDialog", "noteField")->setPlainText("Otra cosa");
        // The dialog's parent covers the window behind it. A point near its corner lies outside
        // the dialog, so the tap counts as one beside it.
        QWidget* barrier = f.modals()->findDialog("cartNoteDialog")->parentWidget();
        tapAt(f.nav(), barrier->mapTo(f.nav(), QPoint(5, 5)));
        QTRY_VERIFY(!f.modals()->findDialog("cartNoteDialog"));
        // The edited text was thrown away with the dialog. Dereferencing is sound here because the
        // note saved earlier is still set.
        QCOMPARE(*f.pos().cart().first().indicaciones(), QStringLiteral("Para llevar, Urgente"));

        // Blanks saved leave no note; "Quitar nota" takes a note away.
        f.tapInLine(0, "lineNameArea");
        QTRY_VERIFY(f.modals()->findDialog("cartNoteDialog"));
        // Empties the old text before the blanks are typed, so the saved text holds nothing but
        // spaces and the line ends with no note instead of an empty one.
        f.tapInDialog("cartNoteDialog", "noteClearButton");
        QTest::keyClicks(f.inDialog<QPlainTextEdit>("cartNoteDialog", "noteField"), "   ");
        f.tapInDialog("cartNoteDialog", "noteSaveButton");
        QTRY_VERIFY(!f.pos().cart().first().indicaciones());
        QTRY_VERIFY(!f.line(0)->findChild<QWidget*>("lineNoteButton")->property("hasNote").toBool());

        // Sets the note through the view model by the line's id, which spares another round
        // through the dialog; the remove button needs a note to be there.
        f.pos().updateItemIndicaciones(f.pos().lineIdAt(0), QStringLiteral("Sin sal"));
        f.tapInLine(0, "lineNoteButton");
        QTRY_VERIFY(f.modals()->findDialog("cartNoteDialog"));
        f.tapInDialog("cartNoteDialog", "noteRemoveButton");
        QTRY_VERIFY(!f.pos().cart().first().indicaciones());
    }

    void documentChipsOnlyWithElectronicDocuments_data() {
        QTest::addColumn<bool>("dte");
        QTest::newRow("modulo_dte on") << true;
        QTest::newRow("modulo_dte off") << false;
    }
    void documentChipsOnlyWithElectronicDocuments() {
        QFETCH(bool, dte);
        Counter f(Modulos{dte, true});
        QVERIFY(f.open());
        QCOMPARE(f.shown("dteChips"), dte);
        if (!dte) {
            // Without the module the sale is a plain ticket, and there are no chips to change
            // that.
            QCOMPARE(f.pos().tipoDte(), TipoDte::Ticket);
            return;
        }
        QCOMPARE(f.text("dteChip39"), QStringLiteral("BOLETA (39)"));
        QCOMPARE(f.text("dteChip33"), QStringLiteral("FACTURA (33)"));
        QCOMPARE(f.text("dteChip0"), QStringLiteral("TICKET"));
        // With the module on, the boleta is chosen before the cashier touches anything.
        QVERIFY(f.find<QWidget>("dteChip39")->property("selected").toBool());
        // Starts from 39 and taps 33, 0 and 39, so each tap is a real change and the last one
        // returns to the start.
        for (int code : {33, 0, 39}) {
            tapOn(f.nav(), f.find<QWidget>(QStringLiteral("dteChip%1").arg(code)));
            QTRY_COMPARE(f.pos().tipoDte(), tipoDteDeCodigo(code));
            // Looks at the three chips after each tap, because two chips marked at once would pass
            // a check of the tapped one alone.
            for (int other : {39, 33, 0})
                QCOMPARE(
                    f.find<QWidget>(QStringLiteral("dteChip%1").arg(other))->property("selected").toBool(),
                    other == code);
        }
        tapOn(f.nav(), f.find<QWidget>("dteChip33"));
        shot(f.nav(), "counter_document_chips");
    }

    void limpiarEmptiesTheCartAtOnce() {
        Counter f;
        QVERIFY(f.open());
        f.tapProduct("Agua mineral");
        f.tapProduct("Jugo de naranja");
        QTRY_COMPARE(f.pos().cart().size(), 2);
        tapOn(f.nav(), f.find<QPushButton>("cartClearButton"));
        QTRY_VERIFY(f.pos().cart().isEmpty());
        // No confirmation is asked for: the lines go with the tap itself.
        QVERIFY(f.modals()->count() == 0);
        QVERIFY(f.shown("cartEmpty"));
        QVERIFY(!f.shown("cartCountBadge"));
        QVERIFY(!f.shown("cartClearButton"));
        QCOMPARE(f.text("totalLabel"), QStringLiteral("$ 0"));
    }

    void closedShiftShowsTheBanner_data() {
        QTest::addColumn<bool>("turnos");
        QTest::addColumn<bool>("banner");
        QTest::newRow("shift module on") << true << true;
        QTest::newRow("shift module off") << false << false;
    }
    void closedShiftShowsTheBanner() {
        QFETCH(bool, turnos);
        QFETCH(bool, banner);
        // The office reports no shift in both rows, so the module switch alone decides about the
        // banner.
        Counter f(Modulos{true, turnos}, false);
        QVERIFY(f.open());
        QCOMPARE(f.shown("shiftBanner"), banner);
        if (banner)
            QCOMPARE(f.text("shiftBannerText"),
                     QStringLiteral("Caja cerrada: Se solicitará apertura antes de cobrar."));
        // The pay button offers to open the shift before charging.
        QVERIFY(f.shown("payButton"));
        // A shift opened elsewhere takes the banner away.
        f.office.onJson("POST", kTurnoActivo, turnoAbierto());
        // Asks for the shift again through the view model, as nothing on this screen was pressed.
        // The new answer has to be registered before this call.
        orvia::test::waitFor(f.app->context().turnoViewModel().verificarTurnoActivo(10));
        QTRY_VERIFY(!f.shown("shiftBanner"));
    }

    // Three widths cover the full, the compact and the very compact bar. Its height is 64, 60 and
    // 60, and 56 for each of them in a window 650 high, so the height depends on both sides of the
    // window.
    void headerToolsFollowTheWidth_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("turnos");
        QTest::addColumn<bool>("shiftOpen");
        QTest::addColumn<int>("barHeight");
        QTest::addColumn<bool>("cashier");
        QTest::addColumn<QString>("generic");
        QTest::addColumn<QString>("badge"); // empty: no shift badge and no drawer
        QTest::addColumn<bool>("menu");
        const QString wide = QStringLiteral("+ Venta Libre / Varios");
        const QString narrow = QStringLiteral("+ Varios");
        QTest::newRow("1300 shift open")
            << QSize(1300, 768) << true << true << 64 << true << wide << "TURNO #12 ABIERTO" << false;
        QTest::newRow("1100 shift open")
            << QSize(1100, 768) << true << true << 60 << true << narrow << "#12 ABIERTO" << false;
        QTest::newRow("900 shift open")
            << QSize(900, 768) << true << true << 60 << false << narrow << "#12" << true;
        QTest::newRow("900 no shift")
            << QSize(900, 768) << true << false << 60 << false << narrow << "" << true;
        // The office still reports an open shift in the rows with the module off. The badge and
        // the drawer stay away all the same, because the module decides before the shift does.
        QTest::newRow("1300 shifts off")
            << QSize(1300, 768) << false << true << 64 << true << wide << "" << false;
        QTest::newRow("900 shifts off")
            << QSize(900, 768) << false << true << 60 << false << narrow << "" << true;
        QTest::newRow("1300 low window")
            << QSize(1300, 650) << true << true << 56 << true << wide << "TURNO #12 ABIERTO" << false;
        QTest::newRow("1100 low window")
            << QSize(1100, 650) << true << true << 56 << true << narrow << "#12 ABIERTO" << false;
        QTest::newRow("900 low window")
            << QSize(900, 650) << true << true << 56 << false << narrow << "#12" << true;
    }
    void headerToolsFollowTheWidth() {
        QFETCH(QSize, size);
        QFETCH(bool, turnos);
        QFETCH(bool, shiftOpen);
        QFETCH(int, barHeight);
        QFETCH(bool, cashier);
        QFETCH(QString, generic);
        QFETCH(QString, badge);
        QFETCH(bool, menu);
        Counter f(Modulos{true, turnos}, shiftOpen);
        QVERIFY(f.open(size));
        // Polled, since the bar takes its new height only after the resize has gone through the
        // layout.
        QTRY_COMPARE(f.find<QWidget>("topHeaderBar")->height(), barHeight);
        QCOMPARE(f.text("headerTitle"), QStringLiteral("CENTRO"));
        QCOMPARE(f.shown("headerCashierRow"), cashier);
        QCOMPARE(f.text("genericItemButton"), generic);
        // An empty badge in the row stands for a hidden one, and the drawer button comes and goes
        // with it.
        QCOMPARE(f.shown("shiftBadge"), !badge.isEmpty());
        QCOMPARE(f.shown("drawerButton"), !badge.isEmpty());
        if (!badge.isEmpty())
            QCOMPARE(f.text("shiftBadgeText"), badge);
        QCOMPARE(f.shown("toolsMenuButton"), menu);
        // History, settings and sync sit in the menu when the bar is very compact.
        QCOMPARE(f.shown("syncButton"), !menu);
        QCOMPARE(f.shown("settingsButton"), !menu);
        QVERIFY(f.shown("logoutButton"));
        QCOMPARE(f.find<QToolButton>("logoutButton")->toolTip(), QStringLiteral("Cerrar Sesión"));
        shot(f.nav(),
             QStringLiteral("header_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        if (!menu)
            return;
        tapOn(f.nav(), f.find<QToolButton>("toolsMenuButton"));
        // The menu is looked up by name below the window, as it opens as a popup and not as a
        // dialog of the modal host.
        auto* popup = f.nav()->findChild<QMenu*>("toolsMenu");
        QTRY_VERIFY(popup->isVisible());
        QStringList entries;
        QAction* syncEntry = nullptr;
        // Hidden actions stay in the menu's list and have to be skipped. The sync entry is
        // recognised by its data, so a change of wording does not break the search for it.
        for (QAction* a : popup->actions()) {
            if (!a->isVisible())
                continue;
            entries << a->text();
            if (a->data().toString() == QLatin1String("sync"))
                syncEntry = a;
        }
        // The history is always offered; petty cash and the accounts come with the open shift's tools.
        QStringList expected{"Historial de Ventas (PIN)"};
        if (shiftOpen && turnos)
            expected << "Movimientos Caja Chica";
        // Among the rows that have the menu, this holds in the same cases as the condition above:
        // the module is on and the shift is open.
        if (!badge.isEmpty())
            expected << "Cuentas Corrientes / Fiados";
        expected << "Sincronizar Catálogo"
                 << "Configuración del Sistema";
        QCOMPARE(entries, expected);
        QVERIFY(syncEntry);
        const int loads = f.office.countTo(kCatalogo);
        // trigger() runs the action without a click and leaves the popup open, so it is closed by
        // hand before the notice is looked for.
        syncEntry->trigger();
        popup->close();
        QTRY_VERIFY(f.snacks()->isShowing());
        QCOMPARE(f.snacks()->currentText(), QStringLiteral("¡Datos y catálogo sincronizados con éxito!"));
        // Only asks for more loads than before; the exact number is left to the test of the sync
        // button.
        QVERIFY(f.office.countTo(kCatalogo) > loads);
    }

    // Two names at each of five widths, and one case without a shift. The long name presses on the
    // row of tools, and the narrow widths do so as well.
    void everyHeaderToolIsWithinReach_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("shiftOpen");
        const QString longName = QStringLiteral("María Fernanda de los Ángeles Administradora General");
        for (int width : {1000, 1024, 1280, 1366, 1920}) {
            QTest::addRow("%d short name", width) << width << QStringLiteral("Ana") << true;
            QTest::addRow("%d long name", width) << width << longName << true;
        }
        QTest::newRow("1024 long name no shift") << 1024 << longName << false;
    }
    void everyHeaderToolIsWithinReach() {
        QFETCH(int, width);
        QFETCH(QString, user);
        QFETCH(bool, shiftOpen);
        Counter f(Modulos{}, shiftOpen);
        // Has to be set before open(), which writes the name into the stored login.
        f.userName = user;
        QVERIFY(f.open({width, 768}));
        // Builds the list of tools this state must offer: the shift's own tools while it is open,
        // or the button that opens one.
        QStringList tools{"modeRetailButton", "modeMesasButton", "genericItemButton"};
        if (shiftOpen)
            tools << "shiftBadge"
                  << "drawerButton"
                  << "pettyCashButton"
                  << "cuentasButton"
                  << "cierreZButton";
        else
            QTRY_VERIFY(f.shown("abrirCajaButton"));
        if (!shiftOpen)
            tools << "abrirCajaButton";
        tools << "historyButton"
              << "settingsButton"
              << "syncButton"
              << "logoutButton";
        // Lets pending layouts run, since the checks below work with positions on screen.
        QCoreApplication::processEvents();
        // Where the row does not fit whole it is cut at its start: the logout always shows.
        QVERIFY(shownWhole(f.nav(), f.find<QWidget>("logoutButton")));
        for (const QString& name : tools)
            QVERIFY2(reachable(f.nav(), f.find<QWidget>(name)), qPrintable(name));
        // The cashier's line gives way, but keeps the whole text for whoever reads it.
        QCOMPARE(f.text("headerCashier"), QStringLiteral("Cajero: ") + user + QStringLiteral(" • v1.0.11"));
        scrollIntoView(f.find<QWidget>("logoutButton"));
        shot(f.nav(), QStringLiteral("header_reach_") +
                          QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));

        // Being visible is not enough: the button is pressed and the whole logout has to follow.
        tapOn(f.nav(), f.find<QToolButton>("logoutButton"));
        QTRY_VERIFY(f.modals()->findDialog("alertDialog"));
        f.tapInDialog("alertDialog", "logoutConfirm");
        QTRY_COMPARE(f.pageName(), QStringLiteral("loginScreen"));
    }

    void syncReportsTheCatalogueOutcome_data() {
        QTest::addColumn<bool>("catalogFails");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("duration");
        QTest::newRow("catalogue loaded")
            << false << "¡Datos y catálogo sincronizados con éxito!" << QColor::fromRgba(0xFF16A34A) << 2000;
        QTest::newRow("catalogue failed")
            << true << "Error al cargar catálogo." << QColor::fromRgba(0xFFD32F2F) << 4000;
    }
    void syncReportsTheCatalogueOutcome() {
        QFETCH(bool, catalogFails);
        QFETCH(QString, message);
        QFETCH(QColor, color);
        QFETCH(int, duration);
        Counter f;
        QVERIFY(f.open());
        const int loads = f.office.countTo(kCatalogo);
        // The failure is a 500 with a message of its own, yet the notice expected above is the
        // general one about the catalogue.
        Reply reply = catalogFails ? Reply::json(Json{{"message", "Sucursal inactiva"}}, 500)
                                   : Reply::json(catalogo(Modulos{}));
        // The delay keeps the sync running long enough to see the disabled button and the spinner
        // and to press again. The slow answer is registered after open(), so the start-up is not
        // slowed.
        reply.delayMs = 150;
        f.office.on("POST", kCatalogo, reply);

        auto* sync = f.find<QToolButton>("syncButton");
        tapOn(f.nav(), sync);
        QTRY_VERIFY(!sync->isEnabled());
        QVERIFY(f.find<QWidget>("syncSpinner")->isVisible());
        tapOn(f.nav(), sync); // pressed again while it runs: nothing
        QTRY_VERIFY(f.snacks()->isShowing());
        QCOMPARE(f.snacks()->currentText(), message);
        QCOMPARE(f.snacks()->currentBackground(), color);
        QCOMPARE(f.snacks()->currentDurationMs(), duration);
        QVERIFY(sync->isEnabled());
        QVERIFY(!f.find<QWidget>("syncSpinner")->isVisible());
        // The sync's own load, then the refresh it runs.
        QTRY_VERIFY(!f.screen()->initRunning());
        // Exactly two in both rows. A second press that got through would add to this number, and
        // so would a repeated refresh.
        QCOMPARE(f.office.countTo(kCatalogo), loads + 2);
        // A failed load keeps the catalogue that was there.
        QCOMPARE(f.pos().categorias().size(), 3);
    }

    void drawerReportsThePulse_data() {
        QTest::addColumn<int>("mode"); // TcpPrinterFake::Mode
        QTest::addColumn<QString>("message");
        QTest::addColumn<QColor>("color");
        QTest::newRow("printer takes the pulse")
            << int(TcpPrinterFake::Mode::Accept) << "Gaveta abierta." << QColor::fromRgba(0xFF16A34A);
        QTest::newRow("printer refuses") << int(TcpPrinterFake::Mode::Refuse) << "No se pudo abrir la gaveta."
                                         << QColor::fromRgba(0xFFD32F2F);
    }
    void drawerReportsThePulse() {
        QFETCH(int, mode);
        QFETCH(QString, message);
        QFETCH(QColor, color);
        // The row carries the mode as a plain int and it is turned back into the enum here.
        TcpPrinterFake printer{static_cast<TcpPrinterFake::Mode>(mode)};
        QVERIFY(printer.start());
        Counter f;
        QVERIFY(f.open());
        PrinterConfig config;
        config.connectionType = QStringLiteral("red");
        config.ip = TcpPrinterFake::host();
        // The port is read after start(), when the fake is listening, and the settings have to be
        // saved before the drawer is pressed.
        config.port = printer.port();
        QVERIFY(orvia::test::waitFor(f.app->printer()->saveSettings(config)));

        auto* drawer = f.find<QToolButton>("drawerButton");
        QCOMPARE(drawer->toolTip(), QStringLiteral("Abrir Gaveta RJ11"));
        tapOn(f.nav(), drawer);
        QTRY_COMPARE(f.snacks()->currentText(), message);
        QCOMPARE(f.snacks()->currentBackground(), color);
        // One second for success and failure alike, shorter than the notices of the sync.
        QCOMPARE(f.snacks()->currentDurationMs(), 1000);
        if (mode == int(TcpPrinterFake::Mode::Accept)) {
            QVERIFY(printer.waitForJobs(1));
            // Compares with the service's own constant, so the whole job has to be the pulse with
            // nothing printed around it. The refusing printer gets no job to compare.
            QCOMPARE(printer.lastJob(), PrinterService::kDrawerPulse);
        }
    }

    // The cart decides whether the button can be pressed, and the shift decides its text. A closed
    // shift changes the text only while the module is on, which the last row shows.
    void payButtonFollowsCartAndShift_data() {
        QTest::addColumn<bool>("turnos");
        QTest::addColumn<bool>("shiftOpen");
        QTest::addColumn<bool>("withLine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty cart") << true << true << false << "COBRAR ($ 0)" << false;
        QTest::newRow("open shift") << true << true << true << "COBRAR ($ 1.190)" << true;
        QTest::newRow("closed shift") << true << false << true << "ABRIR CAJA Y COBRAR" << true;
        QTest::newRow("shift module off") << false << false << true << "COBRAR ($ 1.190)" << true;
    }
    void payButtonFollowsCartAndShift() {
        QFETCH(bool, turnos);
        QFETCH(bool, shiftOpen);
        QFETCH(bool, withLine);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        Counter f(Modulos{true, turnos}, shiftOpen);
        QVERIFY(f.open());
        // The pay button asks this test instead of the screen for the checkout.
        int charged = 0;
        auto* cart = f.find<CartPanel>("cartPanel");
        // The null receiver and null method drop the signal's connections to whatever receiver,
        // the screen's included. The tap then raises the counter below and opens neither checkout
        // nor shift dialog.
        QObject::disconnect(cart, &CartPanel::checkoutRequested, nullptr, nullptr);
        QObject scope; // ends the connection before the locals it writes
        QObject::connect(cart, &CartPanel::checkoutRequested, &scope, [&charged] { ++charged; });
        if (withLine)
            f.tapProduct("Agua mineral");
        auto* pay = f.find<QPushButton>("payButton");
        QTRY_COMPARE(pay->text(), text);
        QVERIFY(f.shown("payButton"));
        QCOMPARE(pay->isEnabled(), enabled);
        // Tapped in the disabled case as well, where the expected number of requests is zero.
        tapOn(f.nav(), pay);
        QCOMPARE(charged, enabled ? 1 : 0);
    }

    // Covers the ways a key can go: a fast burst taken as a scan, slow typing left to the field,
    // and keys that belong to an open dialog.
    void scannerKeysReachTheFocusedFieldOnce() {
        Counter f;
        QVERIFY(f.open());
        auto* listener = f.screen()->findChild<BarcodeScannerListener*>();
        QVERIFY(listener);
        qint64 now = 100000;
        // The listener reads the time from this function, so the gaps between keys are those the
        // test sets and do not depend on the speed of the machine.
        listener->clock = [&now] { return now; };
        auto* field = f.find<QLineEdit>("productSearchField");
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        // Moves the clock before each key, so the first key has its distance from whatever came
        // earlier as well. 15 ms stands for a scanner and 400 ms for a hand.
        auto type = [&](const QString& text, int gapMs) {
            for (const QChar c : text) {
                now += gapMs;
                QTest::keyClick(field, c.toLatin1());
            }
        };
        // A burst ending in Enter: each key lands once in the field, the product once in the cart.
        type("7801", 15);
        QCOMPARE(field->text(), QStringLiteral("7801"));
        // The closing Enter belongs to the burst only if it comes as quickly as the characters
        // did.
        now += 15;
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(f.pos().cart().size(), 1);
        QCOMPARE(f.pos().cart().first().producto().nombre, QStringLiteral("Agua mineral"));
        // A quantity of 1 shows that the scan was handled once and not again by the field's own
        // Enter.
        QCOMPARE(f.pos().cart().first().cantidad(), 1.0);
        QCOMPARE(field->text(), QString());
        QCOMPARE(f.snacks()->currentText(), QStringLiteral("Agua mineral"));
        QCOMPARE(f.snacks()->currentBackground(), QColor::fromRgba(0xFF0F172A));
        QCOMPARE(f.snacks()->currentDurationMs(), 2000);
        QVERIFY(f.snacks()->currentWidget()->findChild<QLabel*>("scanNoticeBadge"));
        QCOMPARE(f.snacks()->currentWidget()->findChild<QLabel*>("scanNoticeDetail")->text(),
                 QStringLiteral("$ 1.190 · Código: 7801"));
        shot(f.nav(), "counter_scan_added");

        // Typed by hand, Enter goes on to the field, which submits it as a code.
        now += 1000;
        // The second of pause before this, and the wide gaps, keep these keys from being joined to
        // the scan. The product arrives by the field's submit signal, with the same result in the
        // cart.
        type("7802", 400);
        now += 400;
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(f.pos().cart().size(), 2);
        QCOMPARE(f.pos().cart().last().producto().nombre, QStringLiteral("Jugo de naranja"));
        QCOMPARE(field->text(), QString());

        // A code not in the catalogue.
        now += 1000;
        type("99999", 15);
        now += 15;
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(f.snacks()->currentText(),
                     QStringLiteral("Código \"99999\" no encontrado en el catálogo de esta sucursal."));
        QCOMPARE(f.snacks()->currentBackground(), QColor::fromRgba(0xFF7F1D1D));
        QCOMPARE(f.snacks()->currentDurationMs(), 3000);
        // An unknown code leaves the cart as it was; the notice is the only effect.
        QCOMPARE(f.pos().cart().size(), 2);
        shot(f.nav(), "counter_scan_not_found");

        // While a dialog is open the keys are the dialog's.
        f.tapInLine(0, "lineNoteButton");
        QTRY_VERIFY(f.modals()->findDialog("cartNoteDialog"));
        QTest::keyClick(f.inDialog("cartNoteDialog", "noteField"), Qt::Key_F4);
        // Outside a dialog F4 clears the cart, as shown further down, so two remaining lines mean
        // the shortcut did not act.
        QCOMPARE(f.pos().cart().size(), 2);
        f.modals()->findDialog("cartNoteDialog")->dismiss();
        // The dialog has to be gone before the next key, which would otherwise be held back in the
        // same way.
        QTRY_COMPARE(f.modals()->count(), 0);

        // F4 empties the cart at once; F1 with an empty cart asks for products.
        QTest::keyClick(field, Qt::Key_F4);
        QTRY_VERIFY(f.pos().cart().isEmpty());
        QTest::keyClick(field, Qt::Key_F1);
        QTRY_COMPARE(f.snacks()->currentText(),
                     QStringLiteral("Agregue productos al carrito antes de cobrar."));
        QCOMPARE(f.snacks()->currentDurationMs(), 4000);
    }

    void scannedLineComesIntoView() {
        Counter f;
        // The low window leaves little height for the cart, so twelve lines are sure to need
        // scrolling.
        QVERIFY(f.open({1024, 650}));
        auto* listener = f.screen()->findChild<BarcodeScannerListener*>();
        qint64 now = 100000;
        listener->clock = [&now] { return now; };
        auto* field = f.find<QLineEdit>("productSearchField");
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        auto* lines = f.find<QScrollArea>("cartLines");
        // Maps the line into the coordinates of the scroll area's viewport and asks for the whole
        // rectangle, so a line that is half cut off does not count.
        const auto inView = [lines](QWidget* line) {
            if (!line)
                return false;
            const QRect at(line->mapTo(lines->viewport(), QPoint(0, 0)), line->size());
            return lines->viewport()->rect().contains(at);
        };
        // Every weighed label is a line of its own, added at the end of the list.
        for (int i = 1; i <= 12; ++i) {
            // Thirteen digits: 2000021, then five that change with the round, then a 0. The first
            // round gives 2000021001000 and the twelfth 2000021012000, so no code comes twice.
            const QString code = QStringLiteral("2000021%1").arg(i * 100, 5, 10, QLatin1Char('0')) + "0";
            // The pause separates this burst from the one before; without it the two codes could
            // run together.
            now += 1000;
            for (const QChar c : code) {
                now += 15;
                QTest::keyClick(field, c.toLatin1());
            }
            now += 15;
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_COMPARE(f.pos().cart().size(), i);
            // The newest line is the last one, at index i - 1. It is polled because the scrolling
            // can only follow once the row has its place in the layout.
            QTRY_VERIFY2(inView(f.line(i - 1)), qPrintable(QStringLiteral("line %1").arg(i)));
        }
        // Shows that the list really had to scroll; with room for the twelve lines the check above
        // would hold without any scrolling.
        QVERIFY(lines->verticalScrollBar()->value() > 0);
        shot(f.nav(), "counter_scan_scrolled_1024x650");
    }

    // Does not use open(), which returns only when the start-up is over. Here the screen has to be
    // caught while its first load is still running.
    void startUpRunsOnceAtATime() {
        Counter f;
        Reply slow = Reply::json(catalogo(Modulos{}));
        // Keeps the first run busy long enough for the three extra calls to fall inside it.
        slow.delayMs = 200;
        f.office.on("POST", kCatalogo, slow);
        f.storeLogin();
        f.start();
        QTRY_VERIFY(f.screen());
        QVERIFY(f.office.waitForRequests(kCatalogo));
        QVERIFY(f.screen()->initRunning());
        QVERIFY(f.shown("counterLoading"));
        // On the first load the spinner takes the place of the counter, since there is no
        // catalogue to show.
        QVERIFY(!f.shown("counterLayout"));
        // Asked again three times while it runs: one more run after it, not three alongside.
        f.screen()->initData();
        f.screen()->initData();
        f.screen()->initData();
        // Created after the calls but before the event loop runs again, so the signal cannot slip
        // past it.
        QSignalSpy finished(f.screen(), &RetailPosScreen::initDataFinished);
        QVERIFY(finished.wait(5000));
        // Two loads for four requests to run. The signal marks the end of the follow-up run as
        // well, or the count would still be one here.
        QCOMPARE(f.office.countTo(kCatalogo), 2);
        QCOMPARE(f.office.countTo(kTurnoActivo), 2);
        QVERIFY(f.shown("counterLayout"));
        // A later load keeps the counter on screen.
        f.screen()->initData();
        QVERIFY(f.office.waitForRequests(kCatalogo, 3));
        QVERIFY(f.shown("counterLayout"));
    }

    // The cart belongs to a branch: its products and prices may not exist in the next one, so a
    // change of branch empties it and loads the catalogue and the shift anew.
    void anotherBranchStartsAfresh() {
        Counter f;
        QVERIFY(f.open());
        f.tapProduct("Agua mineral");
        QTRY_COMPARE(f.pos().cart().size(), 1);
        const int loads = f.office.countTo(kCatalogo);

        SucursalModel norte;
        norte.id = 20;
        norte.nombre = QStringLiteral("Norte");
        // The task is kept in a variable for the rest of the test, while its work goes on in the
        // event loop during the polls below.
        auto select = f.auth()->selectSucursal(norte);
        Q_UNUSED(select);
        QTRY_VERIFY(f.pos().cart().isEmpty());
        QVERIFY(f.office.waitForRequests(kCatalogo, loads + 1));
        // The last request must name the new branch; a refresh with the old id would pass the
        // count above.
        COMPARE_JSON(f.office.requestsTo(kCatalogo).last().json()["IdSucursal"], Json(20));
        QTRY_VERIFY(f.office.requestsTo(kTurnoActivo).last().json()["IdSucursal"] == Json(20));
        // The request is out before the answer is in, so the view model's own branch id is polled
        // to know that the new catalogue has arrived.
        QTRY_VERIFY(f.pos().catalogSucursalId() == 20);
        QTRY_COMPARE(f.text("headerTitle"), QStringLiteral("NORTE"));
    }

    void logoutAsksFirstAndEmptiesTheTicket() {
        Counter f;
        QVERIFY(f.open());
        f.tapProduct("Agua mineral");
        QTRY_COMPARE(f.pos().cart().size(), 1);

        tapOn(f.nav(), f.find<QToolButton>("logoutButton"));
        QTRY_VERIFY(f.modals()->findDialog("alertDialog"));
        QCOMPARE(f.inDialog<QLabel>("alertDialog", "alertTitle")->text(), QStringLiteral("¿Cerrar sesión?"));
        QCOMPARE(f.inDialog<QLabel>("alertDialog", "alertText")->text(),
                 QStringLiteral("Se cerrará la sesión actual en este terminal."));
        shot(f.nav(), "counter_logout_confirm");
        // Cancels first: the page and the cart must be untouched, and the button must work a
        // second time.
        f.tapInDialog("alertDialog", "logoutCancel");
        QTRY_COMPARE(f.modals()->count(), 0);
        QCOMPARE(f.pageName(), QStringLiteral("counterScreen"));
        QCOMPARE(f.pos().cart().size(), 1);

        tapOn(f.nav(), f.find<QToolButton>("logoutButton"));
        QTRY_VERIFY(f.modals()->findDialog("alertDialog"));
        f.tapInDialog("alertDialog", "logoutConfirm");
        QTRY_COMPARE(f.pageName(), QStringLiteral("loginScreen"));
        // The login takes the counter's place instead of lying on top of it, so there is no page
        // left to go back to.
        QCOMPARE(f.nav()->depth(), 1);
        // The view model outlives the page, so its cart is still there to read, and the next user
        // must not find the old lines in it.
        QVERIFY(f.pos().cart().isEmpty());
        QVERIFY(!f.auth()->user());
    }
};

QTEST_MAIN(RetailPosScreenTest)
#include "test_retail_pos_screen.moc"
