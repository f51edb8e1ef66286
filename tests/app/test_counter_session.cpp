#include "support/app_fixture.h"
#include "ui/retail_pos/pos_view_model.h"

#include <QTest>
#include <functional>
#include <qcorotask.h>

using namespace orvia;
using namespace orvia::test;

using SessionEvent = std::function<void(AppFixture&)>;
Q_DECLARE_METATYPE(SessionEvent)

namespace {
const QString kCatalogo = QStringLiteral("/api/refreshProductosPorSucursal");

Json catalogo() {
    return {{"categorias", Json::array({{{"Id", 1},
                                         {"categoria_nombre", "Almacén"},
                                         {"productos", Json::array({{{"producto_id", 7},
                                                                     {"producto_nombre", "Arroz"},
                                                                     {"producto_precio", 1690}}})}}})}};
}

SucursalModel sucursal(qint64 id, const char* nombre) {
    SucursalModel s;
    s.id = id;
    s.nombre = QString::fromUtf8(nombre);
    return s;
}
} // namespace

// The open ticket belongs to one cashier at one branch.
class CounterSessionTest : public QObject {
    Q_OBJECT
private slots:
    void cartFollowsTheSession_data() {
        QTest::addColumn<SessionEvent>("event");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("another branch") << SessionEvent([](AppFixture& f) {
            QVERIFY(QCoro::waitFor(f.auth()->selectSucursal(sucursal(20, "Norte"))));
        }) << true;
        QTest::newRow("the same branch again") << SessionEvent([](AppFixture& f) {
            QVERIFY(QCoro::waitFor(f.auth()->selectSucursal(sucursal(10, "Centro"))));
        }) << false;
        QTest::newRow("branch list refreshed") << SessionEvent([](AppFixture& f) {
            f.office.onJson("POST", "/api/sucursales",
                            Json::array({TerminalFixture::sucursal(10, "Centro")}));
            QCoro::waitFor(f.auth()->loadSucursales());
        }) << false;
        QTest::newRow("logout") << SessionEvent([](AppFixture& f) {
            f.office.onJson("POST", "/api/logout", Json::object());
            QCoro::waitFor(f.auth()->logout());
        }) << true;
        QTest::newRow("forced logout") << SessionEvent([](AppFixture& f) {
            f.office.onJson("POST", "/api/sucursales", Json{{"message", "Unauthenticated."}}, 401);
            QCoro::waitFor(f.auth()->loadSucursales());
            QVERIFY(f.auth()->user()); // the user stays known until the next login
        }) << true;
    }
    void cartFollowsTheSession() {
        QFETCH(SessionEvent, event);
        QFETCH(bool, emptied);
        AppFixture f;
        f.office.onJson("POST", kCatalogo, catalogo());
        f.storeLogin();
        f.start();
        QTRY_VERIFY(f.app->context().auth.isCreated() && f.auth()->selectedSucursal());
        PosViewModel* pos = &f.app->context().posViewModel();
        // The counter page loads the branch's catalogue itself once the session is restored.
        QTRY_VERIFY(!pos->isLoading() && !pos->categorias().isEmpty());
        pos->addToCart(pos->categorias().at(0).productos.at(0));
        pos->addGenericItemToCart(QStringLiteral("Bolsa"), QStringLiteral("un"), 1, 100);

        event(f);

        QCOMPARE(pos->cart().size(), emptied ? 0 : 2);
        // Nothing of the previous branch's catalogue can be sold until the new one is loaded.
        QCOMPARE(pos->categorias().isEmpty(), emptied);
    }
};

QTEST_MAIN(CounterSessionTest)
#include "test_counter_session.moc"
