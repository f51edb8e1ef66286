#include "app/orvia_pos_app.h"
#include "data/services/storage_service.h"
#include "ui/common/display_hints.h"
#include "ui/common/theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QGuiApplication>
#include <exception>

using namespace orvia;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvia"));
    QCoreApplication::setApplicationName(QStringLiteral("OrviaPos"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orvia Pos"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Terminal de punto de venta Orvia POS."));
    parser.addHelpOption();
    QCommandLineOption windowed(QStringLiteral("windowed"),
                                QStringLiteral("Ventana normal en lugar de pantalla completa (también "
                                               "ORVIA_WINDOWED=1)."));
    parser.addOption(windowed);
    QCommandLineOption reset(QStringLiteral("reset"),
                             QStringLiteral("Empieza sin la sesión guardada ni los pagos pendientes (la "
                                            "identidad del equipo y los ajustes se conservan)."));
    parser.addOption(reset);
    parser.process(app);

    // A deployment may keep the terminal's stores in a folder of its own (the demo does).
    OrviaPosApp::Options options;
    const QString dataDir = qEnvironmentVariable("ORVIA_DATA_DIR");
    if (!dataDir.trimmed().isEmpty())
        options.storageDirectory = dataDir;
    if (parser.isSet(reset)) {
        try {
            StorageService(options.storageDirectory).startAfresh();
        } catch (const std::exception& e) {
            qWarning().noquote() << "[Inicio]" << e.what();
        }
    }

    // The till is landscape with hidden system bars: a full-screen frameless window. Desktop
    // platforms have no orientation or bar colours to ask for, so those two requests do nothing there.
    DisplayHints::requestLandscapeOrientations();
    DisplayHints::setTransparentSystemBars();
    Theme::apply(app);
    options.windowed = parser.isSet(windowed) || qEnvironmentVariable("ORVIA_WINDOWED") == QLatin1String("1");
    OrviaPosApp root(options);
    root.show();
    return app.exec();
}
