#pragma once

// The shared objects the accounts and history dialogs read, over a FakeBackOffice and a loopback
// receipt printer: a stored login on branch 10 "Centro" for "Ana Cajera".

#include "data/repositories/catalog_repository.h"
#include "data/repositories/mesa_repository.h"
#include "data/repositories/pos_repository.h"
#include "data/repositories/turno_repository.h"
#include "data/services/cuenta_corriente_service.h"
#include "data/services/kitchen_printer_service.h"
#include "data/services/printer_service.h"
#include "escpos_reader.h"
#include "support/tcp_printer_fake.h"
#include "support/terminal_fixture.h"
#include "viewmodels/counter/pos_view_model.h"
#include "viewmodels/shift/turno_view_model.h"
#include "viewmodels/tables/mesas_view_model.h"
#include "wait_for.h"

#include <QTest>
#include <functional>
#include <memory>

namespace orvia::test {

// An answer the test sends when it chooses, so overlapping requests end in a chosen order.
struct HeldReply {
    std::shared_ptr<std::function<void()>> send = std::make_shared<std::function<void()>>();
    Reply reply(const Json& body, int status = 200) const {
        Reply r = Reply::json(body, status);
        // Weak: the sending function holds this reply, so a strong hold would keep an answer that
        // is never released alive forever.
        std::weak_ptr<std::function<void()>> slot = send;
        r.hold = [slot](std::function<void()> s) {
            if (auto target = slot.lock())
                *target = std::move(s);
        };
        return r;
    }
    bool arrived() const { return bool(*send); }
    void release() const {
        if (*send)
            (*send)();
    }
};

struct BackOfficeFixture {
    TerminalFixture t;
    TcpPrinterFake receipt;
    TurnoRepository turnoRepo{t.api.get()};
    TurnoViewModel turno{t.storage.get(), &turnoRepo};
    CatalogRepository catalogRepo{t.api.get()};
    PosRepository posRepo{t.api.get()};
    PosViewModel pos{&catalogRepo, &posRepo, t.storage.get(), t.device.get(), &t.address};
    MesaRepository mesaRepo{t.api.get()};
    MesasViewModel mesas{&mesaRepo};
    CuentaCorrienteService cuentas{t.api.get()};
    std::unique_ptr<PrinterService> printer;
    KitchenPrinterService kitchen;

    // A kitchen dispatch a sale left running ends before the service goes.
    ~BackOfficeFixture() {
        kitchen.stopWork();
        expectQuiet({&kitchen.work()}, __FILE__, __LINE__);
    }

    explicit BackOfficeFixture(bool withBranch = true) {
        t.answerRegistration();
        t.answerHeartbeat();
        orvia::test::waitFor(t.storage->saveToken(QStringLiteral("tok-1")));
        UserModel u;
        u.id = 5;
        u.name = QStringLiteral("Ana Cajera");
        orvia::test::waitFor(t.storage->saveCurrentUser(u));
        if (withBranch) {
            orvia::test::waitFor(t.storage->saveSelectedSucursal(10, QStringLiteral("Centro")));
            QVERIFY(orvia::test::waitFor(t.auth->checkExistingToken()));
        }
        receipt.start();
        printer = std::make_unique<PrinterService>(t.storage.get(), nullptr, nullptr, nullptr);
        orvia::test::waitFor(printer->loadSettings());
        PrinterConfig c;
        c.connectionType = QStringLiteral("network");
        c.ip = TcpPrinterFake::host();
        c.port = receipt.port();
        c.paperWidth = 80;
        orvia::test::waitFor(printer->saveSettings(c));
        printer->setTimings({.connectTimeoutMs = 60000, .settleMs = 5});
        printer->setClock([] { return QDateTime(QDate(2025, 3, 5), QTime(14, 7)); });
    }

    // The branch's open shift, as the shift view model holds it.
    void openShift(qint64 id) {
        t.office.onJson(
            "POST", "/api/caja/turno-activo",
            Json{{"turno", {{"id", id}, {"IdSucursal", 10}, {"estado", "abierto"}, {"monto_apertura", 0}}}});
        orvia::test::waitFor(turno.verificarTurnoActivo(10));
        QVERIFY(turno.hasTurnoActivo());
    }

    void setPrinting(bool enabled, bool autoDrawer, bool autoPrint) {
        PrinterConfig c = printer->config();
        c.enabled = enabled;
        c.autoDrawer = autoDrawer;
        c.autoPrint = autoPrint;
        orvia::test::waitFor(printer->saveSettings(c));
    }

    Json lastBody(const QString& path) const {
        const QList<Request> r = t.office.requestsTo(path);
        return r.isEmpty() ? Json() : r.last().json();
    }
};

} // namespace orvia::test
