#pragma once

// The whole terminal (root object, window, splash) over a fresh temporary store, pointed at a
// FakeBackOffice on 127.0.0.1, with short intervals.

#include "app/orvia_pos_app.h"
#include "core/config/app_config.h"
#include "data/services/api_service.h"
#include "data/services/device_service.h"
#include "data/services/storage_service.h"
#include "fake_back_office.h"
#include "terminal_fixture.h"
#include "ui/auth/splash_screen.h"
#include "ui/common/modal_host.h"
#include "ui/common/navigator.h"
#include "ui/common/snack_bar_host.h"
#include "ui_test_helpers.h"
#include "viewmodels/auth/auth_view_model.h"
#include "viewmodels/shift/turno_view_model.h"
#include "wait_for.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace orvia::test {

struct AppFixture {
    // A wait that ends as soon as the terminal gets there; long, so a busy machine never fails it.
    static constexpr int kSlowPeerMs = 60000;

    QTemporaryDir dir;
    FakeBackOffice office;
    std::unique_ptr<OrviaPosApp> app;
    OrviaPosApp::Options options; // what start() builds the terminal with

    AppFixture() {
        options.storageDirectory = dir.path();
        options.baseUrl = office.baseUrl();
        options.windowed = true;
        options.splash.animationMs = 60;
        options.splash.checkDelayMs = 120;
        options.closeBoundMs = kSlowPeerMs;
        office.onJson("POST", "/api/dispositivos/registrar", Json{{"device", {{"id", 9}}}});
        office.onJson("POST", "/api/dispositivos/heartbeat", Json::object());
    }

    // The terminal's close lets its services' work end; work left over fails the test.
    ~AppFixture() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Trabajo aún en curso al cerrar")));
        // The test's handlers may hold what is already gone (its locals, a derived fixture's members):
        // the close's last requests get the office's plain answers instead.
        office.reset();
        app.reset();
    }

    // Writes a complete stored login before the terminal starts.
    void storeLogin(qint64 sucursalId = 10, const QString& nombre = QStringLiteral("Centro"),
                    const QString& userName = QStringLiteral("Ana Cajera")) {
        StorageService s(dir.path());
        orvia::test::waitFor(s.saveToken(QStringLiteral("tok-guardado")));
        UserModel u;
        u.id = 5;
        u.name = userName;
        orvia::test::waitFor(s.saveCurrentUser(u));
        orvia::test::waitFor(s.saveSelectedSucursal(sucursalId, nombre));
    }

    void start() {
        app = std::make_unique<OrviaPosApp>(options);
        app->api()->timings.unauthorizedWindowMs = 200;
        app->device()->timings.heartbeatIntervalMs = 40;
        app->device()->hostNameProvider = [] { return QStringLiteral("caja-test"); };
        app->show();
        // The window the screen tests draw, whatever the size of the test screen.
        app->navigator()->resize(1280, 800);
    }

    Navigator* nav() const { return app->navigator(); }
    QWidget* page() const { return nav()->currentPage(); }
    QString pageName() const { return page() ? page()->objectName() : QString(); }
    ModalHost* modals() const { return nav()->modalHost(); }
    SnackBarHost* snacks() const { return nav()->snackBars(); }
    AuthViewModel* auth() { return &app->context().authViewModel(); }

    // Starts with nothing stored and waits for the login screen.
    bool startAtLogin() {
        start();
        return QTest::qWaitFor([this] { return pageName() == QLatin1String("loginScreen"); }, kSlowPeerMs);
    }

    template <typename T> T* find(const QString& name) const { return nav()->findChild<T*>(name); }

    // From the login screen (after a logout) back to the counter: a login answered with one branch
    // and `token`, typed as the cashier would.
    bool logInAgain(const char* token = "tok-nuevo") {
        office.onJson(
            "POST", "/api/login",
            TerminalFixture::loginAnswer(Json::array({TerminalFixture::sucursal(10, "Centro")}), token));
        if (!QTest::qWaitFor([this] { return pageName() == QLatin1String("loginScreen"); }, kSlowPeerMs))
            return false;
        auto* email = find<QLineEdit>(QStringLiteral("emailField"));
        auto* password = find<QLineEdit>(QStringLiteral("passwordField"));
        if (!email || !password)
            return false;
        email->clear();
        password->clear();
        QTest::keyClicks(email, QStringLiteral("ana@demo.cl"));
        QTest::keyClicks(password, QStringLiteral("clave"));
        QTest::keyClick(password, Qt::Key_Return);
        return QTest::qWaitFor([this] { return pageName() == QLatin1String("counterScreen"); }, kSlowPeerMs);
    }

    // At the counter just after login: the shift the counter found open, or else the one the cashier
    // opens in the dialog the counter offers. Opening it behind the counter's back would race its own
    // check, which then offers the opening over whatever the test taps next.
    bool openShiftAtCounter() {
        TurnoViewModel& turno = app->context().turnoViewModel();
        auto apertura = [this] { return modals()->findDialog(QStringLiteral("aperturaCajaDialog")); };
        if (!QTest::qWaitFor([&] { return turno.hasTurnoActivo() || apertura(); }, kSlowPeerMs))
            return false;
        if (ModalDialog* d = apertura()) {
            QPointer submit = d->findChild<QWidget*>(QStringLiteral("aperturaSubmitButton"));
            // Busy while the counter still checks the shift.
            if (!submit || !QTest::qWaitFor([&] { return !submit || submit->isEnabled(); }, kSlowPeerMs) ||
                !submit)
                return false;
            tapOn(nav(), submit);
        }
        return QTest::qWaitFor([&] { return turno.hasTurnoActivo() && !apertura(); }, kSlowPeerMs);
    }
};

} // namespace orvia::test
