/*
 * Checks how TurnoModel::fromJson turns a server's JSON answer into a shift, above all which key
 * wins, what is derived and what an unreadable value becomes. Nearly everything is one table: a
 * row holds an answer, the name of a field and the value expected there. The test parses the
 * answer, picks the field by name through a lookup and compares the two as QVariant, where an
 * invalid QVariant stands for "no value". The current time is passed in as a constant, so the
 * results do not depend on the clock.
 */
#include "data/models/turno_model.h"

#include <QTest>
#include <QTimeZone>

using namespace orvia;

namespace {

// Handed to fromJson as "now" and expected wherever the opening date is missing or unusable. The
// dates in the rows differ from it, so a fallback cannot be mistaken for a parsed date.
const QDateTime kNow(QDate(2024, 3, 1), QTime(9, 0));

// Keeps an absent amount apart from an amount of 0, which the table has to tell from each other.
QVariant opt(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant();
}

// One field of a shift by name, as the table below compares it; none is an invalid QVariant.
QVariant field(const TurnoModel& t, const QString& name) {
    // Built once, on the first call, and reused for all rows. A new field needs an entry here
    // before a row can name it.
    static const QHash<QString, std::function<QVariant(const TurnoModel&)>> fields = {
        {"id", [](auto& t) { return QVariant(t.id); }},
        {"idSucursal", [](auto& t) { return QVariant(t.idSucursal); }},
        {"estado", [](auto& t) { return QVariant(t.estado); }},
        {"isAbierto", [](auto& t) { return QVariant(t.isAbierto()); }},
        {"montoApertura", [](auto& t) { return QVariant(t.montoApertura); }},
        {"fechaApertura", [](auto& t) { return QVariant(t.fechaApertura); }},
        {"fechaCierre", [](auto& t) { return t.fechaCierre ? QVariant(*t.fechaCierre) : QVariant(); }},
        {"montoCierreDeclarado", [](auto& t) { return opt(t.montoCierreDeclarado); }},
        {"montoCierreSistema", [](auto& t) { return opt(t.montoCierreSistema); }},
        {"diferencia", [](auto& t) { return opt(t.diferencia); }},
        {"efectivo", [](auto& t) { return QVariant(t.totalVentasEfectivo); }},
        {"tarjeta", [](auto& t) { return QVariant(t.totalVentasTarjeta); }},
        {"transferencia", [](auto& t) { return QVariant(t.totalVentasTransferencia); }},
        {"otros", [](auto& t) { return QVariant(t.totalVentasOtros); }},
        {"cheque", [](auto& t) { return QVariant(t.totalVentasCheque); }},
        {"cortesia", [](auto& t) { return QVariant(t.totalVentasCortesia); }},
        {"ventas", [](auto& t) { return QVariant(t.totalVentas); }},
        {"propinas", [](auto& t) { return QVariant(t.totalPropinas); }},
        {"propinasEfectivo", [](auto& t) { return QVariant(t.totalPropinasEfectivo); }},
        {"propinasTarjeta", [](auto& t) { return QVariant(t.totalPropinasTarjeta); }},
        {"propinasTransferencia", [](auto& t) { return QVariant(t.totalPropinasTransferencia); }},
        {"consumo", [](auto& t) { return QVariant(t.totalConsumo); }},
        {"neto", [](auto& t) { return QVariant(t.totalNeto); }},
        {"iva", [](auto& t) { return QVariant(t.totalIva); }},
        {"cantidadCheques", [](auto& t) { return QVariant(t.cantidadCheques); }},
        {"cantidadCortesias", [](auto& t) { return QVariant(t.cantidadCortesias); }},
        {"retiros", [](auto& t) { return QVariant(t.totalRetirosExtra); }},
        {"ingresos", [](auto& t) { return QVariant(t.totalIngresosExtra); }},
        {"notasCierre", [](auto& t) { return t.notasCierre ? QVariant(*t.notasCierre) : QVariant(); }},
    };
    // The name must be one of the keys above. For an unknown one value() returns an empty
    // std::function, and calling that throws std::bad_function_call.
    return fields.value(name)(t);
}

// Compares by the kind of value, since the field and the expectation may hold different types for
// the same thing, such as int and qint64.
bool sameValue(const QVariant& a, const QVariant& b) {
    // None equals none and nothing else. Without this step an invalid QVariant would convert to
    // 0.0 and match a real amount of 0.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // qFuzzyCompare measures relative to the smaller value, so next to 0 even a tiny error counts
    // as a difference. Adding 1.0 to both sides avoids that: 0 and 1e-14 become 1 and
    // 1.00000000000001, which are equal to it.
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
        return qFuzzyCompare(1.0 + a.toDouble(), 1.0 + b.toDouble());
    // QDateTime compares moments, so 08:30 at -04:00 equals 12:30 UTC although their texts differ.
    if (a.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    // What is left, whole numbers, flags and texts, is compared as text, which ignores the width
    // of an integer: 17 as int and as qint64 both give "17".
    return a.toString() == b.toString();
}

} // namespace

// One table-driven test and one separate test for an answer that is not an object.
class TurnoModelTest : public QObject {
    Q_OBJECT
private slots:
    void reads_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // Takes the expected value as a QVariant, so a row can give a number, a text, a date or,
        // with QVariant(), no value at all.
        auto row = [](const char* name, const char* answer, const char* field, QVariant expected) {
            QTest::newRow(name) << QByteArray(answer) << QString::fromLatin1(field) << expected;
        };
        // alternative keys: the first present, non-null one wins, even when unreadable
        row("cash from second key", R"({"total_efectivo":10000})", "efectivo", 10000.0);
        // A null counts as absent, so the search goes on to the next key.
        row("cash primary null", R"({"total_ventas_efectivo":null,"total_efectivo":5000})", "efectivo",
            5000.0);
        // "n/a" is present and not null, so it ends the search. The result is 0 and not the 5000
        // under the second key.
        row("cash primary unreadable", R"({"total_ventas_efectivo":"n/a","total_efectivo":5000})", "efectivo",
            0.0);
        row("card third key as text", R"({"ventas_tarjeta":"2500.50"})", "tarjeta", 2500.5);
        row("transfer", R"({"total_transferencia":700})", "transferencia", 700.0);
        row("others", R"({"ventas_otros":"90"})", "otros", 90.0);
        // Both alternatives are present, so the row shows their order: ventas_cheque with 100 is
        // taken before total_cheque with 200. The full name total_ventas_cheque comes before
        // either, as the row "cheque primary" shows.
        row("cheque ventas_ before total_", R"({"total_cheque":200,"ventas_cheque":100})", "cheque", 100.0);
        row("courtesy ventas_ before total_", R"({"total_cortesia":70,"ventas_cortesia":50})", "cortesia",
            50.0);
        row("cheque primary", R"({"total_ventas_cheque":300,"ventas_cheque":100})", "cheque", 300.0);
        row("tips short key", R"({"propinas":"300"})", "propinas", 300.0);
        row("cash tips", R"({"propinas_efectivo":120})", "propinasEfectivo", 120.0);
        row("card tips", R"({"total_propinas_tarjeta":80})", "propinasTarjeta", 80.0);
        row("transfer tips", R"({"propinas_transferencia":"40"})", "propinasTransferencia", 40.0);
        row("withdrawals", R"({"total_retiros":"2000"})", "retiros", 2000.0);
        row("withdrawals third key", R"({"retiros_extra":150})", "retiros", 150.0);
        row("incomes", R"({"ingresos_extra":500})", "ingresos", 500.0);
        row("opening fund as text", R"({"monto_apertura":"15000.00"})", "montoApertura", 15000.0);
        row("opening fund fraction", R"({"monto_apertura":15000.5})", "montoApertura", 15000.5);
        row("opening fund unreadable", R"({"monto_apertura":"mucho"})", "montoApertura", 0.0);
        // A JSON true is not read as 1.
        row("opening fund as flag", R"({"monto_apertura":true})", "montoApertura", 0.0);

        // sales total: as sent, else the sum without courtesy
        row("sales total summed",
            R"({"total_ventas_efectivo":1000,"total_ventas_tarjeta":2000,"total_ventas_transferencia":500,
               "total_ventas_cheque":300,"total_ventas_otros":200,"total_ventas_cortesia":400})",
            "ventas", 4000.0);
        // Unlike the single amounts, an unreadable sales total does not become 0. It is treated as
        // not sent, and the sum of the parts, here 1000 in cash, takes its place.
        row("sales total unreadable is summed", R"({"total_ventas":"x","total_efectivo":1000})", "ventas",
            1000.0);
        row("sales total as sent", R"({"total_ventas":"9000","total_efectivo":1000})", "ventas", 9000.0);
        // A 0 that was really sent is an answer and stands, even though the parts would add up to
        // 1000.
        row("sales total zero is kept", R"({"total_ventas":0,"total_efectivo":1000})", "ventas", 0.0);

        // net and VAT from consumption
        row("net from consumption", R"({"total_consumo":11900})", "neto", 10000.0);
        // The consumption includes 19 % VAT: 11900 / 1.19 = 10000 net, and the remaining 1900 is
        // the tax.
        row("VAT from consumption", R"({"total_consumo":11900})", "iva", 1900.0);
        // Courtesy is taken off before the tax is split out: 11900 - 1190 = 10710, and 10710 /
        // 1.19 = 9000. The next row expects the rest, 1710, as VAT.
        row("net without courtesy", R"({"total_consumo":11900,"total_ventas_cortesia":1190})", "neto",
            9000.0);
        row("VAT without courtesy", R"({"total_consumo":11900,"total_ventas_cortesia":1190})", "iva", 1710.0);
        // 1000 - 5000 would be negative, so net and VAT both stop at 0.
        row("courtesy above consumption: net", R"({"total_consumo":1000,"ventas_cortesia":5000})", "neto",
            0.0);
        row("courtesy above consumption: VAT", R"({"total_consumo":1000,"ventas_cortesia":5000})", "iva",
            0.0);
        // 1000 / 1.19 = 840.34, rounded to 840. The VAT in the next row is 160, so the two still
        // add up to 1000.
        row("net rounded to the peso", R"({"consumo":"1000"})", "neto", 840.0);
        row("VAT rounded to the peso", R"({"consumo":"1000"})", "iva", 160.0);
        // A net that was sent is taken over the 10000 that the consumption would give.
        row("net as sent wins", R"({"total_consumo":11900,"total_neto":5000,"total_iva":950})", "neto",
            5000.0);
        row("VAT as sent with net", R"({"total_consumo":11900,"neto":5000,"iva":950})", "iva", 950.0);
        // A net of 0 counts as not sent, unlike a sales total of 0. Both figures are then derived
        // together, so the VAT of 7 that was sent is dropped for 1900.
        row("zero net is derived", R"({"total_consumo":11900,"total_neto":0,"total_iva":7})", "iva", 1900.0);

        // consumption derived from sales minus tips, and it does not feed net and VAT
        row("consumption derived", R"({"total_ventas":12000,"total_propinas":1000})", "consumo", 11000.0);
        // Net stays 0 because no consumption was sent. If the derived 11000 were used, net would
        // come out near 9244.
        row("derived consumption gives no net", R"({"total_ventas":12000,"total_propinas":1000})", "neto",
            0.0);
        row("derived consumption gives no VAT", R"({"total_ventas":12000,"total_propinas":1000})", "iva",
            0.0);
        // 100 - 300 gives -200, which is held at 0.
        row("consumption not below zero", R"({"total_ventas":100,"total_propinas":300})", "consumo", 0.0);
        // A consumption that was sent, even as text, wins over the 12000 that sales without tips
        // would give.
        row("consumption as sent", R"({"total_consumo":"500","total_ventas":12000})", "consumo", 500.0);

        // whole numbers
        row("id as text", R"({"id":"17"})", "id", qint64(17));
        // 12.0 has no fraction and passes as a whole number; in the next row "12.5" gives 0 and is
        // not cut to 12.
        row("id integral decimal", R"({"id":12.0})", "id", qint64(12));
        row("id fraction", R"({"id":"12.5"})", "id", qint64(0));
        row("id as flag", R"({"id":true})", "id", qint64(0));
        row("branch id", R"({"IdSucursal":"2"})", "idSucursal", qint64(2));
        row("cheque count text", R"({"cantidad_cheques":"3"})", "cantidadCheques", qint64(3));
        row("courtesy count 2.0", R"({"cantidad_cortesias":2.0})", "cantidadCortesias", qint64(2));
        row("courtesy count unreadable", R"({"cantidad_cortesias":"dos"})", "cantidadCortesias", qint64(0));

        // state
        row("state absent", R"({})", "estado", QStringLiteral("abierto"));
        row("state absent is open", R"({})", "isAbierto", true);
        row("closed", R"({"estado":"cerrado"})", "isAbierto", false);
        // The state is compared exactly, so "Abierto" with a capital is not open, while a missing
        // state is.
        row("state differs in case", R"({"estado":"Abierto"})", "isAbierto", false);

        // closing amounts
        row("expected cash null", R"({"monto_cierre_sistema":null})", "montoCierreSistema", QVariant());
        row("expected cash text", R"({"monto_cierre_sistema":"20500"})", "montoCierreSistema", 20500.0);
        // The closing amounts are optional: unreadable gives none here, whereas an unreadable
        // opening fund gives 0.
        row("declared unreadable", R"({"monto_cierre_declarado":"abc"})", "montoCierreDeclarado", QVariant());
        row("difference negative text", R"({"diferencia":"-500"})", "diferencia", -500.0);
        row("difference absent", R"({})", "diferencia", QVariant());

        // dates
        row("opening with blank", R"({"fecha_apertura":"2024-05-06 08:30:00"})", "fechaApertura",
            QDateTime(QDate(2024, 5, 6), QTime(8, 30)));
        // The Z makes this a UTC time, and the fraction survives as 250 ms. The row above has no
        // zone, so its time is local.
        row("opening with T, fraction and Z", R"({"fecha_apertura":"2024-05-06T08:30:00.250Z"})",
            "fechaApertura", QDateTime(QDate(2024, 5, 6), QTime(8, 30, 0, 250), QTimeZone::utc()));
        // The offset is applied: 08:30 at four hours behind UTC is 12:30 UTC.
        row("opening with offset", R"({"fecha_apertura":"2024-05-06T08:30:00-04:00"})", "fechaApertura",
            QDateTime(QDate(2024, 5, 6), QTime(12, 30), QTimeZone::utc()));
        // Without a time the shift opens at local midnight.
        row("opening date only", R"({"fecha_apertura":"2024-05-06"})", "fechaApertura",
            QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
        row("opening unreadable", R"({"fecha_apertura":"ayer"})", "fechaApertura", kNow);
        // 30 February must not roll over into 1 March. That would give 1 March at 10:00, which the
        // row would notice because kNow is 09:00 on that day.
        row("opening impossible date", R"({"fecha_apertura":"2024-02-30 10:00:00"})", "fechaApertura", kNow);
        row("opening absent", R"({})", "fechaApertura", kNow);
        row("closing", R"({"fecha_cierre":"2024-05-06T20:15:10"})", "fechaCierre",
            QDateTime(QDate(2024, 5, 6), QTime(20, 15, 10)));
        // A bad closing date gives none and not the current time, which would make the shift look
        // as if it had just ended.
        row("closing unreadable", R"({"fecha_cierre":"--"})", "fechaCierre", QVariant());
        row("notes as number", R"({"notas_cierre":123})", "notasCierre", QStringLiteral("123"));
        row("notes absent", R"({})", "notasCierre", QVariant());
    }
    // Runs once per row; Qt Test reports a failure under the name of the row.
    void reads() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        const TurnoModel t = TurnoModel::fromJson(Json::parse(answer.toStdString()), kNow);
        // The leading :: is needed, because the column variable field hides the function of the
        // same name.
        const QVariant got = ::field(t, field);
        // Uses sameValue instead of QCOMPARE for its tolerance and its mixed types. The message
        // therefore has to be put together here, with "none" for a missing value.
        QVERIFY2(sameValue(got, expected),
                 qPrintable(QStringLiteral("%1: got %2, expected %3")
                                .arg(field, got.isValid() ? got.toString() : QStringLiteral("none"),
                                     expected.isValid() ? expected.toString() : QStringLiteral("none"))));
    }

    // An answer that is valid JSON but no object, here the list [1,2], must not throw. It reads
    // like an empty object: id 0, open, and opened at the time passed in.
    void nonObjectAnswerGivesDefaults() {
        const TurnoModel t = TurnoModel::fromJson(Json::array({1, 2}), kNow);
        QCOMPARE(t.id, 0);
        QVERIFY(t.isAbierto());
        QCOMPARE(t.fechaApertura, kNow);
    }
};

// Needs no display, and the include below brings in the code that moc generates for the Q_OBJECT
// class defined in this .cpp file.
QTEST_GUILESS_MAIN(TurnoModelTest)
#include "test_turno_model.moc"
