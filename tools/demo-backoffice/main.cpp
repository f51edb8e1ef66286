/*
 * Starts the demo back office from the command line. Options and environment are read first, then
 * one DemoServer is built, the areas register their routes on it, a saved state is loaded if there
 * is a data folder, and only then does it listen and enter the event loop. Loading comes after
 * registration because registering puts sample data in the state. On Unix a stop signal reaches
 * the loop through a pipe, so main returns normally and the server's destructor gets to run.
 */
#include "demo_generated_catalog.h"
#include "demo_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <unistd.h>
#endif

using namespace orvia::demo;

#ifdef Q_OS_UNIX
namespace {

// At file scope because the signal handler is a plain function pointer and can capture nothing.
// The notifier watches end 0 and the handler writes to end 1.
int stopPipe[2] = {-1, -1};

// A stop by signal (the run script ends it so) ends the event loop, so the state still unsaved is
// written on the way out; the handler itself only wakes the loop.
void quitOnStopSignals(QCoreApplication& app) {
    // Without a pipe no handler is installed, and the signals keep their default action of ending
    // the process at once.
    if (::pipe(stopPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa = {};
    sa.sa_handler = [](int) {
        const char byte = 1;
        // write() is one of the few calls allowed inside a signal handler; quitting the
        // application from here is not.
        [[maybe_unused]] const auto n = ::write(stopPipe[1], &byte, 1);
    };
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvia-demo-backoffice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Back office de demostración para probar el terminal Orvia POS. Herramienta de desarrollo y "
        "pruebas: escucha solo en 127.0.0.1 y no es un servidor de producción. Con una carpeta de datos "
        "(--data-dir u ORVIA_DATA_DIR) guarda en ella sesiones, dispositivos, ventas, turnos y cuentas, "
        "y los recupera al volver a iniciar; sin ella guarda todo en memoria.\n"
        "Usuarios de muestra (datos de demostración, no credenciales reales): cajera@orvia.demo / cajera123 "
        "(una sucursal), admin@orvia.demo / admin123 (tres sucursales). PIN de personal: 1234, 2580 "
        "(sucursal 1), "
        "0000 (sucursal 2)."));
    parser.addHelpOption();
    QCommandLineOption portOpt({QStringLiteral("p"), QStringLiteral("port")},
                               QStringLiteral("Puerto en 127.0.0.1 (por defecto 8080)."),
                               QStringLiteral("port"), QStringLiteral("8080"));
    parser.addOption(portOpt);
    QCommandLineOption dataDirOpt(
        QStringLiteral("data-dir"),
        QStringLiteral("Carpeta donde se guarda el estado (por defecto ORVIA_DATA_DIR)."),
        QStringLiteral("dir"), qEnvironmentVariable("ORVIA_DATA_DIR"));
    parser.addOption(dataDirOpt);
    QCommandLineOption resetOpt(
        QStringLiteral("reset"),
        QStringLiteral("Empieza de cero, sin el estado guardado en la carpeta de datos."));
    parser.addOption(resetOpt);
    QCommandLineOption productsOpt(
        QStringLiteral("products"),
        QStringLiteral("Sirve un catálogo generado de N productos en lugar del de demostración (por ejemplo "
                       "50000)."),
        QStringLiteral("N"));
    parser.addOption(productsOpt);
    parser.process(app);

    // Declared after app, so it is destroyed before it: the last write happens while the
    // application object still exists.
    DemoServer server;
    registerAuthRoutes(server);
    registerCatalogRoutes(server);
    // Runs after the catalogue area has registered, as the generated products take the place of
    // its demo ones. Text such as "abc" leaves ok false and is refused like 0 or 1000001.
    if (parser.isSet(productsOpt)) {
        bool ok = false;
        const int productos = parser.value(productsOpt).toInt(&ok);
        if (!ok || productos < 1 || productos > 1000000) {
            qCritical().noquote() << "--products espera un número entre 1 y 1000000.";
            return 1;
        }
        registerGeneratedCatalog(server, productos);
    }
    registerSalesRoutes(server);
    registerShiftRoutes(server);
    registerAccountRoutes(server);
    registerPrintingRoutes(server);
    registerPaymentRoutes(server);
    registerTablesRoutes(server);
    if (const QString dir = parser.value(dataDirOpt); !dir.isEmpty())
        server.keepStateIn(QDir(dir).filePath(QStringLiteral("demo-backoffice.json")),
                           parser.isSet(resetOpt));

    // For trying a lost answer from the terminal: the next sale or table charge is recorded and its
    // connection dropped before the answer; with N above 1, so are the next repeats of its key, up to N
    // answers in all.
    bool dropOk = false;
    // An unset variable reads as empty text, which leaves dropOk false, so nothing is dropped.
    const int drops = qEnvironmentVariable("ORVIA_DEMO_DROP_NEXT_SALE").toInt(&dropOk);
    if (dropOk && drops > 0) {
        // At most 100 answers are dropped: a value of 500 counts as 100.
        server.dropSaleAnswers = std::min(drops, 100);
        qInfo().noquote() << QStringLiteral("ORVIA_DEMO_DROP_NEXT_SALE: la próxima venta o cobro de mesa se "
                                            "registra y se cortan sin responder %1 respuesta(s) a ella.")
                                 .arg(server.dropSaleAnswers);
    }
    const quint16 port = server.start(quint16(parser.value(portOpt).toUInt()));
    if (port == 0) {
        qCritical().noquote() << "No se pudo escuchar en 127.0.0.1:" + parser.value(portOpt);
        return 1;
    }
    qInfo().noquote() << "Back office de demostración en" << server.baseUrl();
#ifdef Q_OS_UNIX
    quitOnStopSignals(app);
#endif
    return app.exec();
}
