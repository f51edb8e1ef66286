// Replays, in the ordinary build, every input kept for the fuzz targets: the seeds in
// fuzz/corpus/<target>/ and the inputs that once crashed a reader in fuzz/regressions/<target>/.
// A reader that crashes or breaks one of the targets' checks ends this program.

#include "fuzz_targets.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace orvia;

namespace {

using Reader = void (*)(const QByteArray&);

struct Target {
    const char* name;
    Reader read;
};

constexpr Target kTargets[] = {
    {"fuzz_json_reader", fuzz::readJsonValues},
    {"fuzz_json_scanner", fuzz::readJsonScanner},
    {"fuzz_json_lists", fuzz::readJsonLists},
    {"fuzz_catalog", fuzz::readCatalog},
    {"fuzz_venta_result", fuzz::readVentaResult},
    {"fuzz_historial", fuzz::readHistorial},
    {"fuzz_turno", fuzz::readTurno},
    {"fuzz_cuentas", fuzz::readCuentas},
    {"fuzz_mesas", fuzz::readMesas},
    {"fuzz_login", fuzz::readLogin},
    {"fuzz_escpos_reader", fuzz::readEscPos},
    {"fuzz_typed_amount", fuzz::readTypedAmounts},
    {"fuzz_bancoestado_frames", fuzz::readSerialFrames},
    {"fuzz_log_mask", fuzz::readLogMask},
    {"fuzz_pictures", fuzz::readPictures},
    {"fuzz_pagos_pendientes", fuzz::readPagosPendientes},
    {"fuzz_kitchen_printers", fuzz::readKitchenPrinters},
};

} // namespace

Q_DECLARE_METATYPE(Reader)

class FuzzRegressions : public QObject {
    Q_OBJECT
private slots:
    void keptInputs_data() {
        QTest::addColumn<Reader>("read");
        QTest::addColumn<QString>("path");
        const QDir root(QStringLiteral(ORVIA_FUZZ_DIR));
        for (const Target& t : kTargets) {
            bool seeded = false;
            for (const char* folder : {"corpus", "regressions"}) {
                const QDir dir(
                    root.filePath(QStringLiteral("%1/%2").arg(QLatin1String(folder), QLatin1String(t.name))));
                for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
                    seeded = true;
                    QTest::addRow("%s/%s/%s", folder, t.name, qPrintable(file))
                        << t.read << dir.filePath(file);
                }
            }
            // Every target starts from real answers (or printer bytes), not from nothing.
            if (!seeded)
                qFatal("fuzz/corpus/%s/ holds no seed", t.name);
        }
    }
    void keptInputs() {
        QFETCH(Reader, read);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        read(file.readAll());
    }
};

QTEST_GUILESS_MAIN(FuzzRegressions)
#include "test_fuzz_regressions.moc"
