#pragma once

// The demo back office served in the test's own process, so a test can read and seed its state,
// with the terminal's REST client pointed at it over the loopback. Only programs that link the
// demo back office's sources include this.

#include "core/config/app_config.h"
#include "data/services/api_service.h"
#include "data/services/storage_service.h"
#include "demo_server.h"
#include "test_env.h"
#include "wait_for.h"

#include <QTest>
#include <concepts>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace orvia::test {

class InProcessBackOffice {
public:
    using Area = void (*)(demo::DemoServer&);

    // The server with the given areas' routes, not started yet: a test may seed its state or hook
    // its answers first.
    explicit InProcessBackOffice(std::convertible_to<Area> auto... areas) : m_areas{areas...} { rebuild(); }

    // A fresh server with the same areas in place of the one there was, not started yet.
    void rebuild() {
        server.reset();
        server = std::make_unique<demo::DemoServer>();
        for (Area area : m_areas)
            area(*server);
    }

    // Starts the server on a free port and points the client at it.
    bool start() {
        if (server->start(0) == 0)
            return false;
        address.setBaseUrl(server->baseUrl());
        return true;
    }

    // Logs in and keeps the token for the requests that follow.
    void login(const char* email, const char* password) {
        Json body = {{"email", email}, {"password", password}};
        const ApiResponse r = orvia::test::waitFor(api.post(address.loginUrl(), body, false));
        QVERIFY(r.success && r.dataIsObject());
        orvia::test::waitFor(
            storage.saveToken(QString::fromStdString((*r.data)["access_token"].get<std::string>())));
    }

    // A post to path on the server, with the stored login.
    ApiResponse post(const char* path, Json body) {
        return orvia::test::waitFor(api.post(address.baseUrl() + QString::fromLatin1(path), std::move(body)));
    }

    // Declared in the order they are needed: the stores' folder before the store, the server last so
    // it goes first.
    TempStorage dir;
    StorageService storage{dir.path()};
    AppConfig address;
    ApiService api{&storage, &address, [] {}};
    std::unique_ptr<demo::DemoServer> server;

private:
    std::vector<Area> m_areas;
};

} // namespace orvia::test
