// The demo's cash machine stand-in, started as the run command starts it, spoken to by the
// terminal's own cash machine calls trusting the CA file it names.

#include "data/services/prosegur_cash_service.h"
#include "support/missing_tool.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace orvia;

// The data folder belongs to the test object and outlives each process, so the second start()
// finds the files the first one left there.
class CashMachineStandInTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // A null process means the program does not exist; port 0 means that it ran but no address was
    // read from its output.
    struct Started {
        std::unique_ptr<QProcess> process;
        quint16 port = 0;
        QString caFile;
    };

    // Starts the program and collects its output until the CA line appears, the process ends or 60
    // seconds pass. It does not fail by itself, so callers check process and port first.
    Started start() {
        Started s;
        const QString program =
            QDir(QCoreApplication::applicationDirPath())
                .absoluteFilePath(QStringLiteral("../tools/cash-machine-standin/orvia-cash-machine-standin"));
        if (!QFile::exists(program))
            return s;
        s.process = std::make_unique<QProcess>();
        s.process->setProcessChannelMode(QProcess::SeparateChannels);
        // Port 0 leaves the choice of a free port to the system, so the real number has to be read
        // from the output.
        s.process->start(program, {QStringLiteral("--data-dir"), m_dir.path(), QStringLiteral("--port"),
                                   QStringLiteral("0"), QStringLiteral("--user"), QStringLiteral("caja"),
                                   QStringLiteral("--password"), QStringLiteral("clave-de-prueba")});
        QString said;
        // Both patterns end in a line break. Output arrives in pieces, and without it a port cut
        // off in the middle, such as 245 of 24555, would already match.
        static const QRegularExpression url(QStringLiteral("https://127\\.0\\.0\\.1:(\\d+)\\n"));
        static const QRegularExpression ca(QStringLiteral("CA de la máquina: (.+)\\n"));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && s.process->state() != QProcess::NotRunning &&
               !ca.match(said).hasMatch()) {
            s.process->waitForReadyRead(100);
            said += QString::fromUtf8(s.process->readAllStandardOutput());
        }
        // With no match the captured text is empty, which converts to 0.
        s.port = quint16(url.match(said).captured(1).toUInt());
        s.caFile = ca.match(said).captured(1);
        return s;
    }

private slots:
    void sellsAgainstTheDemoMachine() {
        Started s = start();
        if (!s.process)
            ORVIA_MISSING_TOOL("orvia-cash-machine-standin no está compilado");
        QVERIFY(s.port != 0);
        QCOMPARE(s.caFile, QDir(m_dir.path()).absoluteFilePath(QStringLiteral("ca.pem")));

        ProsegurCashService::Options o;
        // The machine's certificate comes from its own authority, which the system does not know,
        // so the calls need this file to accept the connection.
        o.extraCaCertificates = ProsegurCashService::readCaFile(s.caFile);
        // Polls almost without a pause, to keep the test short.
        o.timings.pollIntervalMs = 1;
        const QString address = QStringLiteral("127.0.0.1");
        const QString token = orvia::test::waitFor(ProsegurCashService::login(
            address, s.port, QStringLiteral("caja"), QStringLiteral("clave-de-prueba"), o));
        QVERIFY(!token.isEmpty());
        // Sells for 1234 with everything but the id fixed, so the refused and the paid sale differ
        // only in their id and in the state of the register.
        auto sale = [&](const QString& id) {
            return orvia::test::waitFor(
                ProsegurCashService::procesarVenta(1234, QStringLiteral("CashRecycler"), address, s.port,
                                                   QStringLiteral("POS001"), token, id, {}, {}, {}, {}, o));
        };
        // Its register starts closed.
        const ProsegurSaleResult closed = sale(QStringLiteral("261216010000"));
        QVERIFY(closed.message.value_or(QString()).contains(QStringLiteral("CASH_REGISTER_OPEN_REQUIRED")));
        QVERIFY(orvia::test::waitFor(
                    ProsegurCashService::_postCashRegisterCommand(QStringLiteral("CashRecycler"), address,
                                                                  s.port, QStringLiteral("POS001"), token, o))
                    .success);
        const ProsegurSaleResult paid = sale(QStringLiteral("261216010001"));
        QVERIFY(paid.success);
        // 2000 paid in for 1234 leaves 766 in change: 760 is paid out and the remaining 6 is
        // reported as not dispensed.
        QCOMPARE(paid.totalDeposited, 2000);
        QCOMPARE(paid.totalDispensed, 760);
        QCOMPARE(paid.totalNotDispensed, 6);
        // A finished sale is no longer running: the machine says so, which is no cancel.
        QCOMPARE(orvia::test::waitFor(ProsegurCashService::cancelarVenta(
                     QStringLiteral("CashRecycler"), address, QStringLiteral("261216010001"), s.port,
                     QStringLiteral("POS001"), token, o)),
                 ProsegurCancel::NoTransaction);
        // Read before the restart, since the second process works in the same folder and could
        // overwrite the file.
        const QByteArray firstCa = [&] {
            QFile f(s.caFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Waits for the end, so that two processes never share the data folder.
        s.process->kill();
        s.process->waitForFinished();

        // A restart keeps its authority, so the terminal's trust setting stays valid.
        Started again = start();
        // The port may differ from the first run; only the authority has to stay the same.
        QVERIFY(again.port != 0);
        QFile f(again.caFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), firstCa);
        again.process->kill();
        again.process->waitForFinished();
    }
};

QTEST_GUILESS_MAIN(CashMachineStandInTest)
#include "test_cash_machine_standin.moc"
