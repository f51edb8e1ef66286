// The demo's serial card terminal stand-in, as the run command starts it: the till opens the path it
// prints and its sales are approved like on the real terminal.

#include "data/services/bancoestado_serial_service.h"
#include "support/missing_tool.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace orvia;

class TestSerialTerminalStandin : public QObject {
    Q_OBJECT
private slots:
    void approvesSalesOnThePathItPrints() {
        const QString program = QDir(QCoreApplication::applicationDirPath())
                                    .absoluteFilePath(QStringLiteral(
                                        "../tools/serial-terminal-standin/orvia-serial-terminal-standin"));
        if (!QFileInfo::exists(program))
            ORVIA_MISSING_TOOL("orvia-serial-terminal-standin no está compilado");
        QByteArray said; // before the process: its end may still read what it printed
        QProcess standin;
        connect(&standin, &QProcess::readyReadStandardOutput, this,
                [&] { said += standin.readAllStandardOutput(); });
        standin.start(program, {QStringLiteral("--delay"), QStringLiteral("0")});
        QVERIFY(standin.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(said.contains('\n'), 10000);
        const QString path = QString::fromLocal8Bit(said.left(said.indexOf('\n'))).trimmed();
        QVERIFY2(path.startsWith(QStringLiteral("/dev/")), qPrintable(path));

        BancoEstadoSerialService::Timings t;
        t.saleTimeoutMs = 20000;
        for (const qint64 monto : {12345, 990}) { // two sales on the same port, one after the other
            BancoEstadoSerialService::Venta v;
            v.puerto = path;
            v.monto = monto;
            v.ticket = QStringLiteral("TICK1");
            const BancoEstadoSaleResult r =
                orvia::test::waitFor(BancoEstadoSerialService::procesarVenta(v, t));
            QVERIFY(r.aprobada);
            QVERIFY(r.codigoAutorizacion && r.codigoAutorizacion->size() == 6);
            QCOMPARE(r.ultimos4.value_or(QString()), QStringLiteral("4242"));
            QVERIFY(r.voucher);
            QVERIFY2(r.voucher->contains(QStringLiteral("TOTAL: $") +
                                         (monto == 12345 ? QStringLiteral("12.345") : QStringLiteral("990"))),
                     qPrintable(*r.voucher));
        }
        standin.kill();
        standin.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSerialTerminalStandin)
#include "test_serial_terminal_standin.moc"
