#pragma once

// A terminal's data access pointed at a fake back office on 127.0.0.1, with its stores in a
// temporary folder.

#include "core/config/app_config.h"
#include "data/services/api_service.h"
#include "data/services/storage_service.h"
#include "support/fake_back_office.h"
#include "support/test_env.h"

#include <QTcpServer>
#include <memory>

namespace orvia::test {

struct ApiTestEnv {
    TempStorage dir;
    std::unique_ptr<StorageService> storage;
    FakeBackOffice server;
    AppConfig address{server.baseUrl()};
    std::unique_ptr<ApiService> api;

    ApiTestEnv() {
        storage = std::make_unique<StorageService>(dir.path());
        api = std::make_unique<ApiService>(storage.get(), &address, [] {});
    }
    // The test's handlers may hold what is already gone; the service's close comes after.
    ~ApiTestEnv() { server.reset(); }

    // Points the terminal at a port where nothing listens.
    void pointAtClosedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        address.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    }

    // The body of the last request to path, as compact JSON text in the order it was sent.
    QByteArray lastBody(const QString& path) const {
        const auto reqs = server.requestsTo(path);
        return reqs.isEmpty() ? QByteArray() : QByteArray::fromStdString(reqs.last().json().dump());
    }
};

} // namespace orvia::test
