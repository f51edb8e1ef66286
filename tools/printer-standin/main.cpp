// orvia-printer-standin [--out DIR] [--columns 32|42] PORT[=NAME] ...
// Listens on 127.0.0.1 on every given port (0: a free one, named in its start line) and writes each
// job it receives to DIR (default ./printer-output) as NAME-<n>.txt (readable text, with a note for
// what a printer could not print as sent), .png (a picture of the paper) and .bin (bytes).

#include "printer_standin.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>
#include <memory>
#include <vector>

// Turns the command line into a set of listening printers, then hands control to the Qt event
// loop, where connections are accepted and jobs saved. Setup runs first and stops at the first
// problem: exit code 2 means bad arguments, 1 a folder or port that could not be had. Each printer
// reports back through signals, which are printed to stderr.
int main(int argc, char** argv) {
    // Painting text needs a QGuiApplication, but no display. The platform is read when the
    // application object is built, so this must come before it; a value already set by the user
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Impresoras de prueba en 127.0.0.1 para Orvia POS"));
    parser.addHelpOption();
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Carpeta de salida."),
                                 QStringLiteral("dir"), QStringLiteral("printer-output"));
    QCommandLineOption columnsOption(QStringLiteral("columns"),
                                     QStringLiteral("Columnas del papel (32 o 42)."), QStringLiteral("n"),
                                     QStringLiteral("42"));
    parser.addOption(outOption);
    parser.addOption(columnsOption);
    parser.addPositionalArgument(QStringLiteral("puertos"), QStringLiteral("PUERTO[=NOMBRE] ..."));
    parser.process(app);

    QTextStream err(stderr);
    const QStringList ports = parser.positionalArguments();
    if (ports.isEmpty()) {
        err << "Indique al menos un puerto.\n";
        return 2;
    }
    QDir out(parser.value(outOption));
    if (!out.mkpath(QStringLiteral("."))) {
        err << "No se pudo crear la carpeta " << out.absolutePath() << "\n";
        return 1;
    }
    const int columns = parser.value(columnsOption).toInt() == 32 ? 32 : 42;
    // Declared after err because the lambdas below hold a reference to it: the printers are
    // destroyed first, also on an early return.
    std::vector<std::unique_ptr<orvia::PrinterStandIn>> printers;
    for (const QString& entry : ports) {
        const QString portText = entry.section(QLatin1Char('='), 0, 0);
        // "9100=Cocina" gives port 9100 and name "Cocina"; plain "9100" is named "impresora-9100".
        // Only the first '=' splits, so "9100=a=b" is named "a=b".
        const QString name = entry.contains(QLatin1Char('=')) ? entry.section(QLatin1Char('='), 1)
                                                              : QStringLiteral("impresora-%1").arg(portText);
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // Checked while still a wide integer, since the quint16 cast below would wrap 65537 to 1.
        if (!ok || port > 65535) {
            err << "Puerto inválido: " << entry << "\n";
            return 2;
        }
        auto p = std::make_unique<orvia::PrinterStandIn>(name, quint16(port), out, columns);
        if (!p->listen()) {
            err << "No se pudo escuchar en 127.0.0.1:" << port << "\n";
            return 1;
        }
        QObject::connect(p.get(), &orvia::PrinterStandIn::jobSaved, [&err](const QString& base) {
            err << "Trabajo guardado: " << base << ".txt / .png\n";
            err.flush();
        });
        QObject::connect(p.get(), &orvia::PrinterStandIn::jobRefused, [&err](const QString& reason) {
            err << "Trabajo rechazado: " << reason << "\n";
            err.flush();
        });
        // Asks the printer for its port instead of printing the parsed one, which may be 0; the
        // real number exists only after listen() succeeds.
        err << "Impresora " << name << " en 127.0.0.1:" << p->port() << " -> " << out.absolutePath() << "\n";
        printers.push_back(std::move(p));
    }
    err.flush();
    return app.exec();
}
