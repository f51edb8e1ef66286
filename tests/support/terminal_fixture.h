/*
 * Builds the layers from the bottom up, storage, API, device, repository and view model, each
 * taking raw pointers to those before it, with the API pointed at the fake office's address. A
 * test sets the office's answers with the helpers at the end and then drives auth or a lower
 * layer. Teardown runs the other way: the office is reset, background work is stopped, the API is
 * closed, and the members go last.
 */
#pragma once

// The terminal's data layer over a fresh temporary store and a FakeBackOffice on 127.0.0.1.

#include "core/config/app_config.h"
#include "data/repositories/auth_repository.h"
#include "data/services/api_service.h"
#include "data/services/device_service.h"
#include "data/services/storage_service.h"
#include "fake_back_office.h"
#include "quiet_end.h"
#include "viewmodels/auth/auth_view_model.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Qt Test cannot compare JSON values itself; this prints both sides on failure.
#define COMPARE_JSON(actual, expected)                                                                       \
    do {                                                                                                     \
        const orvia::Json a_ = (actual);                                                                     \
        const orvia::Json e_ = (expected);                                                                   \
        QVERIFY2(a_ == e_, (a_.dump() + " != " + e_.dump()).c_str());                                        \
    } while (false)

namespace orvia::test {

// The order of the members matters. address is initialised from office, and destruction runs in
// reverse, so auth goes first and storage outlives everything that points to it.
struct TerminalFixture {
    QTemporaryDir dir;
    FakeBackOffice office;
    AppConfig address{office.baseUrl()};
    std::unique_ptr<StorageService> storage;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<DeviceService> device;
    std::unique_ptr<AuthRepository> repo;
    std::unique_ptr<AuthViewModel> auth;
    int forcedLogouts = 0;

    // The logout callback captures this and the services keep pointers into the fixture, so it
    // must stay where it was built.
    explicit TerminalFixture(int heartbeatMs = 40) {
        storage = std::make_unique<StorageService>(dir.path());
        api = std::make_unique<ApiService>(storage.get(), &address, [this] { ++forcedLogouts; });
        api->timings.postTimeoutMs = 3000;
        api->timings.getTimeoutMs = 3000;
        device = std::make_unique<DeviceService>(storage.get(), api.get());
        device->timings.heartbeatIntervalMs = heartbeatMs;
        device->hostNameProvider = [] { return QStringLiteral("caja-test"); };
        repo = std::make_unique<AuthRepository>(api.get(), storage.get());
        auth = std::make_unique<AuthViewModel>(repo.get(), device.get(), storage.get());
    }

    // A test may have destroyed device or api itself, hence the checks. The work is stopped and
    // the API closed before expectQuiet looks at the device's work.
    ~TerminalFixture() {
        office.reset(); // the test's handlers may hold what is already gone
        if (!device)
            return;
        device->stopWork();
        if (api)
            api->close();
        expectQuiet({&device->work()}, __FILE__, __LINE__);
    }

    static Json sucursal(qint64 id, const char* nombre, const char* direccion = nullptr) {
        Json s = {{"Id", id}, {"IdCliente", 1}, {"Nombre", nombre}};
        if (direccion)
            s["Direccion"] = direccion;
        return s;
    }

    // A null sucursales leaves the key out of the answer altogether, while an empty array is sent
    // as an empty list, so a test can tell the two cases apart.
    static Json loginAnswer(const Json& sucursales, const char* token = "tok-123") {
        Json a = {{"access_token", token},
                  {"user", {{"id", 5}, {"name", "Ana Cajera"}, {"email", "ana@demo.cl"}}}};
        if (!sucursales.is_null())
            a["sucursales"] = sucursales;
        return a;
    }

    void answerRegistration(qint64 deviceId = 9) {
        office.onJson("POST", "/api/dispositivos/registrar", Json{{"device", {{"id", deviceId}}}});
    }
    void answerHeartbeat(const Json& body = Json::object()) {
        office.onJson("POST", "/api/dispositivos/heartbeat", body);
    }
};

} // namespace orvia::test
