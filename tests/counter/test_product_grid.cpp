// The product grid and the category sidebar over a real counter view model loaded from a fake back
// office on 127.0.0.1, driven by taps and keys on the real widgets.

#include "data/repositories/catalog_repository.h"
#include "data/repositories/pos_repository.h"
#include "support/terminal_fixture.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/network_image.h"
#include "ui/common/theme.h"
#include "ui/counter/categories_sidebar.h"
#include "ui/counter/product_grid.h"
#include "ui/counter/product_grid_view.h"
#include "ui_test_helpers.h"
#include "viewmodels/counter/pos_view_model.h"
#include "wait_for.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <qcorotask.h>

using namespace orvia;
using namespace orvia::test;

namespace {

// load() queues its answer under this path, so it has to be the very path the view model's
// catalogue request is posted to.
const QString kCatalogo = QStringLiteral("/api/refreshProductosPorSucursal");

// Builds one product as the office sends it. The keys of extra are written after the three basic
// ones, so an extra that repeats a basic key replaces it; this is how a case adds stock, pictures
// or options without a new parameter.
Json producto(qint64 id, const char* nombre, double precio, Json extra = Json::object()) {
    Json p = {{"producto_id", id}, {"producto_nombre", nombre}, {"producto_precio", precio}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// The first category gives each behaviour a product of its own: plain, weighed with options,
// options with a promotion, out of stock, wholesale steps, and a flash price with a broken
// picture. The tests below count on its six products in this order and on exactly three non-empty
// picture names, so adding or moving a product changes their expected values.
Json catalogo(Json config = Json{{"EmphasisColor", "#2563EB"}, {"cardColor", "#FFFFFF"}}) {
    Json almacen = {
        {"Id", 10},
        {"categoria_nombre", "Almacén y abarrotes de la casa"},
        {"productos",
         Json::array({producto(1, "Pan Amasado", 1500, {{"producto_imagen", "pan.png"}, {"stock", 12}}),
                      producto(2, "Queso Mantecoso", 8990,
                               {{"es_pesable", 1},
                                {"unidad_medida", "kg"},
                                {"cambios", Json::array({{{"Corte", Json::array({"Láminas"})}}})}}),
                      producto(3, "Completo Italiano", 2500,
                               {{"cambios", Json::array({{{"Salsa", Json::array({"Mayo", "Ketchup"})}}})},
                                {"promocion", {{"nombre", "Martes"}, {"precio_final", 2000}}}}),
                      producto(4, "Queque de Leche", 3000, {{"stock", 0}, {"producto_imagen", "queque.png"}}),
                      producto(5, "Leche Entera 1L", 990,
                               {{"producto_codigo", "780001"},
                                {"escalas_mayoreo", Json::array({{{"desde", 6}, {"precio", 850}}})},
                                {"producto_imagen", ""}}),
                      producto(6, "Galletas de Avena", 1290,
                               {{"rescate_flash", {{"precio_final", 900}, {"etiqueta", "Vence pronto"}}},
                                {"producto_imagen", "roto.png"}})})}};
    // One of these two names contains "Leche", which lets the search test prove that a match comes
    // from a category other than the selected one.
    Json lacteos = {{"Id", 20},
                    {"categoria_nombre", "Lácteos"},
                    {"productos", Json::array({producto(7, "Yogur de Leche Natural", 450),
                                               producto(8, "Mantequilla", 1990)})}};
    return {{"Configuraciones", Json::array({config})}, {"categorias", Json::array({almacen, lacteos})}};
}

// One category of n products with an empty configuration object, so the grid works from its
// defaults. Prices run from 1001 to 1000 + n and ids from 1 to n, with no duplicates.
Json bigCategory(int n) {
    Json list = Json::array();
    // The pointer from c_str() stays valid for the whole call, because the temporary string lives
    // until the end of the full expression; producto() has put the text into the Json by then.
    for (int i = 1; i <= n; ++i)
        list.push_back(producto(i, ("Producto " + std::to_string(i)).c_str(), 1000 + i));
    return {{"Configuraciones", Json::array({Json::object()})},
            {"categorias", Json::array({{{"Id", 1}, {"categoria_nombre", "Todo"}, {"productos", list}}})}};
}

// Encodes a plain coloured image in memory. The buffer writes straight into bytes and has to be
// open for writing before save() is called, otherwise nothing is encoded.
QByteArray png(QSize size, QColor color) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// The counter's left two thirds: sidebar and grid, with the cart panel's room kept free.
struct Counter : TerminalFixture {
    // Declaration order matters from here on. The view model takes pointers to both repositories,
    // the loader takes the path of the temporary directory, and members are destroyed in reverse,
    // so the window goes before the loader and the view model.
    CatalogRepository catalog{api.get()};
    PosRepository pos{api.get()};
    PosViewModel vm{&catalog, &pos, storage.get(), device.get(), &address};
    QTemporaryDir cache;
    NetworkImageLoader loader{cache.path()};
    Navigator window;
    // Bound from the window's own host, so this reference has to stay declared after window.
    ModalHost& modals = *window.modalHost();
    QWidget* page = new QWidget;
    CategoriesSidebar* sidebar;
    ProductGrid* grid;

    // Registers the pictures first, then builds the row and shows the window. Nothing is loaded
    // here: a test sees the state before any catalogue until it calls load().
    explicit Counter(QSize size = {1366, 768}) {
        office.on("GET", "/img/productos/pan.png",
                  Reply::text(png({400, 300}, Qt::darkYellow), 200, "image/png"));
        office.on("GET", "/img/productos/queque.png",
                  Reply::text(png({300, 300}, Qt::darkRed), 200, "image/png"));
        // Answers with status 200 and an image content type but a body of plain text, so the
        // failure comes from decoding and not from the HTTP exchange.
        office.on("GET", "/img/productos/roto.png", Reply::text("no es una imagen", 200, "image/png"));
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        sidebar = new CategoriesSidebar(&vm, page);
        sidebar->setImageLoader(&loader);
        grid = new ProductGrid(&vm, window, page);
        grid->view()->cardDelegate()->setImageLoader(&loader);
        auto* cart = new QWidget(page);
        // Reserves the cart's width without building a cart. At 1366 it takes 380 and the sidebar
        // 170, leaving 816 for the grid; at 1024 it takes 310 and the sidebar 140, leaving 574.
        cart->setFixedWidth(size.width() >= 1050 ? 380 : 310);
        row->addWidget(sidebar);
        // The grid alone has a stretch factor, so it takes up the width that the sidebar and the
        // cart's column leave.
        row->addWidget(grid, 1);
        row->addWidget(cart);
        window.push(page);
        window.resize(size);
        window.show();
        // In a constructor a failed check only returns from the constructor. The failure is
        // recorded, but the test that built the Counter goes on with its next line.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // The answer has to be queued before the load starts, since the request takes it from the
    // queue. The call blocks until the coroutine is done and returns its result, so a test can
    // look at the grid straight afterwards.
    bool load(const Json& answer) {
        office.enqueue("POST", kCatalogo, Reply::json(answer));
        return orvia::test::waitFor(vm.loadCatalog(10));
    }
    ProductGridView* view() const { return grid->view(); }
    // Reads the names in model order, so a comparison with a list checks the order of the tiles as
    // well as their presence.
    QStringList shown() const {
        QStringList out;
        for (const ProductoModel* p : view()->gridModel()->products())
            out << p->nombre;
        return out;
    }
    // Gives -1 for a name that is not on show, and the first row where a name occurs twice.
    int rowOf(const QString& nombre) const { return int(shown().indexOf(nombre)); }
    // Taps the middle of the tile through the window, so the press travels the same way as a
    // finger's. It does not scroll first: the tile must already be in view, which the six products
    // of the first category are.
    void tapCard(const QString& nombre) {
        const int row = rowOf(nombre);
        QVERIFY2(row >= 0, qPrintable(nombre));
        const QRect r = view()->visualRect(view()->gridModel()->index(row));
        tapAt(&window, view()->viewport()->mapTo(&window, r.center()));
    }
    // The row's rectangle is in viewport coordinates and has to be mapped to the window, because
    // the tap is sent to the window and not to the list.
    void tapCategory(int row) {
        QListView* list = sidebar->list();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        tapAt(&window, list->viewport()->mapTo(&window, r.center()));
    }
    // Asks the delegate for a tile's picture with the URL, picture area and pixel ratio taken from
    // the tile itself. The product has to be on show, since its row is used as it comes.
    CardPicture picture(const QString& nombre) const {
        const int row = rowOf(nombre);
        const QRect r = view()->visualRect(view()->gridModel()->index(row));
        return view()->cardDelegate()->pictureFor(
            productCardState(view()->gridModel()->product(row), nullptr, &address).imagenUrl,
            ProductCard::pictureRect(QRectF(r)), view()->devicePixelRatioF());
    }
    // One string per line, such as "Queso Mantecoso x 1.5 @ 8990". The default number format drops
    // trailing zeros, so a quantity of 2.0 reads "2".
    QStringList cartLines() const {
        QStringList out;
        for (const CartItemModel& l : vm.cart())
            out << QStringLiteral("%1 x %2 @ %3").arg(l.nombre()).arg(l.cantidad()).arg(l.precioUnitario());
        return out;
    }
    // Handling one event can post others, for instance a layout that then asks for a repaint, so
    // one pass over the queue may leave the window half updated.
    void shot(const QString& name) {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        saveScreenshot(&window, name);
    }
};

} // namespace

// Each slot builds its own Counter or view, so no cart, search text or picture cache passes from
// one test to the next. The application's theme is what they share.
class ProductGridTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void showsTheFirstCategory() {
        Counter c;
        QVERIFY(c.load(catalogo()));
        QCOMPARE(c.shown(), (QStringList{"Pan Amasado", "Queso Mantecoso", "Completo Italiano",
                                         "Queque de Leche", "Leche Entera 1L", "Galletas de Avena"}));
        QCOMPARE(c.grid->countLabel()->text(), QStringLiteral("6 ÍTEMS"));
        QCOMPARE(c.grid->findChild<QLabel*>("scannerBadgeText")->text(), QStringLiteral("ESCÁNER ACTIVO"));
        QCOMPARE(c.grid->searchField()->placeholderText(),
                 QStringLiteral("Escanear código de barras con la pistola o buscar producto..."));
        QVERIFY(!c.grid->showsEmptyState());
        // The grid area is 1366 - 170 - 380 = 816 wide: four columns of the stored four.
        QCOMPARE(c.view()->columnCount(), 4);
        QCOMPARE(c.sidebar->width(), 170);
        QCOMPARE(c.sidebar->categoryModel()->rowCount(), 2);
        QCOMPARE(c.sidebar->categoryModel()->selectedRow(), 0);
        // The model hands the name out in upper case, accents included, while the office sends it
        // in mixed case.
        QCOMPARE(c.sidebar->list()->model()->index(0, 0).data().toString(),
                 QStringLiteral("ALMACÉN Y ABARROTES DE LA CASA"));

        // Pictures come in for the tiles in view; a picture that is not one shows the icon box; a
        // product without a picture asks for nothing.
        QTRY_COMPARE(c.picture("Pan Amasado").state, CardPicture::State::Ready);
        QTRY_COMPARE(c.picture("Galletas de Avena").state, CardPicture::State::Failed);
        // An empty picture name and, on the next line, a product with no picture key both end as
        // None, which is distinct from the Failed of a picture that was asked for.
        QCOMPARE(c.picture("Leche Entera 1L").state, CardPicture::State::None);
        QCOMPARE(c.picture("Queso Mantecoso").state, CardPicture::State::None);
        // Decoded at the tile's 200-pixel height, then kept scaled to the tile's picture area.
        QCOMPARE(c.loader.cached(QUrl(c.office.baseUrl() + "/img/productos/pan.png"), QSize(0, 200)).height(),
                 200);
        // Only the height of the area matters here, so the tile is placed at the origin instead of
        // at its place in the view.
        QCOMPARE(c.picture("Pan Amasado").pixmap.height(),
                 qRound(ProductCard::pictureRect(QRectF(QPointF(), c.view()->tileSize())).height()));
        int pictureRequests = 0;
        for (const Request& r : c.office.requests())
            pictureRequests += r.path.startsWith(QStringLiteral("/img/")) ? 1 : 0;
        // The three are pan, queque and roto. The polling above asked for the same pictures again
        // and again, so a total of three also shows that neither a ready nor a failed picture is
        // fetched twice.
        QCOMPARE(pictureRequests, 3);
        c.shot("product_grid");
    }

    // No load() here: this is what the cashier sees before the first answer. The sidebar falls
    // back to a colour of its own, no row is selected and the model has no configuration.
    void noConfigurationYet() {
        Counter c;
        QVERIFY(c.grid->showsEmptyState());
        QCOMPARE(c.grid->countLabel()->text(), QStringLiteral("0 ÍTEMS"));
        QCOMPARE(c.sidebar->backgroundColor(), QColor::fromRgba(0xFFE2E8F0));
        QVERIFY(c.sidebar->backgroundUrl().isEmpty());
        QCOMPARE(c.sidebar->categoryModel()->selectedRow(), -1);
        QVERIFY(!c.view()->gridModel()->config());
    }

    void sidebarPictureAndColours() {
        Counter c;
        c.office.on("GET", "/img/leftBars/fondo lateral.png",
                    Reply::text(png({600, 1200}, Qt::darkGreen), 200, "image/png"));
        // This configuration takes the place of the default argument instead of adding to it, so
        // the emphasis and card colours are not set in this test.
        QVERIFY(c.load(catalogo(
            {{"LeftBarBackgroundImage", "fondo lateral.png"}, {"LeftBarBackgroundColor", "#CBD5E1"}})));
        QCOMPARE(c.sidebar->backgroundColor(), QColor::fromRgba(0xFFCBD5E1));
        QTRY_VERIFY(c.sidebar->hasBackgroundPicture());
        // The name travels as one escaped path segment; the picture is decoded at the column's width.
        QCOMPARE(c.sidebar->backgroundUrl().toString(QUrl::FullyEncoded),
                 c.office.baseUrl() + "/img/leftBars/fondo%20lateral.png");
        // A zero in the size leaves that side free. The picture is 600 by 1200, and the loader is
        // asked for the copy decoded at a width of 170.
        QCOMPARE(c.loader.cached(c.sidebar->backgroundUrl(), QSize(170, 0)).width(), 170);
        c.shot("product_grid_sidebar_picture");
        // The selected row lies on the bar's own colour, not on the picture.
        QListView* list = c.sidebar->list();
        QTRY_COMPARE(c.sidebar->categoryModel()->selectedRow(), 0);
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // The picture has to be ready before this grab, which the wait further up makes sure of;
        // without it the check on the pixel would pass with no picture behind the row.
        const QImage drawn = c.sidebar->grab().toImage();
        const QPoint inside = list->viewport()->mapTo(c.sidebar, QPoint(row.left() + 12, row.center().y()));
        // The grabbed image is in device pixels and the point in widget pixels, so the point is
        // scaled by the image's ratio.
        const QColor under = drawn.pixelColor(inside * drawn.devicePixelRatio());
        // Qt's dark green has no red and no blue, while the bar's #CBD5E1 has red 203 and blue
        // 225. Demanding more than 150 of both tells the two apart and leaves room for a tint on
        // the selected row.
        QVERIFY2(under.blue() > 150 && under.red() > 150, qPrintable(under.name()));
    }

    // The rows at 1050 and 1049 sit on either side of the step between the two widths, so a change
    // from "at least" to "more than" would show.
    void sidebarWidthFollowsTheWindow_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("sidebar");
        QTest::newRow("1366") << 1366 << 170;
        QTest::newRow("1050") << 1050 << 170;
        QTest::newRow("1049") << 1049 << 140;
        QTest::newRow("1024") << 1024 << 140;
    }
    void sidebarWidthFollowsTheWindow() {
        QFETCH(int, windowWidth);
        QFETCH(int, sidebar);
        Counter c({windowWidth, 768});
        QVERIFY(c.load(catalogo()));
        QTRY_COMPARE(c.sidebar->width(), sidebar);
        if (windowWidth == 1024)
            c.shot("product_grid_1024");
    }

    void tappingACategory() {
        Counter c;
        QVERIFY(c.load(catalogo()));
        // Puts a search in force first, so that the tap has something to clear.
        QTest::keyClicks(c.grid->searchField(), "pan");
        c.tapCategory(1);
        QCOMPARE(c.vm.categoriaSeleccionadaIndex(), 1);
        QCOMPARE(c.sidebar->categoryModel()->selectedRow(), 1);
        // The category clears the search; the field keeps its text.
        QCOMPARE(c.vm.searchQuery(), QString());
        QCOMPARE(c.grid->searchField()->text(), QStringLiteral("pan"));
        QCOMPARE(c.shown(), (QStringList{"Yogur de Leche Natural", "Mantequilla"}));
        QCOMPARE(c.grid->countLabel()->text(), QStringLiteral("2 ÍTEMS"));
    }

    void searchFiltersAsYouType() {
        Counter c;
        QVERIFY(c.load(catalogo()));
        auto* clear = c.grid->findChild<QToolButton*>("searchClearButton");
        QVERIFY(clear);
        QVERIFY(!clear->isVisible());
        QTest::keyClicks(c.grid->searchField(), "LECHE");
        // Every category is searched.
        QCOMPARE(c.vm.searchQuery(), QStringLiteral("leche"));
        // The matches come in catalogue order, category by category, and not in order of how well
        // they match.
        QCOMPARE(c.shown(), (QStringList{"Queque de Leche", "Leche Entera 1L", "Yogur de Leche Natural"}));
        QCOMPARE(c.grid->countLabel()->text(), QStringLiteral("3 ÍTEMS"));
        QVERIFY(clear->isVisible());
        c.shot("product_grid_search");

        // The keys go after the text already in the field, which makes the search "LECHEzzz".
        QTest::keyClicks(c.grid->searchField(), "zzz");
        QVERIFY(c.grid->showsEmptyState());
        QCOMPARE(c.grid->findChild<QLabel*>("productGridEmptyText")->text(),
                 QStringLiteral("No se encontraron productos en esta categoría o búsqueda."));
        QCOMPARE(c.grid->countLabel()->text(), QStringLiteral("0 ÍTEMS"));
        c.shot("product_grid_empty");

        tapOn(&c.window, clear);
        QCOMPARE(c.grid->searchField()->text(), QString());
        QCOMPARE(c.vm.searchQuery(), QString());
        QVERIFY(!clear->isVisible());
        // With the search gone the grid is back to the six products of the selected category.
        QCOMPARE(c.shown().size(), 6);

        // A tap on a filled field selects it all, so the next code replaces it.
        QTest::keyClicks(c.grid->searchField(), "queso");
        tapOn(&c.window, c.grid->searchField());
        QTRY_COMPARE(c.grid->searchField()->selectedText(), QStringLiteral("queso"));
    }

    void enterSubmitsTheField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("submitted");
        QTest::newRow("a code, trimmed") << " 780001 " << QStringList{"780001"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << "   " << QStringList{};
    }
    // The field trims what was typed and stays silent when nothing is left. The whole list of
    // signals is compared, so a code submitted twice fails as well as one that is not submitted.
    void enterSubmitsTheField() {
        QFETCH(QString, typed);
        QFETCH(QStringList, submitted);
        Counter c;
        QVERIFY(c.load(catalogo()));
        QStringList bySignal;
        QObject scope; // ends the connection before the locals it writes
        QObject::connect(c.grid, &ProductGrid::barcodeSubmitted, &scope,
                         [&](const QString& code) { bySignal << code; });
        c.grid->searchField()->setFocus();
        QTest::keyClicks(c.grid->searchField(), typed);
        QTest::keyClick(c.grid->searchField(), Qt::Key_Return);
        QCOMPARE(bySignal, submitted);
        // After a processed code the screen empties the field and the search.
        c.grid->clearSearch();
        QCOMPARE(c.grid->searchField()->text(), QString());
        QCOMPARE(c.vm.searchQuery(), QString());
    }

    void tappingACard() {
        Counter c;
        QVERIFY(c.load(catalogo()));
        QStringList tapped;
        QObject scope; // ends the connection before the locals it writes
        QObject::connect(c.grid, &ProductGrid::productTapped, &scope,
                         [&](const ProductoModel& p) { tapped << p.nombre; });

        // A plain product enters the cart at once, twice on one line.
        c.tapCard("Pan Amasado");
        c.tapCard("Pan Amasado");
        QCOMPARE(tapped, (QStringList{"Pan Amasado", "Pan Amasado"}));
        QCOMPARE(c.cartLines(), QStringList{"Pan Amasado x 2 @ 1500"});
        QVERIFY(!c.modals.hasOpenDialogs());

        // Out of stock: nothing happens.
        c.tapCard("Queque de Leche");
        // The count is still two, so the grid did not even send the signal for this tile; it is
        // not the cart that turned the product away.
        QCOMPARE(tapped.size(), 2);
        QVERIFY(!c.modals.hasOpenDialogs());
        QCOMPARE(c.vm.cart().size(), 1);
    }

    void tapOpensTheRightDialog_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("line");
        // A weighed product with options is only weighed.
        QTest::newRow("weighed") << "Queso Mantecoso"
                                 << "weighingDialog" << QStringList{"key_1", "key_point", "key_5"}
                                 << "weighingAdd"
                                 << "Queso Mantecoso x 1.5 @ 8990";
        // Chip 0_1 is the second option of the first group, "Ketchup", and one press of plus takes
        // the quantity from 1 to 2. The product has a promotion at 2000, yet the line's unit price
        // stays at the list price of 2500.
        QTest::newRow("with options")
            << "Completo Italiano"
            << "productCustomizationDialog" << QStringList{"optionChip_0_1", "quantityPlus"}
            << "customizationConfirm"
            << "Completo Italiano x 2 @ 2500";
    }
    void tapOpensTheRightDialog() {
        QFETCH(QString, nombre);
        QFETCH(QString, dialog);
        QFETCH(QStringList, taps);
        QFETCH(QString, confirm);
        QFETCH(QString, line);
        Counter c;
        QVERIFY(c.load(catalogo()));
        c.tapCard(nombre);
        QCOMPARE(c.modals.count(), 1);
        QCOMPARE(c.modals.topDialog()->objectName(), dialog);
        // The dialog's widgets are looked up from the window at the moment of each tap, by the
        // object names given in the row.
        for (const QString& t : taps)
            tapOn(&c.window, c.window.findChild<QWidget*>(t));
        c.shot("product_grid_" + dialog);
        tapOn(&c.window, c.window.findChild<QWidget*>(confirm));
        QCOMPARE(c.cartLines(), QStringList{line});
        if (dialog == QLatin1String("productCustomizationDialog"))
            COMPARE_JSON(c.vm.cart().first().cambios(),
                         Json::parse(R"([{"nombre":"Salsa","cambio":"Ketchup","precio":0.0}])"));

        // Closed without confirming: nothing more is added.
        c.tapCard(nombre);
        QTRY_COMPARE(c.modals.count(), 1);
        // This point is in the window's corner, outside the dialog, so the tap closes it in the
        // same way as a cashier tapping beside it.
        tapAt(&c.window, QPoint(4, 4));
        QTRY_COMPARE(c.modals.count(), 0);
        QCOMPARE(c.vm.cart().size(), 1);
    }

    // The dialog is left open while the session changes, as its confirm button would otherwise put
    // a product of the old session into the new cart.
    void dialogOfAnotherSessionAddsNothing() {
        Counter c;
        QVERIFY(c.load(catalogo()));
        c.tapCard("Queso Mantecoso");
        QCOMPARE(c.modals.count(), 1);
        // Another user or branch: the open dialog goes and the new cart stays empty.
        c.vm.resetForSession();
        QTRY_COMPARE(c.modals.count(), 0);
        QVERIFY(c.vm.cart().isEmpty());
    }

    void columnsFollowTheWidth_data() {
        // The expected values agree with one column for each 145 pixels, capped by the stored
        // number and kept between 2 and 6: 580 gives 4, 579 gives 3, 435 gives 3 and 434 gives 2.
        // A stored 1 is raised to 2 and a stored 8 is cut to 6.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("products"); // enough to scroll: the scroll bar takes its share
        QTest::newRow("300 wide, 4 stored") << 300 << 4 << 2 << 0;
        QTest::newRow("1000 wide, 5 stored") << 1000 << 5 << 5 << 0;
        QTest::newRow("1000 wide, 7 stored") << 1000 << 7 << 6 << 0;
        QTest::newRow("8 stored never above 6") << 2000 << 8 << 6 << 0;
        QTest::newRow("1 stored gives 2") << 1000 << 1 << 2 << 0;
        QTest::newRow("580 wide, 4 stored") << 580 << 4 << 4 << 0;
        QTest::newRow("579 wide, 4 stored") << 579 << 4 << 3 << 0;
        QTest::newRow("435 wide, 4 stored") << 435 << 4 << 3 << 0;
        QTest::newRow("434 wide, 4 stored") << 434 << 4 << 2 << 0;
        // The scrolling rows expect the same columns as the full width gives. At 580 the scroll
        // bar leaves less than 580 for the tiles, yet there are still four columns.
        QTest::newRow("580 wide scrolling") << 580 << 4 << 4 << 60;
        QTest::newRow("590 wide scrolling") << 590 << 4 << 4 << 60;
        QTest::newRow("579 wide scrolling") << 579 << 4 << 3 << 60;
        QTest::newRow("435 wide scrolling") << 435 << 4 << 3 << 60;
    }
    void columnsFollowTheWidth() {
        QFETCH(int, width);
        QFETCH(int, stored);
        QFETCH(int, columns);
        QFETCH(int, products);
        // Checks the bare calculation before the view, so a failure here points to the rule and
        // one further down to the way the view applies it.
        QCOMPARE(ProductGridView::columnsFor(width, stored), columns);
        // The real view, sized to that width.
        ProductGridView view;
        // The list gets its full size at once because the model is handed the addresses of its
        // elements; growing it later could move them.
        QList<ProductoModel> owned(products);
        QList<const ProductoModel*> shown;
        for (int i = 0; i < products; ++i) {
            owned[i].id = i + 1;
            owned[i].nombre = QStringLiteral("Producto %1").arg(i + 1);
            shown << &owned[i];
        }
        view.gridModel()->setProducts(shown);
        view.setGridColumns(stored);
        view.resize(width, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Sixty products in four columns make fifteen rows, far more than 500 pixels hold, while
        // an empty view needs no scroll bar.
        QTRY_COMPARE(view.verticalScrollBar()->isVisible(), products > 0);
        QCOMPARE(view.viewport()->width() + (products > 0 ? view.verticalScrollBar()->width() : 0), width);
        QCOMPARE(view.columnCount(), columns);
        // 10 pixels around and between the tiles, width to height 0.9.
        const QSizeF tile = view.tileSize();
        // For 580 pixels without a scroll bar and four columns: 4 tiles of 132.5, 3 gaps of 10 and
        // 20 for the two edges add up to 580.
        QCOMPARE(qRound(columns * tile.width() + (columns - 1) * 10 + 20), view.viewport()->width());
        QCOMPARE(tile.width() / tile.height(), 0.9);
    }

    void onlyVisibleTilesCost() {
        // However many products, the grid keeps the same widgets and paints only the rows in view.
        int widgets[2] = {};
        // The first pass has 20 products and the second 5000. Everything but the catalogue is the
        // same, so a difference in the widget count can only come from the number of products.
        for (int i = 0; i < 2; ++i) {
            Counter c;
            QVERIFY(c.load(bigCategory(i == 0 ? 20 : 5000)));
            widgets[i] = int(c.grid->findChildren<QWidget*>().size());
            const auto [first, last] = c.view()->visibleRows();
            QCOMPARE(first, 0);
            // visibleRows() counts products, not lines of tiles. With four columns, a last index
            // below 20 means at most five lines are in view.
            QVERIFY(last < 4 * 5);
            if (i == 1) {
                // One screen down shows the next rows.
                c.view()->verticalScrollBar()->setValue(c.view()->verticalScrollBar()->pageStep());
                QVERIFY(c.view()->visibleRows().first >= 4 * 3);
                QCOMPARE(c.grid->countLabel()->text(), QStringLiteral("5000 ÍTEMS"));
            }
        }
        QCOMPARE(widgets[1], widgets[0]);
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it or the link fails.
QTEST_MAIN(ProductGridTest)
#include "test_product_grid.moc"
