/*
 * Pins down the exact text, colours and verdicts that AppFormatters and RutValidator give for
 * amounts, dates, hex colours and Chilean RUT numbers. Qt Test runs a slot once for each row that
 * its namesake ending in _data adds, and QFETCH picks up that row's columns by name and type. A
 * column's name and type must therefore agree in both slots. The dates have no table and are
 * compared directly.
 */
#include "core/utils/app_formatters.h"
#include "core/utils/rut_validator.h"

#include <QTest>
#include <limits>

using namespace orvia;

// Lets QVariant-based test columns carry the optional types, so a row can tell an absent input
// from a zero or an empty one.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QString>)

class Formatting : public QObject {
    Q_OBJECT
private slots:
    void currency_data() {
        QTest::addColumn<std::optional<double>>("amount");
        QTest::addColumn<QString>("text");
        // An absent amount gives "$0" without the space that a real zero has in "$ 0".
        QTest::newRow("absent") << std::optional<double>() << "$0";
        QTest::newRow("zero") << std::optional<double>(0) << "$ 0";
        QTest::newRow("999") << std::optional<double>(999) << "$ 999";
        QTest::newRow("1000") << std::optional<double>(1000) << "$ 1.000";
        QTest::newRow("12345") << std::optional<double>(12345) << "$ 12.345";
        QTest::newRow("million") << std::optional<double>(1000000) << "$ 1.000.000";
        QTest::newRow("half up") << std::optional<double>(1234.5) << "$ 1.235";
        QTest::newRow("below half") << std::optional<double>(1234.49) << "$ 1.234";
        QTest::newRow("negative") << std::optional<double>(-1500) << "-$ 1.500";
        // Halves round away from zero on both sides: 1234.5 becomes 1.235 and -2.5 becomes -3. The
        // next row rounds -0.4 to zero, which must also drop the minus sign.
        QTest::newRow("negative half away from zero") << std::optional<double>(-2.5) << "-$ 3";
        QTest::newRow("small negative rounds to zero") << std::optional<double>(-0.4) << "$ 0";
        // 1e20 is past the 64-bit integer limit of about 9.2e18, so the digits can't come from a
        // cast to such an integer.
        QTest::newRow("beyond the integer range")
            << std::optional<double>(1e20) << "$ 100.000.000.000.000.000.000";
        QTest::newRow("not a number")
            << std::optional<double>(std::numeric_limits<double>::quiet_NaN()) << "$ 0";
    }
    void currency() {
        QFETCH(std::optional<double>, amount);
        QFETCH(QString, text);
        QCOMPARE(AppFormatters::formatCurrency(amount), text);
    }

    void dates() {
        // The 59 seconds are cut, not rounded up to 14:08, and day 5 with month 3 shows that the
        // day comes first.
        const QDateTime m(QDate(2025, 3, 5), QTime(14, 7, 59));
        QCOMPARE(AppFormatters::formatDateTime(m), QStringLiteral("05/03/2025 14:07"));
        QCOMPARE(AppFormatters::formatTime(m), QStringLiteral("14:07"));
        const QDateTime midnight(QDate(2026, 12, 31), QTime(0, 0));
        QCOMPARE(AppFormatters::formatDateTime(midnight), QStringLiteral("31/12/2026 00:00"));
    }

    void colors_data() {
        QTest::addColumn<std::optional<QString>>("hex");
        QTest::addColumn<quint32>("argb");
        // Must stay equal to the fallback colour that colors() passes to hexToColor.
        const quint32 fallback = 0xFF123456;
        QTest::newRow("hash lower") << std::optional<QString>("#f59e0b") << 0xFFF59E0Bu;
        QTest::newRow("plain upper") << std::optional<QString>("F59E0B") << 0xFFF59E0Bu;
        QTest::newRow("with alpha") << std::optional<QString>("80FF0000") << 0x80FF0000u;
        // The digits are read as one number, so FFF is 0x00000FFF with alpha 0, not white. Six
        // digits get alpha FF, as in the rows above.
        QTest::newRow("short form not expanded") << std::optional<QString>("FFF") << 0x00000FFFu;
        QTest::newRow("absent") << std::optional<QString>() << fallback;
        QTest::newRow("empty") << std::optional<QString>("") << fallback;
        QTest::newRow("lone hash") << std::optional<QString>("#") << fallback;
        QTest::newRow("not hex") << std::optional<QString>("zz1122") << fallback;
        QTest::newRow("longer keeps low 32 bits") << std::optional<QString>("12FF00FF00") << 0xFF00FF00u;
    }
    void colors() {
        QFETCH(std::optional<QString>, hex);
        QFETCH(quint32, argb);
        const QColor c = AppFormatters::hexToColor(hex, QColor::fromRgba(0xFF123456));
        QCOMPARE(quint32(c.rgba()), argb);
    }

    void rutValid_data() {
        QTest::addColumn<QString>("rut");
        QTest::addColumn<bool>("valid");
        QTest::newRow("dotted") << "11.111.111-1" << true;
        // The check digit is modulo 11 with weights 2 to 7 from the right: 5*2 + 1*2 = 12,
        // remainder 1, and 11 - 1 = 10 is written K. For 1.000.013 the sum is 11, remainder 0,
        // which gives 0.
        QTest::newRow("check K") << "1.000.005-K" << true;
        QTest::newRow("lower k") << "1000005k" << true;
        QTest::newRow("check 0") << "1.000.013-0" << true;
        QTest::newRow("wrong check") << "11.111.111-2" << false;
        QTest::newRow("six chars") << "123456" << false;
        QTest::newRow("ten chars") << "1234567890" << false;
        QTest::newRow("K inside body") << "1.000.0K5-5" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("nine chars valid") << "12.345.678-5" << true;
    }
    void rutValid() {
        QFETCH(QString, rut);
        QFETCH(bool, valid);
        QCOMPARE(RutValidator::isValid(rut), valid);
    }

    void rutCleanAndFormat_data() {
        QTest::addColumn<QString>("rut");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<QString>("dte");
        // Cleaning and formatting don't verify the check digit: this body's right one is 5, yet K
        // is kept and only put in upper case.
        QTest::newRow("dotted lower k") << "12.345.678-k"
                                        << "12345678K"
                                        << "12345678-K";
        // With a single character there is no body to split off, so no dash is added.
        QTest::newRow("single char") << "1"
                                     << "1"
                                     << "1";
        QTest::newRow("two chars") << "1-9"
                                   << "19"
                                   << "1-9";
        QTest::newRow("blanks and points") << "  7.777.777 - 6 "
                                           << "77777776"
                                           << "7777777-6";
        QTest::newRow("nothing usable") << "abc"
                                        << ""
                                        << "";
    }
    void rutCleanAndFormat() {
        QFETCH(QString, rut);
        QFETCH(QString, cleaned);
        QFETCH(QString, dte);
        QCOMPARE(RutValidator::clean(rut), cleaned);
        QCOMPARE(RutValidator::formatDte(rut), dte);
    }
};

// A QCoreApplication is enough here, since QColor is a plain value that needs no GUI application.
QTEST_GUILESS_MAIN(Formatting)
#include "test_formatting.moc"
