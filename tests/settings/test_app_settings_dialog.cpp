// The settings panel on screen, opened from the counter's header, against FakeBackOffice and
// loopback printers.

#include "data/services/printer_service.h"
#include "support/app_fixture.h"
#include "support/fake_platform.h"
#include "support/tcp_printer_fake.h"
#include "support/ui_test_helpers.h"
#include "ui/common/theme.h"
#include "ui/counter/retail_pos_screen.h"
#include "ui/settings/app_settings_dialog.h"
#include "viewmodels/counter/pos_view_model.h"
#include "wait_for.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace orvia;
using namespace orvia::test;

namespace {

// Drives the settings panel as a user would, with taps and key presses on a running application
// whose back office, spooler, USB port and kitchen printers are fakes. Each test builds its own
// Panel, which loads the fakes in its constructor; open() then writes the stored settings, starts
// the program and waits for the counter. After that openPanel() taps the cog and waits for the
// panel's own loading, and the widgets are looked up by object name. Results are read from the
// widgets, the storage, the requests the fake office recorded or the jobs a fake printer received.
// The order constructor, open(), panel, checks matters, since each step relies on state the one
// before has left.
const QString kCatalogo = QStringLiteral("/api/refreshProductosPorSucursal");
const QString kRegistrar = QStringLiteral("/api/dispositivos/registrar");

// Builds the catalogue answer. Only the kitchen printers vary; the single category with its single
// product is enough to make the view model's categorias() non-empty, which open() waits for.
Json catalogo(const Json& impresoras) {
    const Json config = {{"BackGroundColor", "#F1F5F9"}, {"modulo_turnos", 1}, {"modulo_dte", 1}};
    // Json::array is spelled out because a bare brace list of string and value pairs would become
    // an object, while the answer needs a list holding one product.
    const Json productos = Json::array({{{"producto_id", 1},
                                         {"producto_nombre", "Agua mineral"},
                                         {"producto_precio", 1190},
                                         {"producto_codigo", "7801"}}});
    return {
        {"Configuraciones", Json::array({config})},
        {"categorias", Json::array({{{"Id", 1}, {"categoria_nombre", "Bebidas"}, {"productos", productos}}})},
        {"impresoras", impresoras},
        {"user", {{"rzn_soc_emisor", "Comercial Centro SpA"}}}};
}

// Settings kept in the fixture's directory plus fake devices. The spooler and the USB port are
// shared pointers because the fixture and the application's options both hold them. A test sets
// rol before open(), which is the only place that reads it.
struct Panel : AppFixture {
    std::shared_ptr<FakeSpooler> spooler = std::make_shared<FakeSpooler>();
    std::shared_ptr<FakeUsbPort> usb = std::make_shared<FakeUsbPort>();
    TcpPrinterFake parrilla;
    // Refuses connections, so one of the two kitchen printers fails: that is where the "1
    // exitosas, 1 fallidas" of the kitchen test comes from.
    TcpPrinterFake barra{TcpPrinterFake::Mode::Refuse};

    Panel() {
        // Both printers start before the catalogue is built, because the answer carries the ports
        // they report.
        parrilla.start();
        barra.start();
        office.onJson("POST", kCatalogo,
                      catalogo(Json::array({{{"id_cocina", 1},
                                             {"direccion_ip", "127.0.0.1"},
                                             {"puerto", parrilla.port()},
                                             {"cocina", {{"nombre", "Parrilla"}}}},
                                            {{"id_cocina", 2},
                                             {"direccion_ip", "127.0.0.1"},
                                             {"puerto", barra.port()},
                                             {"cocina", {{"nombre", "Barra"}}}}})));
        office.onJson("POST", "/api/caja/turno-activo",
                      Json{{"turno", {{"id", 12}, {"IdSucursal", 10}, {"estado", "abierto"}}}});
        // Branch 10 is the one the open shift belongs to and the one shown as current. Branch 20
        // is given no address on purpose, so that its tile has to show the fallback text.
        office.onJson(
            "POST", "/api/sucursales",
            Json{{"sucursales", Json::array({TerminalFixture::sucursal(10, "Centro", "Av. Central 100"),
                                             TerminalFixture::sucursal(20, "Norte")})}});
        spooler->installed << WindowsPrinterInfo{
            .name = QStringLiteral("CAJA"), .portName = QStringLiteral("USB001"), .driverName = QString()};
        usb->devices << UsbDeviceDescriptor{.identifier = QStringLiteral("7"),
                                            .vendorId = 1208,
                                            .productId = 3605,
                                            .configurationCount = 1,
                                            .manufacturer = QStringLiteral("EPSON"),
                                            .product = QStringLiteral("TM-T20")};
        // The options are filled here, ahead of start(), so that the program comes up with the
        // fakes rather than the machine's own printers.
        options.usbPort = usb;
        options.spooler = spooler;
    }

    // Null while the current page is of another type, which lets open() poll it until the counter
    // appears.
    RetailPosScreen* screen() const { return qobject_cast<RetailPosScreen*>(page()); }

    // The role of the stored user; none is a cashier.
    std::optional<QString> rol;

    // Brings the program to a settled counter and returns false if any wait runs out, so callers
    // wrap it in QVERIFY. Everything stored is written before start(), and each save is waited
    // for, so the program finds the finished values when it starts.
    bool open(QSize size = {1366, 768}) {
        storeLogin();
        if (rol) {
            UserModel u;
            u.id = 5;
            u.name = QStringLiteral("Ana Cajera");
            u.rol = rol;
            orvia::test::waitFor(StorageService(dir.path()).saveCurrentUser(u));
        }
        // The receipt printer stored before: a USB printer that is not plugged in now.
        StorageService s(dir.path());
        PrinterConfig c;
        c.usbDeviceId = QStringLiteral("12");
        c.usbDeviceName = QStringLiteral("EPSON TM-T88");
        orvia::test::waitFor(s.savePrinterConfig(c));
        orvia::test::waitFor(s.saveDeviceNombre(QStringLiteral("Caja 1 - Mostrador")));
        start();
        if (!QTest::qWaitForWindowExposed(nav()))
            return false;
        QCoreApplication::processEvents();
        // The size is applied once the window is exposed. It decides the layout: at 1366 or 1024
        // wide the cog is in the header, at 900 it is not.
        nav()->resize(size);
        if (!QTest::qWaitFor([this] { return screen() != nullptr; }, 5000))
            return false;
        if (!QTest::qWaitFor(
                [this] {
                    // Both halves are needed: the categories show that the catalogue has arrived,
                    // and initRunning() that the counter's start has finished.
                    return !screen()->initRunning() && !app->context().posViewModel().categorias().isEmpty();
                },
                5000))
            return false;
        // The counter's registration has stored the terminal's id.
        return QTest::qWaitFor(
            [this] { return orvia::test::waitFor(app->storage()->getDeviceId()).has_value(); }, 5000);
    }

    AppSettingsDialog* dialog() const { return modals()->findDialog<AppSettingsDialog>(); }
    // Finds a child of the open panel by type and object name. It gives null when the panel is
    // closed or no such child exists, and it looks again on every call, so a polling check sees
    // widgets that were replaced.
    template <typename T = QWidget> T* in(const QString& name) const {
        return dialog() ? dialog()->findChild<T*>(name) : nullptr;
    }
    // Taps a panel widget that must exist and be visible. A failed check records the failure and
    // leaves this helper only; the calling test carries on to its next line.
    void tap(const QString& name) {
        QWidget* w = in(name);
        QVERIFY2(w && w->isVisible(), qPrintable(name));
        // Scrolled into view first, as a finger would.
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
                // The walk goes from the widget upwards and stops at the nearest scroll area, so
                // outer ones are left as they are.
                scroll->ensureWidgetVisible(w);
                break;
            }
        // Lets the scroll and any pending layout take effect before the tap works out where the
        // widget is.
        QCoreApplication::processEvents();
        tapOn(nav(), w);
    }
    void showTab(int index) {
        auto* tabs = in<QTabBar>("settingsTabBar");
        QVERIFY(tabs);
        // The tab's rectangle is in the tab bar's coordinates, so its centre is mapped to the
        // window before the tap.
        tapAt(nav(), tabs->mapTo(nav(), tabs->tabRect(index).center()));
        QCOMPARE(tabs->currentIndex(), index);
    }
    // Opened from the header's cog, loaded, with its USB scan and branch reload done.
    bool openPanel() {
        auto* cog = find<QToolButton>("settingsButton");
        if (!cog || !cog->isVisible())
            return false;
        tapOn(nav(), cog);
        return panelLoaded();
    }
    // Separate from openPanel() because the tools menu opens the same panel without the cog. Each
    // poll looks the dialog up afresh, so a panel that is not there yet counts as not loaded.
    bool panelLoaded() {
        return QTest::qWaitFor(
            [this] {
                QPointer<AppSettingsDialog> d = dialog();
                return d && !d->controller()->impresora().isScanningUsb() &&
                       !d->controller()->sucursal().isLoadingSucursales() &&
                       !d->controller()->dispositivo().deviceUuid().isEmpty();
            },
            5000);
    }
};

void shot(QWidget* window, const QString& name) {
    // Runs the event loop for 30 ms so that pending repaints are done before the picture is taken.
    QTest::qWait(30);
    saveScreenshot(window, name);
}

} // namespace

class AppSettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Applied once for the whole run, before any window is created.
    void initTestCase() { Theme::apply(*qApp); }

    void everyTabFromTheHeader() {
        Panel f;
        QVERIFY(f.open());
        QVERIFY(f.openPanel());
        // A QPointer turns null if the panel is destroyed, so the later check on d reports a
        // closed panel instead of reading freed memory.
        QPointer<AppSettingsDialog> d = f.dialog();
        QCOMPARE(d->width(), AppSettingsDialog::kWidth);
        QVERIFY(d->height() <= int(768 * AppSettingsDialog::kMaxHeightFraction));
        QCOMPARE(f.in<QLabel>("settingsTitle")->text(), QStringLiteral("PANEL DE CONFIGURACIÓN POS"));
        QCOMPARE(f.in<QLabel>("settingsVersion")->text(), QStringLiteral("v1.0.11"));
        auto* tabs = f.in<QTabBar>("settingsTabBar");
        QStringList names;
        for (int i = 0; i < tabs->count(); ++i)
            names << tabs->tabText(i);
        QCOMPARE(names, (QStringList{"Dispositivo / Caja", "Impresora / POS", "Grilla Catálogo", "Sucursal",
                                     "Servidor"}));

        // Dispositivo / Caja
        QCOMPARE(f.in<QLineEdit>("deviceNombreField")->text(), QStringLiteral("Caja 1 - Mostrador"));
        QVERIFY2(d, "held widget d closed while the test waited");
        QCOMPARE(f.in<QLabel>("deviceUuidLabel")->text(), d->controller()->dispositivo().deviceUuid());
        QVERIFY(f.in<QToolButton>("deviceUuidCopy")->isVisible());
        QCOMPARE(f.in<QLabel>("deviceSucursalLabel")->text(), QStringLiteral("Centro"));
        // The space after the 9 is part of the check: an id such as 90 would give "#90" and fail.
        QVERIFY(f.in<QLabel>("deviceIdLabel")->text().startsWith(QStringLiteral("#9 ")));
        shot(f.nav(), "settings_dispositivo_1366x768");

        // Impresora / POS: the stored printer is not plugged in, still listed and chosen.
        f.showTab(AppSettingsController::TabImpresora);
        auto* combo = f.in<QComboBox>("usbDeviceCombo");
        QVERIFY(combo->isVisible());
        // Three entries: the stored printer with id 12, which matches nothing plugged in, then the
        // spooler's CAJA, then the USB device with id 7.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentText(), QStringLiteral("EPSON TM-T88") + AppSettingsController::kNoConectado);
        QCOMPARE(combo->itemText(1), QStringLiteral("CAJA (Puerto: USB001)"));
        QCOMPARE(combo->itemText(2), QStringLiteral("TM-T20 [VID: 1208, PID: 3605]"));
        QVERIFY(!f.in("usbEmptyWarning")->isVisible());
        QVERIFY(f.in("kitchenRow0") && f.in("kitchenRow1"));
        QCOMPARE(f.in("kitchenRow0")->findChild<QLabel*>("kitchenRowName")->text(),
                 QStringLiteral("Parrilla"));
        QCOMPARE(f.in("kitchenRow1")->findChild<QLabel*>("kitchenRowAddress")->text(),
                 QStringLiteral("IP: 127.0.0.1:%1").arg(f.barra.port()));
        shot(f.nav(), "settings_impresora_usb_1366x768");
        f.tap("connectionNetworkChip");
        QVERIFY(f.in("networkBlock")->isVisible());
        QVERIFY(!f.in("usbBlock")->isVisible());
        shot(f.nav(), "settings_impresora_red_1366x768");

        f.showTab(AppSettingsController::TabGrilla);
        // Four columns is what the panel shows when nothing is stored; the last check of this test
        // confirms that no grid_columns value exists. Tapping five must also release four, as the
        // cards exclude each other.
        QVERIFY(f.in<QPushButton>("gridCard4")->isChecked());
        f.tap("gridCard5");
        QVERIFY(f.in<QPushButton>("gridCard5")->isChecked());
        QVERIFY(!f.in<QPushButton>("gridCard4")->isChecked());
        shot(f.nav(), "settings_grilla_1366x768");

        f.showTab(AppSettingsController::TabSucursal);
        QVERIFY(f.in<QPushButton>("sucursalTile10")->isChecked());
        QCOMPARE(f.in("sucursalTile20")->findChild<QLabel*>("sucursalTileAddress")->text(),
                 QStringLiteral("Sin dirección registrada"));
        shot(f.nav(), "settings_sucursal_1366x768");

        f.showTab(AppSettingsController::TabServidor);
        QCOMPARE(f.in<QLineEdit>("baseUrlField")->text(), f.office.baseUrl());
        shot(f.nav(), "settings_servidor_1366x768");

        // Cancelar keeps nothing: the grid stays as stored.
        f.tap("settingsCancel");
        QVERIFY(QTest::qWaitFor([&] { return !f.dialog(); }, 2000));
        QVERIFY(!f.app->storage()->preferences().contains(QStringLiteral("grid_columns")));
    }

    // Choosing another branch and five columns: the panel waits for the branch change, closes, and
    // the counter reloads the new branch's catalogue with five columns.
    // The full-screen program has no frame to close it by: the administrator closes it from the
    // panel, after a confirmation; a cashier has no such button.
    void administratorClosesTheProgram_data() {
        // One run per row: the role goes into the stored user, and closes says whether the button
        // must exist.
        QTest::addColumn<QString>("rol");
        QTest::addColumn<bool>("closes");
        QTest::newRow("administrator") << "admin" << true;
        QTest::newRow("cashier") << "cajero" << false;
    }
    void administratorClosesTheProgram() {
        QFETCH(QString, rol);
        QFETCH(bool, closes);
        // Confirming hides the last window, which by default would make Qt ask the application to
        // quit while the tests are still running.
        qApp->setQuitOnLastWindowClosed(false);
        Panel f;
        f.rol = rol;
        QVERIFY(f.open({1024, 768}));
        QVERIFY(f.openPanel());
        auto* salir = f.in<QPushButton>("settingsCerrarAplicacion");
        // The button is absent for a cashier, not merely hidden, so the lookup itself must give
        // null.
        QCOMPARE(salir != nullptr, closes);
        if (!closes)
            return;
        QVERIFY(shownWhole(f.nav(), salir));
        QCOMPARE(salir->text(), QStringLiteral("Cerrar aplicación"));
        shot(f.nav(), "settings_close_program_1024x768");
        f.tap("settingsCerrarAplicacion");
        QTRY_VERIFY(f.nav()->findChild<QPushButton*>("cerrarAplicacionCancelar"));
        // First pass: cancelling must remove the question and leave the window up. The second pass
        // confirms, and only then may the window go.
        tapOn(f.nav(), f.nav()->findChild<QPushButton*>("cerrarAplicacionCancelar"));
        QTRY_VERIFY(!f.nav()->findChild<QPushButton*>("cerrarAplicacionCancelar"));
        flushDeletes();
        QVERIFY(f.nav()->isVisible());
        f.tap("settingsCerrarAplicacion");
        QTRY_VERIFY(f.nav()->findChild<QPushButton*>("cerrarAplicacionConfirmar"));
        tapOn(f.nav(), f.nav()->findChild<QPushButton*>("cerrarAplicacionConfirmar"));
        QTRY_VERIFY(!f.nav()->isVisible());
    }

    void saveRefreshesTheCounter() {
        Panel f;
        QVERIFY(f.open());
        QVERIFY(f.openPanel());
        f.showTab(AppSettingsController::TabGrilla);
        f.tap("gridCard5");
        f.showTab(AppSettingsController::TabSucursal);
        f.tap("sucursalTile20");
        // The tile is looked up again on each try and tested for null first, so the check holds
        // even while the tiles are being rebuilt.
        QTRY_VERIFY(f.in<QPushButton>("sucursalTile20") && f.in<QPushButton>("sucursalTile20")->isChecked());
        // Requests made while the program started are skipped by beginning the search at this
        // index.
        const int before = int(f.office.requests().size());
        f.tap("settingsSave");
        QVERIFY(QTest::qWaitFor([&] { return !f.dialog(); }, 5000));
        QTRY_COMPARE(f.snacks()->currentText(), AppSettingsController::kGuardado);
        QTRY_COMPARE(f.screen()->gridColumns(), 5);
        QVERIFY(QTest::qWaitFor([&] { return !f.screen()->initRunning(); }, 5000));
        // The branch's registration came before the new branch's catalogue.
        int registration = -1;
        // Both indexes keep the first match and stay at -1 without one. With registration at 14
        // and catalogue at 16 the checks pass; a missing catalogue leaves -1, which is not greater
        // than 14, and fails. The default of 0 keeps a body without the branch key from matching
        // 20.
        int catalogue = -1;
        const auto& all = f.office.requests();
        for (int i = before; i < all.size(); ++i) {
            if (registration < 0 && all[i].path == kRegistrar && all[i].json().value("sucursal_id", 0) == 20)
                registration = i;
            if (catalogue < 0 && all[i].path == kCatalogo && all[i].json().value("IdSucursal", 0) == 20)
                catalogue = i;
        }
        QVERIFY(registration >= 0);
        QVERIFY(catalogue > registration);
        QCOMPARE(f.auth()->selectedSucursal()->id, qint64(20));
    }

    void refusedPortStaysOnThePrinterTab() {
        Panel f;
        QVERIFY(f.open());
        QVERIFY(f.openPanel());
        f.showTab(AppSettingsController::TabImpresora);
        f.tap("connectionNetworkChip");
        auto* port = f.in<QLineEdit>("printerPortField");
        port->clear();
        // One past the range in spirit but clearly so in number: 70000 is above 65535, the highest
        // TCP port.
        QTest::keyClicks(port, "70000");
        // Saving from another tab makes the later index check meaningful: the refused save itself
        // has to bring the printer tab back.
        f.showTab(AppSettingsController::TabServidor);
        f.tap("settingsSave");
        QTRY_COMPARE(f.in<QLabel>("settingsSaveError")->text(), AppSettingsController::kPuertoFueraDeRango);
        QCOMPARE(f.in<QTabBar>("settingsTabBar")->currentIndex(), int(AppSettingsController::TabImpresora));
        QVERIFY(f.dialog());
        shot(f.nav(), "settings_puerto_rechazado_1366x768");
    }

    void kitchenTestsFromThePanel() {
        Panel f;
        QVERIFY(f.open());
        QVERIFY(f.openPanel());
        f.showTab(AppSettingsController::TabImpresora);
        f.tap("kitchenTestAllButton");
        QTRY_COMPARE(f.snacks()->currentText(),
                     QStringLiteral("Resultado prueba cocinas: 1 exitosas, 1 fallidas."));
        // The message alone could be wrong about the printer, so the job is also confirmed at the
        // printer that accepts connections.
        QVERIFY(f.parrilla.waitForJobs(1));
    }

    // Below 1000 pixels the cog lives in the tools menu.
    void veryCompactMenuOpensIt() {
        Panel f;
        QVERIFY(f.open({900, 700}));
        // At this width the header button still exists but is hidden, so openPanel() would return
        // false here.
        QVERIFY(!f.find<QToolButton>("settingsButton")->isVisible());
        auto* menu = f.find<QMenu>("toolsMenu");
        QVERIFY(menu);
        QAction* entry = nullptr;
        // The entry is found by its data value, not its label, so the label can be checked
        // separately afterwards.
        for (QAction* a : menu->actions())
            if (a->data().toString() == QLatin1String("settings"))
                entry = a;
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("Configuración del Sistema"));
        // Fires the action directly, without showing the menu on screen.
        entry->trigger();
        QVERIFY(f.panelLoaded());
    }
};

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(AppSettingsDialogTest)
#include "test_app_settings_dialog.moc"
