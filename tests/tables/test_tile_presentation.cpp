// What a table's tile shows for each state, shape and order, with a fixed clock.

#include "core/utils/app_formatters.h"
#include "viewmodels/tables/tile_presentation.h"

#include <QTest>
#include <memory>

using namespace orvia;
using Estado = TilePresentation::Estado;

// Lets the enum serve as the type of the estado column.
Q_DECLARE_METATYPE(Estado)

namespace {

// Passed to of() as the current time, so the expected durations do not depend on when the test
// runs.
const QDateTime kNow = QDateTime(QDate(2026, 3, 14), QTime(21, 30, 0), Qt::UTC);

// minutesAgo < 0: an order without an opening time.
MesaModel mesa(const QString& estado, const QString& forma, qint64 capacidad, bool conComanda,
               int minutesAgo = -1, qint64 comensales = 3, double total = 0,
               const QString& estadoComanda = QStringLiteral("abierta")) {
    MesaModel m;
    m.id = 5;
    m.numero = QStringLiteral("Terraza 5");
    m.estado = estado;
    m.forma = forma;
    m.capacidad = capacidad;
    // Without an order comandaActiva keeps its default, and the arguments for guests, total, order
    // state and minutes have no effect.
    if (conComanda) {
        auto c = std::make_shared<ComandaModel>();
        c->comensales = comensales;
        c->total = total;
        c->estado = estadoComanda;
        // The extra 59 seconds put the order one second short of the next minute. For 75 minutes
        // the age is 4559 seconds, which must still read as 75; rounding to the nearest minute
        // would give 76 and fail the row.
        if (minutesAgo >= 0)
            c->fechaApertura = kNow.addSecs(-60 * minutesAgo - 59);
        m.comandaActiva = c;
    }
    return m;
}

} // namespace

// The states and shapes tables build their tables with mesa() and pass them through of(), while
// elapsedTexts checks the duration format on its own. The last test joins the two by moving the
// clock over one unchanged table.
class TilePresentationTest : public QObject {
    Q_OBJECT
private slots:
    void states_data() {
        QTest::addColumn<MesaModel>("mesa");
        QTest::addColumn<Estado>("estado");
        QTest::addColumn<QString>("badge");
        // The guests of the order if there is one, otherwise the seats of the table.
        QTest::addColumn<qint64>("personas");
        QTest::addColumn<QString>("bottom");
        // Colours are compared as 0xAARRGGBB numbers, so a change in opacity fails a row as well.
        QTest::addColumn<QRgb>("background");
        QTest::addColumn<QRgb>("main");
        QTest::addColumn<QRgb>("dark");
        QTest::addColumn<double>("border");

        // Built with the formatter itself, so the rows check which amount the tile shows and leave
        // the currency format out of it.
        const QString total = AppFormatters::formatCurrency(18500);
        QTest::newRow("free square") << mesa("disponible", "cuadrada", 4, false) << Estado::Libre << "LIBRE"
                                     << qint64(4) << "DISPONIBLE" << QRgb(0xFFFFFFFF) << QRgb(0xFF10B981)
                                     << QRgb(0xFF15803D) << 1.4;
        // Both "disponible" and "libre" count as free. This row differs from the one above in
        // state and shape, so it cannot tell which of them decides the bottom text; the two
        // reserved rows do.
        QTest::newRow("free round") << mesa("libre", "redonda", 2, false) << Estado::Libre << "LIBRE"
                                    << qint64(2) << "LIBRE" << QRgb(0xFFFFFFFF) << QRgb(0xFF10B981)
                                    << QRgb(0xFF15803D) << 1.4;
        QTest::newRow("reserved square")
            << mesa("reservada", "cuadrada", 6, false) << Estado::Reservada << "RESERVA" << qint64(6)
            << "DISPONIBLE" << QRgb(0xFFFFFBEB) << QRgb(0xFFD97706) << QRgb(0xFFB45309) << 1.4;
        // Only the shape differs from the row above, yet the bottom text changes from DISPONIBLE
        // to LIBRE: the word follows the shape, not the state.
        QTest::newRow("reserved round")
            << mesa("reservada", "redonda", 6, false) << Estado::Reservada << "RESERVA" << qint64(6)
            << "LIBRE" << QRgb(0xFFFFFBEB) << QRgb(0xFFD97706) << QRgb(0xFFB45309) << 1.4;
        // 75 minutes split into 1 hour and 15 minutes. The tile shows the 5 guests, not the 8
        // seats.
        QTest::newRow("occupied 75 minutes")
            << mesa("ocupada", "rectangular", 8, true, 75, 5, 18500) << Estado::Ocupada << "1h15m"
            << qint64(5) << total << QRgb(0xFFEFF6FF) << QRgb(0xFF2563EB) << QRgb(0xFF1D4ED8) << 2.0;
        QTest::newRow("occupied 3 minutes")
            << mesa("ocupada", "cuadrada", 4, true, 3, 2, 18500) << Estado::Ocupada << "3m" << qint64(2)
            << total << QRgb(0xFFEFF6FF) << QRgb(0xFF2563EB) << QRgb(0xFF1D4ED8) << 2.0;
        // With no order to read, the badge falls back to the state's word, the people to the 4
        // seats and the amount to zero.
        QTest::newRow("occupied without order")
            << mesa("ocupada", "cuadrada", 4, false) << Estado::Ocupada << "OCUPADA" << qint64(4)
            << AppFormatters::formatCurrency(0) << QRgb(0xFFEFF6FF) << QRgb(0xFF2563EB) << QRgb(0xFF1D4ED8)
            << 2.0;
        // Only the duration is lost here: guests and total still come from the order.
        QTest::newRow("order without opening time")
            << mesa("ocupada", "cuadrada", 4, true, -1, 3, 18500) << Estado::Ocupada << "OCUPADA" << qint64(3)
            << total << QRgb(0xFFEFF6FF) << QRgb(0xFF2563EB) << QRgb(0xFF1D4ED8) << 2.0;
        // The order outranks the table's own state. Its 0 guests are shown as they are and do not
        // fall back to the 4 seats.
        QTest::newRow("free state with an order is taken")
            << mesa("disponible", "cuadrada", 4, true, 10, 0, 18500) << Estado::Ocupada << "10m" << qint64(0)
            << total << QRgb(0xFFEFF6FF) << QRgb(0xFF2563EB) << QRgb(0xFF1D4ED8) << 2.0;
        // An 80 minute old order would read 1h20m if the duration were not held back in this
        // state.
        QTest::newRow("pre-bill keeps its text")
            << mesa("precuenta", "cuadrada", 4, true, 80, 4, 18500) << Estado::Precuenta << "PRE-CTA"
            << qint64(4) << total << QRgb(0xFFFAF5FF) << QRgb(0xFF9333EA) << QRgb(0xFF7E22CE) << 2.0;
        // The pre-bill can also come from the order alone, while the table still says "ocupada".
        QTest::newRow("order in pre-bill")
            << mesa("ocupada", "redonda", 4, true, 5, 4, 18500, "precuenta") << Estado::Precuenta << "PRE-CTA"
            << qint64(4) << total << QRgb(0xFFFAF5FF) << QRgb(0xFF9333EA) << QRgb(0xFF7E22CE) << 2.0;
        // Tapped it opens the order sheet, so it is never drawn as free.
        QTest::newRow("unknown state") << mesa("bloqueada", "cuadrada", 4, false) << Estado::Ocupada
                                       << "OCUPADA" << qint64(4) << AppFormatters::formatCurrency(0)
                                       << QRgb(0xFFEFF6FF) << QRgb(0xFF2563EB) << QRgb(0xFF1D4ED8) << 2.0;
    }
    void states() {
        QFETCH(MesaModel, mesa);
        QFETCH(Estado, estado);
        QFETCH(QString, badge);
        QFETCH(qint64, personas);
        QFETCH(QString, bottom);
        QFETCH(QRgb, background);
        QFETCH(QRgb, main);
        QFETCH(QRgb, dark);
        QFETCH(double, border);
        const TilePresentation t = TilePresentation::of(mesa, kNow);
        QCOMPARE(t.estado, estado);
        QCOMPARE(t.badge, badge);
        QCOMPARE(t.personas, personas);
        QCOMPARE(t.bottom, bottom);
        QCOMPARE(t.background.rgba(), background);
        QCOMPARE(t.main.rgba(), main);
        QCOMPARE(t.dark.rgba(), dark);
        QCOMPARE(t.borderWidth, border);
        // The same for each row, since mesa() names the table "Terraza 5": the tile puts the name
        // in capitals.
        QCOMPARE(t.numero, QStringLiteral("TERRAZA 5"));
    }

    void shapes_data() {
        QTest::addColumn<QString>("forma");
        QTest::addColumn<qint64>("capacidad");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("chairs");
        // Size and chairs depend on the shape alone: 8 chairs are drawn for 2 seats here, and 4
        // for the 10 and 12 seats of the next rows.
        QTest::newRow("rectangular for 2") << "rectangular" << qint64(2) << QSizeF(135, 92) << 8;
        QTest::newRow("square for 10") << "cuadrada" << qint64(10) << QSizeF(92, 92) << 4;
        QTest::newRow("round for 12") << "redonda" << qint64(12) << QSizeF(92, 92) << 4;
        QTest::newRow("unknown shape is square") << "hexagonal" << qint64(6) << QSizeF(92, 92) << 4;
    }
    void shapes() {
        QFETCH(QString, forma);
        QFETCH(qint64, capacidad);
        QFETCH(QSizeF, size);
        QFETCH(int, chairs);
        const TilePresentation t = TilePresentation::of(mesa("disponible", forma, capacidad, false), kNow);
        QCOMPARE(t.size, size);
        QCOMPARE(t.chairs, chairs);
    }

    void elapsedTexts_data() {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0m";
        QTest::newRow("45") << qint64(45) << "45m";
        QTest::newRow("59") << qint64(59) << "59m";
        // The first value with an hour part: 60 / 60 is 1 and the remainder is 0. The zero stays,
        // and minutes are not padded, as 1h5m shows.
        QTest::newRow("60") << qint64(60) << "1h0m";
        QTest::newRow("65") << qint64(65) << "1h5m";
        QTest::newRow("720") << qint64(720) << "12h0m";
    }
    void elapsedTexts() {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(TilePresentation::elapsedText(minutes), text);
    }

    void elapsedAdvancesWithTheClock() {
        // Opened 3599 seconds before kNow. One second more makes 3600, a full hour; a clock set
        // back by 7200 seconds gives an age of -3601, which must be held at zero instead of
        // showing a negative time.
        const MesaModel m = mesa("ocupada", "cuadrada", 4, true, 59, 2, 1000);
        QCOMPARE(TilePresentation::of(m, kNow).badge, QStringLiteral("59m"));
        // One more second completes the sixtieth minute.
        QCOMPARE(TilePresentation::of(m, kNow.addSecs(1)).badge, QStringLiteral("1h0m"));
        // An opening time ahead of the clock reads as no time at all.
        QCOMPARE(TilePresentation::of(m, kNow.addSecs(-7200)).badge, QStringLiteral("0m"));
    }
};

QTEST_GUILESS_MAIN(TilePresentationTest)
#include "test_tile_presentation.moc"
