/*
 * Checks how readTypedAmount sorts a typed text into a kind and which number it returns. Qt Test
 * calls reads_data first to fill a table, then calls reads once per row, and reads fetches the
 * columns by name. A row of kind Value expects the parsed number; every other row expects 0.0, so
 * a text that was not accepted must not leave a partial number behind.
 */
#include "core/utils/typed_amount.h"

#include <QTest>

using namespace orvia;

// Makes the enum a meta-type, the form in which the test table stores a cell and QFETCH reads it
// back.
Q_DECLARE_METATYPE(TypedAmount::Kind)

class TypedAmountTest : public QObject {
    Q_OBJECT
private slots:
    void reads_data() {
        using K = TypedAmount::Kind;
        QTest::addColumn<QString>("text");
        QTest::addColumn<K>("kind");
        QTest::addColumn<double>("value");

        QTest::newRow("empty") << "" << K::Empty << 0.0;
        QTest::newRow("blanks only") << " \t " << K::Empty << 0.0;
        QTest::newRow("plain") << "15000" << K::Value << 15000.0;
        QTest::newRow("zero") << "0" << K::Value << 0.0;
        QTest::newRow("minus zero is zero") << "-0" << K::Value << 0.0;
        QTest::newRow("blanks at both ends") << "  15000 " << K::Value << 15000.0;
        QTest::newRow("thousands separators") << "1.500.000" << K::Value << 1500000.0;
        QTest::newRow("peso sign") << "$15.000" << K::Value << 15000.0;
        QTest::newRow("blank after the peso sign") << " $ 15" << K::Value << 15.0;
        QTest::newRow("as the field shows it") << "$ 20.000" << K::Value << 20000.0;
        // Nothing is left once the peso sign is dropped, so this counts as empty, while a lone
        // minus further down is unreadable.
        QTest::newRow("peso sign alone") << "$" << K::Empty << 0.0;
        QTest::newRow("peso sign anywhere") << "15$00" << K::Value << 1500.0;
        QTest::newRow("plus sign") << "+250" << K::Value << 250.0;
        QTest::newRow("exponent") << "5e3" << K::Value << 5000.0;
        QTest::newRow("exponent upper with sign") << "25E+2" << K::Value << 2500.0;
        // Grouping is undone before the exponent applies: 1.500 reads as 1500, and times 1000
        // gives 1500000.
        QTest::newRow("grouped with an exponent") << "1.500e3" << K::Value << 1500000.0;
        QTest::newRow("leading zeros") << "007" << K::Value << 7.0;
        // The top of a signed 32-bit integer is still accepted; one more, 2147483648, is TooLarge.
        QTest::newRow("largest whole amount") << "2147483647" << K::Value << 2147483647.0;

        QTest::newRow("comma") << "15,5" << K::Unreadable << 0.0;
        QTest::newRow("inner blank") << "15 000" << K::Unreadable << 0.0;
        QTest::newRow("blank after the sign") << "- 5" << K::Unreadable << 0.0;
        QTest::newRow("letters") << "abc" << K::Unreadable << 0.0;
        QTest::newRow("only separators") << "$.$" << K::Empty << 0.0;
        QTest::newRow("sign alone") << "-" << K::Unreadable << 0.0;
        QTest::newRow("exponent without digits") << "5e" << K::Unreadable << 0.0;
        QTest::newRow("exponent alone") << "e5" << K::Unreadable << 0.0;
        QTest::newRow("two signs") << "--5" << K::Unreadable << 0.0;
        QTest::newRow("infinity word") << "inf" << K::Unreadable << 0.0;
        QTest::newRow("not a number word") << "nan" << K::Unreadable << 0.0;
        QTest::newRow("hexadecimal") << "0x10" << K::Unreadable << 0.0;
        QTest::newRow("other digits") << QString::fromUtf8("١٢") << K::Unreadable << 0.0;
        QTest::newRow("full-width digits") << QString::fromUtf8("１２") << K::Unreadable << 0.0;
        QTest::newRow("trailing text") << "100 pesos" << K::Unreadable << 0.0;

        QTest::newRow("part of a peso") << "1e-3" << K::NotWhole << 0.0;
        QTest::newRow("negative exponent") << "5e-1" << K::NotWhole << 0.0;
        // A point groups only when three digits follow it. Dropping this one would turn 9100.5
        // into 91005, so the text is refused instead.
        QTest::newRow("a point as decimal mark") << "9100.5" << K::NotWhole << 0.0;
        QTest::newRow("two decimals") << "15.00" << K::NotWhole << 0.0;
        QTest::newRow("four after the point") << "1.5000" << K::NotWhole << 0.0;
        QTest::newRow("point first") << ".500" << K::NotWhole << 0.0;
        QTest::newRow("point in the exponent") << "5e3.000" << K::NotWhole << 0.0;
        // The fraction is reported ahead of the sign: -2.5 is NotWhole, while the whole -5.000 is
        // Negative.
        QTest::newRow("negative with a decimal mark") << "-2.5" << K::NotWhole << 0.0;

        QTest::newRow("negative") << "-5.000" << K::Negative << 0.0;
        // The sign is reported ahead of the size, so this is Negative although 1e400 is TooLarge.
        QTest::newRow("negative beyond range") << "-1e400" << K::Negative << 0.0;
        QTest::newRow("one peso too many") << "2147483648" << K::TooLarge << 0.0;
        QTest::newRow("beyond a double") << "1e400" << K::TooLarge << 0.0;
        QTest::newRow("endless digits") << QString(400, u'9') << K::TooLarge << 0.0;
    }
    void reads() {
        QFETCH(QString, text);
        QFETCH(TypedAmount::Kind, kind);
        QFETCH(double, value);
        const TypedAmount a = readTypedAmount(text);
        QCOMPARE(a.kind, kind);
        QCOMPARE(a.value, value);
        // Empty and Unreadable are neither refused nor do they have a value, so a caller that
        // checks just these two methods must still handle that third outcome.
        QCOMPARE(a.isRefused(), kind == TypedAmount::Kind::Negative || kind == TypedAmount::Kind::TooLarge ||
                                    kind == TypedAmount::Kind::NotWhole);
        QCOMPARE(a.hasValue(), kind == TypedAmount::Kind::Value);
    }
};

QTEST_APPLESS_MAIN(TypedAmountTest)
#include "test_typed_amount.moc"
