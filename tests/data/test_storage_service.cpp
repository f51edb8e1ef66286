/*
 * Checks what StorageService keeps on disk and what it gives back: the login, the branches, the
 * device's identity, the printer, the preferences and the pending payments. Each test works in a
 * TempStorage directory of its own, so the tests share no state and can run in any order. waitFor
 * turns the result of a storage call into a plain value before the next step runs. To see what is
 * really stored, tests read through a second StorageService on the same directory, through
 * SecureStore, or from the raw files. The last test needs no directory: it covers the JSON readers
 * of the user and branch records that the storage hands out.
 */
#include "data/services/storage_service.h"
#include "platform/secure_store.h"
#include "test_env.h"
#include "wait_for.h"

#include <QFile>
#include <QSettings>
#include <QTest>

#include <sys/stat.h>

using namespace orvia;
using orvia::test::LogCapture;
using orvia::test::TempStorage;

// Qt Test runs the private slots one by one. A slot whose name ends in _data is not a test but
// fills the table for the slot of the same name without that ending.
class StorageServiceTest : public QObject {
    Q_OBJECT
private slots:
    // An empty directory must read as "nothing stored" and not as an error: the single values come
    // back as an empty optional and the branch list as an empty list. The grid column count is the
    // exception, as it has a default of 4.
    void freshInstallDefaults() {
        TempStorage dir;
        StorageService s(dir.path());
        QVERIFY(!orvia::test::waitFor(s.getToken()));
        QVERIFY(!orvia::test::waitFor(s.getCurrentUser()));
        QVERIFY(!orvia::test::waitFor(s.getSelectedSucursalId()));
        QVERIFY(!orvia::test::waitFor(s.getDeviceId()));
        QVERIFY(!orvia::test::waitFor(s.getDeviceUuid()));
        QVERIFY(orvia::test::waitFor(s.getSucursales()).isEmpty());
        QCOMPARE(orvia::test::waitFor(s.getGridColumns()), 4);
    }

    void roundTripsAcrossInstances() {
        TempStorage dir;
        StorageService a(dir.path());
        // Both instances exist before anything is written. What b returns further down must
        // therefore come from the shared directory, not from values it loaded when it was built.
        StorageService b(dir.path());
        UserModel u = UserModel::fromJson(Json::parse(
            R"({"id":5,"name":"Ana","email":"ana@x.cl","type":2,"rol":"cajero","permisos":["mesas.editar"]})"));
        // The two branches differ on purpose: s1 has a numeric Id and lacks address, city and
        // state, s2 has its Id as text and lacks IdCliente. Both must survive writing and reading
        // unchanged, gaps included.
        SucursalModel s1 =
            SucursalModel::fromJson(Json::parse(R"({"Id":1,"IdCliente":9,"Nombre":"Centro"})"));
        SucursalModel s2 = SucursalModel::fromJson(Json::parse(
            R"({"Id":"2","Nombre":"Norte","Direccion":"Av. 1","Ciudad":"Arica","Estado":"activo"})"));
        orvia::test::waitFor(
            a.saveToken(QStringLiteral("tok-123"), QStringLiteral("https://caja.example.cl:443")));
        orvia::test::waitFor(a.saveCurrentUser(u));
        orvia::test::waitFor(a.saveSucursales({s1, s2}));
        // The id is passed on its own here, as the number 2, and is not looked up from s2, so the
        // selection is stored separately from the list.
        orvia::test::waitFor(a.saveSelectedSucursal(2, QStringLiteral("Norte")));
        orvia::test::waitFor(a.saveDeviceUuid(QStringLiteral("uuid-1")));
        orvia::test::waitFor(a.saveDeviceId(77));
        orvia::test::waitFor(a.saveDeviceNombre(QStringLiteral("Caja 1")));
        orvia::test::waitFor(a.savePosTerminalId(QStringLiteral("T-9")));
        orvia::test::waitFor(a.saveGridColumns(6));
        orvia::test::waitFor(a.saveCustomBaseUrl(QStringLiteral("http://127.0.0.1:1")));

        QCOMPARE(orvia::test::waitFor(b.getToken()), std::optional<QString>(QStringLiteral("tok-123")));
        QCOMPARE(orvia::test::waitFor(b.getTokenOrigin()),
                 std::optional<QString>(QStringLiteral("https://caja.example.cl:443")));
        // Compares whole records, so a UserModel field that is compared but not written to
        // storage, or not read back, makes this fail.
        QCOMPARE(orvia::test::waitFor(b.getCurrentUser()), std::optional<UserModel>(u));
        QCOMPARE(orvia::test::waitFor(b.getSucursales()), (QList<SucursalModel>{s1, s2}));
        QCOMPARE(orvia::test::waitFor(b.getSelectedSucursalId()), std::optional<qint64>(2));
        QCOMPARE(orvia::test::waitFor(b.getSelectedSucursalNombre()),
                 std::optional<QString>(QStringLiteral("Norte")));
        QCOMPARE(orvia::test::waitFor(b.getDeviceUuid()), std::optional<QString>(QStringLiteral("uuid-1")));
        QCOMPARE(orvia::test::waitFor(b.getDeviceId()), std::optional<qint64>(77));
        QCOMPARE(orvia::test::waitFor(b.getDeviceNombre()), std::optional<QString>(QStringLiteral("Caja 1")));
        QCOMPARE(orvia::test::waitFor(b.getPosTerminalId()), std::optional<QString>(QStringLiteral("T-9")));
        QCOMPARE(orvia::test::waitFor(b.getGridColumns()), 6);
        // This getter returns its value at once, hence no waitFor; it must still see what the
        // other instance wrote.
        QCOMPARE(b.customBaseUrlNow(), std::optional<QString>(QStringLiteral("http://127.0.0.1:1")));
    }

    // A login stored without its server drops the server of the one before: it is bound anew.
    void tokenWithoutOriginForgetsTheFormerOne() {
        TempStorage dir;
        StorageService s(dir.path());
        orvia::test::waitFor(s.saveToken(QStringLiteral("viejo"), QStringLiteral("http://127.0.0.1:8000")));
        orvia::test::waitFor(s.saveToken(QStringLiteral("nuevo")));
        QVERIFY(!orvia::test::waitFor(s.getTokenOrigin()));
    }

    // Fills both groups of values first, those of the login and those of the device, then clears
    // and checks each group. A new stored value belongs in one of the two groups and should be
    // added to this test accordingly.
    void clearSessionClearsOnlyTheLogin() {
        TempStorage dir;
        StorageService s(dir.path());
        orvia::test::waitFor(s.saveToken(QStringLiteral("tok"), QStringLiteral("http://127.0.0.1:8000")));
        // A default user is enough, since what matters is whether a record exists after the
        // clearing, not what is in it.
        orvia::test::waitFor(s.saveCurrentUser(UserModel{}));
        orvia::test::waitFor(s.saveSucursales({SucursalModel{}}));
        orvia::test::waitFor(s.saveSelectedSucursal(1, QStringLiteral("A")));
        orvia::test::waitFor(s.saveDeviceUuid(QStringLiteral("u")));
        orvia::test::waitFor(s.saveDeviceId(3));
        orvia::test::waitFor(s.saveDeviceNombre(QStringLiteral("n")));
        orvia::test::waitFor(s.savePosTerminalId(QStringLiteral("p")));
        orvia::test::waitFor(s.saveGridColumns(5));
        orvia::test::waitFor(s.saveCustomBaseUrl(QStringLiteral("http://x")));
        // Written straight into the preferences, without a StorageService setter, to show that the
        // clearing removes chosen keys and does not empty the whole preference file.
        s.preferences().setValue(QStringLiteral("printer_ip"), QStringLiteral("127.0.0.1"));

        orvia::test::waitFor(s.clearSession());
        orvia::test::waitFor(s.clearSession()); // a forced logout may clear twice

        // The values of the login, which must be gone: the token with its origin, the user, the
        // branch list and the selected branch with its name.
        QVERIFY(!orvia::test::waitFor(s.getToken()));
        QVERIFY(!orvia::test::waitFor(s.getTokenOrigin()));
        QVERIFY(!orvia::test::waitFor(s.getCurrentUser()));
        QVERIFY(orvia::test::waitFor(s.getSucursales()).isEmpty());
        QVERIFY(!orvia::test::waitFor(s.getSelectedSucursalId()));
        QVERIFY(!orvia::test::waitFor(s.getSelectedSucursalNombre()));
        // The values of the device, which must outlive a logout so that the next login finds the
        // same device, terminal, grid and server address.
        QCOMPARE(orvia::test::waitFor(s.getDeviceUuid()), std::optional<QString>(QStringLiteral("u")));
        QCOMPARE(orvia::test::waitFor(s.getDeviceId()), std::optional<qint64>(3));
        QCOMPARE(orvia::test::waitFor(s.getDeviceNombre()), std::optional<QString>(QStringLiteral("n")));
        QCOMPARE(orvia::test::waitFor(s.getPosTerminalId()), std::optional<QString>(QStringLiteral("p")));
        QCOMPARE(orvia::test::waitFor(s.getGridColumns()), 5);
        QVERIFY(s.customBaseUrlNow().has_value());
        QCOMPARE(s.preferences().value(QStringLiteral("printer_ip")).toString(), QStringLiteral("127.0.0.1"));
    }

    // A fresh start (the terminal's --reset) forgets the login and the pending payments, as another
    // instance reads them back; the device and its printer stay.
    void startAfreshKeepsTheDeviceAndItsPrinter() {
        TempStorage dir;
        {
            // This instance lives in an inner block, so it is destroyed before the reset. What the
            // later instances find is what it left on disk.
            StorageService s(dir.path());
            orvia::test::waitFor(s.saveToken(QStringLiteral("tok")));
            orvia::test::waitFor(s.saveCurrentUser(UserModel{}));
            orvia::test::waitFor(s.saveSelectedSucursal(1, QStringLiteral("A")));
            orvia::test::waitFor(s.saveDeviceUuid(QStringLiteral("u")));
            orvia::test::waitFor(s.saveDeviceId(3));
            PrinterConfig printer;
            printer.ip = QStringLiteral("127.0.0.1");
            printer.port = 9105;
            orvia::test::waitFor(s.savePrinterConfig(printer));
            PagoPendienteModel pago;
            pago.id = QStringLiteral("p-1");
            pago.terminal = PagoPendienteModel::Terminal::Nube;
            pago.gateway = QStringLiteral("getnet_c2c");
            pago.monto = 1500;
            pago.sucursalId = 1;
            pago.traceId = QStringLiteral("TR-1");
            pago.estado = PagoPendienteModel::Estado::PorAnular;
            s.savePagosPendientes({pago});
            // Proves that the payment was stored. Without this check the empty list after the
            // reset would also pass if saving had done nothing.
            QCOMPARE(s.pagosPendientes().size(), 1);
        }
        // The temporary ends with this statement, so the reset has to be complete on disk by then;
        // the next line opens a new instance to read the result.
        StorageService(dir.path()).startAfresh();
        StorageService s(dir.path());
        QVERIFY(!orvia::test::waitFor(s.getToken()));
        QVERIFY(!orvia::test::waitFor(s.getCurrentUser()));
        QVERIFY(!orvia::test::waitFor(s.getSelectedSucursalId()));
        QVERIFY(s.pagosPendientes().isEmpty());
        QCOMPARE(orvia::test::waitFor(s.getDeviceUuid()), std::optional<QString>(QStringLiteral("u")));
        QCOMPARE(orvia::test::waitFor(s.getDeviceId()), std::optional<qint64>(3));
        // Read back through the getter rather than from single keys, so the address and the port
        // must both have survived the reset.
        const PrinterConfig printer = orvia::test::waitFor(s.getPrinterConfig());
        QCOMPARE(printer.ip, QStringLiteral("127.0.0.1"));
        QCOMPARE(printer.port, 9105);
    }

    // Damaged preference records must read as absent, so that a bad entry does not stop the
    // caller.
    void unreadableStoredRecords() {
        TempStorage dir;
        StorageService s(dir.path());
        s.preferences().setValue(QStringLiteral("user_data"), QStringLiteral("x"));
        // One bad element spoils the whole list: the first entry is a valid branch, yet the 5
        // after it makes the result empty instead of a list of one.
        s.preferences().setValue(QStringLiteral("sucursales_list"), QStringLiteral(R"([{"Id":1},5])"));
        QVERIFY(!orvia::test::waitFor(s.getCurrentUser()));
        QVERIFY(orvia::test::waitFor(s.getSucursales()).isEmpty());
        // Valid JSON of the wrong shape, a single object where a list is expected, is not taken as
        // a list of one either.
        s.preferences().setValue(QStringLiteral("sucursales_list"), QStringLiteral(R"({"Id":1})"));
        QVERIFY(orvia::test::waitFor(s.getSucursales()).isEmpty());
    }

    // The device UUID is kept twice, in the secure store and in the preferences. Losing the secure
    // copy must not give the device a new identity.
    void uuidRestoredFromPreferenceCopy() {
        TempStorage dir;
        StorageService s(dir.path());
        orvia::test::waitFor(s.saveDeviceUuid(QStringLiteral("abc")));
        // Removes the secure copy behind the service's back, through a separate SecureStore on the
        // same directory; the next line confirms that it is gone.
        SecureStore(dir.path()).remove(QStringLiteral("device_uuid"));
        QVERIFY(!SecureStore(dir.path()).read(QStringLiteral("device_uuid")));
        QCOMPARE(orvia::test::waitFor(s.getDeviceUuid()), std::optional<QString>(QStringLiteral("abc")));
        // The read also repairs: getDeviceUuid must have written the value back to the secure
        // store. A service that merely answered from the preferences would pass the check above
        // and fail here.
        QCOMPARE(SecureStore(dir.path()).read(QStringLiteral("device_uuid")),
                 std::optional<QString>(QStringLiteral("abc")));
    }

    void secureFileHoldsNoClearToken() {
        TempStorage dir;
        StorageService s(dir.path());
        const QString token = QStringLiteral("very-secret-token-value");
        orvia::test::waitFor(s.saveToken(token));
        SecureStore store(dir.path());
        QFile f(store.filePath());
        // The file must exist and open, otherwise the search below would run over empty data and
        // pass without having looked at anything.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        QVERIFY(!raw.contains(token.toUtf8()));
        // Neither the sealed file nor its key is readable by anyone but the user.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther;
        // Masks out the owner's bits, so the comparison asks whether any group or other bit is
        // left, whatever the owner may do.
        QCOMPARE(QFile::permissions(store.filePath()) & others, QFileDevice::Permissions());
        QCOMPARE(QFile::permissions(store.keyPath()) & others, QFileDevice::Permissions());
        // The preference file must not have it either.
        QFile prefs(dir.path() + QStringLiteral("/preferences.ini"));
        // The file may not exist, as this test saves nothing but the token; then there is no
        // content to search.
        if (prefs.open(QIODevice::ReadOnly))
            QVERIFY(!prefs.readAll().contains(token.toUtf8()));
    }

    // The preferences are the user's own: created owner-only, an older file readable by everyone
    // mended at start, and kept so by every write.
    void preferencesAreOwnerOnly() {
        // A mask of 022 leaves new files readable by group and others, for example 0666 becomes
        // 0644. Under a stricter mask the check on the new file could pass without the service
        // narrowing anything.
        const mode_t previousMask = ::umask(022); // what most sessions have
        TempStorage dir;
        const QString path = dir.path() + QStringLiteral("/preferences.ini");
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        {
            StorageService s(dir.path());
            orvia::test::waitFor(s.saveSelectedSucursal(3, QStringLiteral("Centro")));
            QVERIFY(QFile::exists(path));
            QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
        }
        // Opens the file up again, as 0644, while no instance is alive, to stand for one left by
        // an earlier run.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
        StorageService again(dir.path());
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
        // Mending the permissions must not cost the content: the branch name saved by the first
        // instance is still there.
        QCOMPARE(orvia::test::waitFor(again.getSelectedSucursalNombre()),
                 std::optional<QString>(QStringLiteral("Centro")));
        // A write can put a new file in place of the old one, and with it new permissions, so they
        // are checked once more afterwards.
        orvia::test::waitFor(again.saveGridColumns(5));
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
        ::umask(previousMask);
    }

    // The number in each row selects the branch in the test below that does the damage; the two
    // must be changed together.
    void damagedSecureFileReadsAsEmpty_data() {
        QTest::addColumn<int>("damage");
        QTest::newRow("garbage file") << 0;
        QTest::newRow("other key") << 1;
        QTest::newRow("truncated") << 2;
        QTest::newRow("damaged key") << 3;
    }
    void damagedSecureFileReadsAsEmpty() {
        QFETCH(int, damage);
        TempStorage dir;
        StorageService s(dir.path());
        orvia::test::waitFor(s.saveToken(QStringLiteral("tok")));
        orvia::test::waitFor(s.saveDeviceUuid(QStringLiteral("uuid-7")));
        SecureStore store(dir.path());
        if (damage == 0) {
            QFile f(store.filePath());
            // WriteOnly empties the file on opening, so the text below replaces the sealed content
            // completely.
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not sealed at all");
        } else if (damage == 1) {
            QFile k(store.keyPath());
            QVERIFY(k.open(QIODevice::WriteOnly));
            // The sealed file stays as it was, but the key beside it is now another one, 32 times
            // the letter k, and no longer fits.
            k.write(QByteArray(32, 'k'));
        } else if (damage == 2) {
            QFile f(store.filePath());
            // ReadWrite keeps the content, unlike WriteOnly, so the resize leaves the first 10
            // bytes of the real file: a correct start with the rest cut off.
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.resize(10);
        } else {
            QFile k(store.keyPath());
            QVERIFY(k.open(QIODevice::ReadWrite));
            k.resize(5);
        }
        LogCapture log;
        // The same instance saved this token before the damage. Getting none shows that it reads
        // the files again and does not answer from memory.
        QVERIFY(!orvia::test::waitFor(s.getToken()));
        // Every request reads the UUID: it comes back from the preference copy instead of failing.
        QCOMPARE(orvia::test::waitFor(s.getDeviceUuid()), std::optional<QString>(QStringLiteral("uuid-7")));
        // Writing again works: the cashier logs in and the token is kept.
        orvia::test::waitFor(s.saveToken(QStringLiteral("tok2")));
        // Holds for all four kinds of damage, so a bad file or key must not block later writes,
        // and what is written then must be readable again.
        QCOMPARE(orvia::test::waitFor(s.getToken()), std::optional<QString>(QStringLiteral("tok2")));
    }

    // Pins how loosely typed server answers are read: numbers may come as text, fields may be
    // missing, and the permission rules must not widen because of it.
    void loginRecordReaders() {
        auto user = [](const char* t) { return UserModel::fromJson(Json::parse(t)); };
        QCOMPARE(user(R"({"id":"42"})").id, qint64(42));
        QCOMPARE(user(R"({})").id, qint64(0));
        QCOMPARE(user(R"({"id":7.0})").id, qint64(7)); // integral decimals are whole numbers
        // Either sign is enough for an administrator: the role "admin" with any type, here 3, or
        // type 0 with any role, as in the next line.
        QVERIFY(user(R"({"rol":"admin","type":3})").isAdmin());
        QVERIFY(user(R"({"rol":"cajero","type":0})").isAdmin());
        QVERIFY(!user(R"({"rol":"cajero","type":2})").isAdmin());
        // Here and in the next check the type is absent or unreadable. Unlike the id it must not
        // fall back to 0, because type 0 means administrator and a cashier would become one.
        QVERIFY(!user(R"({"rol":"cajero"})").isAdmin());
        QVERIFY(!user(R"({"rol":"cajero","type":"abc"})").isAdmin());
        // Each permission stands alone: the right to edit tables brings neither creating nor
        // deleting them nor changing the layout.
        const UserModel editor = user(R"({"rol":"mozo","type":2,"permisos":["mesas.editar"]})");
        QVERIFY(editor.puedeEditarMesas());
        QVERIFY(!editor.puedeCrearMesas());
        QVERIFY(!editor.puedeEliminarMesas());
        QVERIFY(!editor.puedeModificarLayout());
        // The single entry "*" grants every permission, without the role or type of an
        // administrator.
        const UserModel all = user(R"({"type":2,"permisos":["*"]})");
        QVERIFY(all.puedeCrearMesas() && all.puedeEditarMesas() && all.puedeEliminarMesas() &&
                all.puedeModificarLayout());
        // Permissions match as whole strings: "mesas" is no prefix that covers "mesas.crear", and
        // in the next check a difference in case is enough to refuse.
        QVERIFY(!user(R"({"type":2,"permisos":["mesas"]})").tienePermiso(QStringLiteral("mesas.crear")));
        QVERIFY(
            !user(R"({"type":2,"permisos":["Mesas.Crear"]})").tienePermiso(QStringLiteral("mesas.crear")));
        // A bare string where a list belongs gives no permissions; it is not taken as a list of
        // one.
        QVERIFY(user(R"({"permisos":"mesas.crear"})").permisos.isEmpty());
        // Fixes the exact text, key order included. The missing type is written as null and not as
        // 0, so reading the record back does not turn the user into an administrator.
        QCOMPARE(QString::fromUtf8(json::dump(user(R"({"id":1,"name":"A","email":"e"})").toJson())),
                 QStringLiteral(R"({"id":1,"name":"A","email":"e","type":null,"rol":null,"permisos":[]})"));

        const SucursalModel noName = SucursalModel::fromJson(Json::parse(R"({"Id":"ab"})"));
        QCOMPARE(noName.nombre, QStringLiteral("Sucursal"));
        QCOMPARE(noName.id, qint64(0));
        QVERIFY(!noName.direccion);
        QVERIFY(SucursalModel::fromJson(Json::parse(R"({"id":5})")).id == 0); // only "Id" counts
        // The defaults are written out like real values, whereas absent texts become null, so
        // every key is present in the stored record.
        QCOMPARE(
            QString::fromUtf8(json::dump(noName.toJson())),
            QStringLiteral(
                R"({"Id":0,"IdCliente":0,"Nombre":"Sucursal","Direccion":null,"Ciudad":null,"Estado":null})"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(StorageServiceTest)
#include "test_storage_service.moc"
