#pragma once

// The whole terminal on the counter, for the tests that open a back-office dialog from its header.

#include "support/app_fixture.h"
#include "support/tcp_printer_fake.h"
#include "wait_for.h"

#include <QTest>
#include <QToolButton>

namespace orvia::test {

// Starts the terminal logged in on branch 10 with shift 12 open, shifts and credit on (and
// electronic documents when `dte`), receipts going to `printer`, and waits until the header shows
// the button `headerButton`. Check QTest::currentTestFailed() after it.
inline void startCounter(AppFixture& f, TcpPrinterFake& printer, bool dte, const QString& headerButton) {
    const Json config = {{"modulo_turnos", 1},
                         {"modulo_credito", 1},
                         {"modulo_mesas", 0},
                         {"modulo_dte", dte ? 1 : 0},
                         {"BackGroundColor", "#F1F5F9"}};
    f.office.onJson(
        "POST", "/api/refreshProductosPorSucursal",
        Json{{"Configuraciones", Json::array({config})},
             {"categorias",
              Json::array({{{"Id", 1}, {"categoria_nombre", "Bebidas"}, {"productos", Json::array()}}})},
             {"impresoras", Json::array()}});
    f.office.onJson("POST", "/api/caja/turno-activo",
                    Json{{"turno", {{"id", 12}, {"IdSucursal", 10}, {"estado", "abierto"}}}});
    f.office.onJson("POST", "/api/sucursales", Json{{"sucursales", Json::array()}});
    printer.start();
    f.storeLogin();
    f.start();
    QVERIFY(QTest::qWaitForWindowExposed(f.nav()));
    f.nav()->resize(1366, 768);
    PrinterConfig pc;
    pc.connectionType = QStringLiteral("network");
    pc.ip = TcpPrinterFake::host();
    pc.port = printer.port();
    orvia::test::waitFor(f.app->printer()->saveSettings(pc));
    QTRY_VERIFY_WITH_TIMEOUT(
        f.find<QToolButton>(headerButton) && f.find<QToolButton>(headerButton)->isVisibleTo(f.nav()), 5000);
}

} // namespace orvia::test
