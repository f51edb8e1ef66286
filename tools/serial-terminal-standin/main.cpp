// orvia-serial-terminal-standin [--delay MS]
// A BancoEstado card terminal for the demo: opens a pseudo-terminal pair, prints the device the
// till is to open ("/dev/pts/N") on its first line, and approves every sale request after MS
// milliseconds (default 2500, the time a customer takes with the card), like the real terminal:
// ACK, then the sale answer with an authorisation code, the card's last digits and a voucher.

#include <QtGlobal>

#ifdef Q_OS_WIN
int main() {
    return 1; // pseudo-terminals are a Unix facility
}
#else

#include "pty_card_terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

// The voucher as the terminal prints it: one field, its lines broken with CR LF.
QStringList voucherFor(qint64 monto, const QString& autorizacion, const QDateTime& now) {
    QString pesos = QString::number(monto);
    for (qsizetype i = pesos.size() - 3; i > 0; i -= 3)
        pesos.insert(i, QLatin1Char('.'));
    const QStringList lines{
        QStringLiteral("BANCOESTADO - COMPRA DEBITO"),
        QStringLiteral("TERMINAL DE PRUEBA ORVIA"),
        QStringLiteral("FECHA %1 HORA %2")
            .arg(now.toString(QStringLiteral("dd/MM/yyyy")), now.toString(QStringLiteral("HH:mm"))),
        QStringLiteral("TOTAL: $%1").arg(pesos),
        QStringLiteral("COD. AUTORIZACION: %1").arg(autorizacion),
        QStringLiteral("**** 4242")};
    return {lines.join(QStringLiteral("\r\n"))};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Terminal BancoEstado de prueba para Orvia POS"));
    parser.addHelpOption();
    QCommandLineOption delayOption(QStringLiteral("delay"),
                                   QStringLiteral("Milisegundos hasta aprobar cada venta."),
                                   QStringLiteral("ms"), QStringLiteral("2500"));
    parser.addOption(delayOption);
    parser.process(app);
    const int delayMs = std::max(0, parser.value(delayOption).toInt());

    QTextStream out(stdout);
    QTextStream err(stderr);
    orvia::PtyCardTerminal terminal;
    QString error;
    if (!terminal.open(&error)) {
        err << "No se pudo crear el terminal de prueba: " << error << "\n";
        return 1;
    }
    int operacion = 100;
    terminal.onSale = [&](const QString& payload) {
        const QStringList f = payload.split(QLatin1Char('|'));
        const qint64 monto = f.value(1).toLongLong();
        const QDateTime now = QDateTime::currentDateTime();
        orvia::PtyCardTerminal::Answer a;
        a.codigo = QStringLiteral("00");
        a.autorizacion = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
        a.monto = monto;
        a.operacion = QStringLiteral("%1").arg(++operacion, 6, 10, QLatin1Char('0'));
        a.fecha = now.toString(QStringLiteral("yyyyMMdd"));
        a.hora = now.toString(QStringLiteral("HHmmss"));
        a.voucher = voucherFor(monto, a.autorizacion, now);
        err << "Venta de $" << monto << " (" << f.value(2) << "): aprobada en " << delayMs
            << " ms, autorización " << a.autorizacion << "\n";
        err.flush();
        return QList<orvia::PtyCardTerminal::Step>{
            {delayMs, orvia::PtyCardTerminal::frame(orvia::PtyCardTerminal::answerPayload(a))}};
    };
    out << terminal.devicePath() << "\n";
    out.flush();
    err << "Terminal BancoEstado de prueba en " << terminal.devicePath() << "\n";
    err.flush();
    return app.exec();
}

#endif
