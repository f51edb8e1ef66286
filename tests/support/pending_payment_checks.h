#pragma once

// What the counter shows after a login that follows a forced logout in the middle of a cloud card
// charge: the pending payment in red, cancelled with the new session, gone once acknowledged.

#include "app_fixture.h"
#include "data/services/pagos_pendientes.h"
#include "data/services/payment_service.h"
#include "terminal_fixture.h"
#include "ui/common/shell.h"
#include "ui_test_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace orvia::test {

inline void expectCancelledPendingPayment(AppFixture& f, const QString& cancelPath, const char* terminalId,
                                          const QStringList& inTitle, const QString& screenshot) {
    auto* banner = f.find<QWidget>(QStringLiteral("pagosPendientes"));
    QVERIFY(banner);
    QTRY_VERIFY(banner->isVisible());
    QTRY_COMPARE(f.find<QLabel>(QStringLiteral("pagoPendienteQueHacer"))->text(),
                 QStringLiteral("El pago fue anulado en el terminal. La venta no quedó registrada: "
                                "cóbrela de nuevo si corresponde."));
    const QString titulo = f.find<QLabel>(QStringLiteral("pagoPendienteTitulo"))->text();
    for (const QString& part : inTitle)
        QVERIFY2(titulo.contains(part), qPrintable(titulo));
    const auto cancels = f.office.requestsTo(cancelPath);
    QVERIFY(!cancels.isEmpty());
    // Only the new session cancels: an earlier try went without the token.
    QCOMPARE(cancels.last().header("Authorization"), QByteArray("Bearer tok-nuevo"));
    COMPARE_JSON(cancels.last().json()["terminal_id"], terminalId);
    saveScreenshot(f.nav(), screenshot);

    // A row just rebuilt shows on the next turn of the event loop.
    QPushButton* ok = nullptr;
    QTRY_VERIFY((ok = f.find<QPushButton>(QStringLiteral("pagoPendienteEntendido"))) && ok->isVisible() &&
                ok->isEnabled());
    tapOn(f.nav(), ok);
    QTRY_VERIFY(!banner->isVisible());
    QVERIFY(f.app->context().payments().pendientes().lista().isEmpty());
}

} // namespace orvia::test
