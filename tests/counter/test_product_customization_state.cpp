/*
 * Checks the choices a customer makes on a product before it is ordered: option groups, variants,
 * quantity and notes. A product is built from JSON and handed to ProductCustomizationState, whose
 * parsed groups are compared as text. For the confirmation table, short text steps are replayed
 * through its public calls, then confirmar() yields either an error text or a result with
 * quantity, unit price and JSON lists. The steps change one shared state object, so their order
 * matters to the outcome.
 */
#include "viewmodels/counter/product_customization_state.h"

#include <QTest>

using namespace orvia;

namespace {

// The two lists are given as JSON text, so rows can hold malformed shapes that typed values could
// not express. With the default empty adicionales there are no variants, and confirming does not
// ask for one.
ProductoModel product(double precio, const char* cambios, const char* adicionales = "[]") {
    Json j = {{"producto_id", 5}, {"producto_nombre", "Completo"}, {"producto_precio", precio}};
    j["cambios"] = Json::parse(cambios);
    j["adicionales"] = Json::parse(adicionales);
    return ProductoModel::fromJson(j);
}

// "Nombre:unica|multiple:option names joined by ','" for every group kept.
QString groupsText(const ProductCustomizationState& s) {
    QStringList out;
    for (const CambioGroup& g : s.grupos()) {
        QStringList names;
        // QString::number writes whole prices without a fraction, so an option at 50 reads
        // "Queso=50" in the expected text.
        for (const CambioOption& o : g.opciones)
            names << o.nombre + u'=' + QString::number(o.precio);
        out << g.nombre + (g.esMultiple ? QStringLiteral(":multiple:") : QStringLiteral(":unica:")) +
                   names.join(u',');
    }
    return out.join(u'|');
}

// Returns a copy of the first option with this name, searching every group of the given name in
// turn; nullopt when none has it. The copy works for later calls because the state recognises an
// option by its contents.
std::optional<CambioOption> option(const ProductCustomizationState& s, const QString& group,
                                   const QString& name) {
    for (const CambioGroup& g : s.grupos())
        if (g.nombre == group)
            for (const CambioOption& o : g.opciones)
                if (o.nombre == name)
                    return o;
    return std::nullopt;
}

// Steps: "tick:Group:Option", "untick:Group:Option", "pick:Group:Option", "variant:Name", "plus", "minus".
void run(ProductCustomizationState& s, const QStringList& steps) {
    for (const QString& step : steps) {
        // The colon separates the parts, so names used in steps cannot contain one. "variant:"
        // splits into "variant" and an empty part, which taps the variant whose name is empty.
        const QStringList part = step.split(u':');
        if (part[0] == QLatin1String("plus"))
            s.aumentar();
        else if (part[0] == QLatin1String("minus"))
            s.disminuir();
        else if (part[0] == QLatin1String("variant"))
            s.tocarVariante(part.value(1));
        else {
            // Group steps need all three parts, since they are indexed directly here.
            const auto o = option(s, part[1], part[2]);
            // A step naming an unknown option is reported with its text, and run() returns before
            // o is dereferenced.
            QVERIFY2(o, qPrintable(step));
            // Whatever is not "pick" goes to marcar, which receives true for "tick" and false for
            // any other word.
            if (part[0] == QLatin1String("pick"))
                s.elegir(part[1], *o);
            else
                s.marcar(part[1], *o, part[0] == QLatin1String("tick"));
        }
    }
}

// "Tipo": "1" makes Extras a multiple-choice group, while Salsa has no kind and is single-choice.
// Palta's price is text on purpose, and the sauces are bare strings, which cost 0.
const char* kWorked =
    R"([{"Tipo": "1", "Extras": [{"nombre": "Queso", "precio": 50}, {"nombre": "Palta", "precio": "80"}]},
                          {"Salsa": ["Mayo", "Ketchup"]}])";

} // namespace

class ProductCustomizationStateTest : public QObject {
    Q_OBJECT
private slots:
    void groupsFromTheAnswer_data() {
        QTest::addColumn<QString>("cambios");
        QTest::addColumn<QString>("groups");
        // Groups stay in the order received, Extras before Salsa. The confirmed result orders them
        // differently, with single-choice groups first.
        QTest::newRow("worked case, catalogue order kept")
            << kWorked << "Extras:multiple:Queso=50,Palta=80|Salsa:unica:Mayo=0,Ketchup=0";
        // Depends on Json keeping keys in the order they were written; with sorted keys "Alfa"
        // would come first. Only the first group key of an entry counts, so "Alfa" is ignored.
        QTest::newRow("group name is the first key in the answer's own order")
            << R"([{"Zeta": ["a"], "Alfa": ["b"]}])"
            << "Zeta:unica:a=0";
        QTest::newRow("kind after the group key") << R"([{"Extras": ["a"], "tipo": 1}])"
                                                  << "Extras:multiple:a=0";
        QTest::newRow("kind as the number 1") << R"([{"tipo": 1, "Extras": ["a"]}])"
                                              << "Extras:multiple:a=0";
        // The parser keeps 1.0 as a floating-point number, distinct from the integer 1, so the
        // group stays single-choice.
        QTest::newRow("kind 1.0 is not 1") << R"([{"tipo": 1.0, "Extras": ["a"]}])"
                                           << "Extras:unica:a=0";
        // A null under "Tipo" counts as absent, so the search goes on to "tipo" instead of
        // settling for single-choice.
        QTest::newRow("null Tipo passes to tipo") << R"([{"Tipo": null, "tipo": "1", "Extras": ["a"]}])"
                                                  << "Extras:multiple:a=0";
        // "TIPO" has to be skipped when looking for the group name; taken as one, it would hold
        // text and the whole entry would be lost. It does not set the kind either.
        QTest::newRow("TIPO is no kind and no group key") << R"([{"TIPO": "1", "Salsa": ["Mayo"]}])"
                                                          << "Salsa:unica:Mayo=0";
        // "nombre" becomes the candidate group key and holds text, so the entry is dropped even
        // though "opciones" has a list. The next entry is still read.
        QTest::newRow("first key holds text: no group, later keys not looked at")
            << R"([{"nombre": "Salsa", "opciones": ["Mayo"]}, {"Punto": ["Jugoso"]}])"
            << "Punto:unica:Jugoso=0";
        QTest::newRow("options that are empty text, numbers, lists or null are skipped")
            << R"([{"Salsa": ["", 3, [], null, "Mayo"]}])"
            << "Salsa:unica:Mayo=0";
        // A missing name becomes "Opción", and a null "nombre" gives way to "Nombre". "valor"
        // serves as price when no other price key is there, but an unreadable "precio" gives 0
        // without trying it: Ají costs 0, not 90. Negative prices are kept.
        QTest::newRow("option map without a name, prices under other keys")
            << R"([{"Extras": [{"precio": 20}, {"Nombre": "Palta", "Precio": "80"}, {"nombre": null, "Nombre": "Tomate", "valor": 30},
                               {"nombre": "Ají", "precio": "mucho", "valor": 90}, {"nombre": "Sal", "precio": -15}]}])"
            << "Extras:unica:Opción=20,Palta=80,Tomate=30,Ají=0,Sal=-15";
        // An empty string and a number are both skipped, which leaves Salsa with nothing to
        // choose.
        QTest::newRow("a group left without options is dropped")
            << R"([{"Salsa": ["", 0]}, {"Pan": ["Blanco"]}])"
            << "Pan:unica:Blanco=0";
        QTest::newRow("entries that are not objects") << R"(["Salsa", 4, null])"
                                                      << "";
    }
    void groupsFromTheAnswer() {
        QFETCH(QString, cambios);
        QFETCH(QString, groups);
        ProductCustomizationState s(product(300, cambios.toUtf8().constData()));
        QCOMPARE(groupsText(s), groups);
    }

    // Each row lists the input, the steps and the notes, then the expected outcome. In rows that
    // expect an error the remaining expected columns are fillers that are not compared.
    void confirmation_data() {
        QTest::addColumn<double>("precio");
        QTest::addColumn<QString>("cambios");
        QTest::addColumn<QString>("adicionales");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("notas");
        // expected
        QTest::addColumn<QString>("error"); // empty: confirmed
        QTest::addColumn<int>("cantidad");
        QTest::addColumn<double>("precioFinal");
        QTest::addColumn<QString>("cambiosOut");
        QTest::addColumn<QString>("adicionalesOut");
        QTest::addColumn<QString>("indicaciones"); // "<none>" when absent

        // A marker is needed because absent notes must be told apart from notes that are present
        // but empty.
        const QString none = QStringLiteral("<none>");
        const QString required = ProductCustomizationState::kVarianteRequerida;

        // Salsa starts on Mayo without any step, so the unit price is 300 + 0 + 80 + 50 = 430. The
        // entry reads "Palta, Queso" because Palta was ticked first, although Queso comes first in
        // the catalogue.
        QTest::newRow("worked case: single first, ticks in ticking order")
            << 300.0 << kWorked << "[]" << QStringList{"tick:Extras:Palta", "tick:Extras:Queso"} << ""
            << "" << 1 << 430.0
            << R"([{"nombre":"Salsa","cambio":"Mayo","precio":0.0},{"nombre":"Extras","cambio":"Palta, Queso","precio":130.0}])"
            << "[]" << none;
        // precioFinal is the price of one unit and stays at 430; the quantity enters only in
        // total(), 3 × 430 = 1290.
        QTest::newRow("worked case at quantity 3")
            << 300.0 << kWorked << "[]"
            << QStringList{"tick:Extras:Palta", "tick:Extras:Queso", "plus", "plus"} << ""
            << "" << 3 << 430.0
            << R"([{"nombre":"Salsa","cambio":"Mayo","precio":0.0},{"nombre":"Extras","cambio":"Palta, Queso","precio":130.0}])"
            << "[]" << none;
        // Picking Ketchup replaces the preset Mayo. Extras ends with no marks and is left out,
        // instead of appearing with empty text.
        QTest::newRow("nothing ticked gives no entry; another sauce")
            << 300.0 << kWorked << "[]"
            << QStringList{"pick:Salsa:Ketchup", "tick:Extras:Queso", "untick:Extras:Queso"} << ""
            << "" << 1 << 300.0 << R"([{"nombre":"Salsa","cambio":"Ketchup","precio":0.0}])"
            << "[]" << none;
        // The quantity goes 1, 1, 2, 1, 1: a minus at 1 has no effect and is not remembered for
        // the next plus.
        QTest::newRow("minus never below 1") << 300.0 << "[]"
                                             << "[]" << QStringList{"minus", "plus", "minus", "minus"} << ""
                                             << "" << 1 << 300.0 << "[]"
                                             << "[]" << none;
        QTest::newRow("variant required")
            << 450.0 << "[]"
            << R"([{"nombre": "Grande", "valor": 600}])" << QStringList{} << "" << required << 0 << 0.0 << ""
            << "" << none;
        QTest::newRow("variant tapped twice is cleared again")
            << 450.0 << "[]"
            << R"([{"nombre": "Grande", "valor": 600}])" << QStringList{"variant:Grande", "variant:Grande"}
            << "" << required << 0 << 0.0 << ""
            << "" << none;
        // The variant's 600 stands in for the list price of 450; it is not added to it.
        QTest::newRow("variant value replaces the price; its name only")
            << 450.0 << "[]"
            << R"([{"nombre": "Chico", "valor": 0}, {"nombre": "Grande", "valor": 600}])"
            << QStringList{"variant:Grande"} << ""
            << "" << 1 << 600.0 << "[]"
            << R"(["Grande"])" << none;
        QTest::newRow("variant value as text")
            << 450.0 << "[]"
            << R"([{"nombre": "Grande", "valor": "600"}])" << QStringList{"variant:Grande"} << ""
            << "" << 1 << 600.0 << "[]"
            << R"(["Grande"])" << none;
        // A value of 0 means no price of its own, so the variant is recorded and the list price of
        // 450 applies.
        QTest::newRow("variant value 0 keeps the list price")
            << 450.0 << "[]"
            << R"([{"nombre": "Chico", "valor": 0}])" << QStringList{"variant:Chico"} << ""
            << "" << 1 << 450.0 << "[]"
            << R"(["Chico"])" << none;
        QTest::newRow("variant value missing or unreadable keeps the list price")
            << 450.0 << "[]"
            << R"([{"nombre": "Chico"}, {"nombre": "Mediano", "valor": "abc"}])"
            << QStringList{"variant:Mediano"} << ""
            << "" << 1 << 450.0 << "[]"
            << R"(["Mediano"])" << none;
        // Variants are chosen by name alone, so a tap on "Grande" cannot tell the two apart and
        // the price comes from the first, 500.
        QTest::newRow("two variants of one name: the first prices")
            << 450.0 << "[]"
            << R"([{"nombre": "Grande", "valor": 500}, {"nombre": "Grande", "valor": 900}])"
            << QStringList{"variant:Grande"} << ""
            << "" << 1 << 500.0 << "[]"
            << R"(["Grande"])" << none;
        // A missing name is read as empty text. Choosing it must differ from choosing nothing, so
        // empty text cannot serve as the sign for "no variant".
        QTest::newRow("variant without a name can be chosen")
            << 450.0 << "[]"
            << R"([{"valor": 700}])" << QStringList{"variant:"} << ""
            << "" << 1 << 700.0 << "[]"
            << R"([""])" << none;
        // Options are added to the variant's price, not to the list price: 600 + 0 + 50 = 650.
        QTest::newRow("variant plus options")
            << 450.0 << kWorked << R"([{"nombre": "Grande", "valor": 600}])"
            << QStringList{"variant:Grande", "tick:Extras:Queso"} << ""
            << "" << 1 << 650.0
            << R"([{"nombre":"Salsa","cambio":"Mayo","precio":0.0},{"nombre":"Extras","cambio":"Queso","precio":50.0}])"
            << R"(["Grande"])" << none;
        // No step is needed, as the group's first option is preset: 300 - 100 = 200.
        QTest::newRow("negative option price lowers the price")
            << 300.0 << R"([{"Pan": [{"nombre": "Sin pan", "precio": -100}]}])"
            << "[]" << QStringList{} << ""
            << "" << 1 << 200.0 << R"([{"nombre":"Pan","cambio":"Sin pan","precio":-100.0}])"
            << "[]" << none;
        // Two options with the same name and price are one and the same to the state. The second
        // tick adds nothing, so 50 is counted once: 350.
        QTest::newRow("equal options tick together and count once")
            << 300.0
            << R"([{"tipo": "1", "Extras": [{"nombre": "Queso", "precio": 50}, {"nombre": "Queso", "precio": 50}]}])"
            << "[]" << QStringList{"tick:Extras:Queso", "tick:Extras:Queso"} << ""
            << "" << 1 << 350.0 << R"([{"nombre":"Extras","cambio":"Queso","precio":50.0}])"
            << "[]" << none;
        // The choice is stored by group name, so the later Salsa's first option, Ají, replaces the
        // preset Mayo. It is counted and listed once, at the place of the first Salsa: 300 + 30 +
        // 0 = 330.
        QTest::newRow("groups of one name share the choice")
            << 300.0
            << R"([{"Salsa": [{"nombre": "Mayo", "precio": 10}]}, {"Pan": ["Blanco"]}, {"Salsa": [{"nombre": "Ají", "precio": 30}]}])"
            << "[]" << QStringList{} << ""
            << "" << 1 << 330.0
            << R"([{"nombre":"Salsa","cambio":"Ají","precio":30.0},{"nombre":"Pan","cambio":"Blanco","precio":0.0}])"
            << "[]" << none;
        // Trimming comes before the check for emptiness, so blanks alone leave no notes.
        QTest::newRow("notes of blanks are absent") << 300.0 << "[]"
                                                    << "[]" << QStringList{} << "   "
                                                    << "" << 1 << 300.0 << "[]"
                                                    << "[]" << none;
        QTest::newRow("notes are trimmed") << 300.0 << "[]"
                                           << "[]" << QStringList{} << "  sin hielo "
                                           << "" << 1 << 300.0 << "[]"
                                           << "[]"
                                           << "sin hielo";
    }
    void confirmation() {
        QFETCH(double, precio);
        QFETCH(QString, cambios);
        QFETCH(QString, adicionales);
        QFETCH(QStringList, steps);
        QFETCH(QString, notas);
        QFETCH(QString, error);
        QFETCH(int, cantidad);
        QFETCH(double, precioFinal);
        QFETCH(QString, cambiosOut);
        QFETCH(QString, adicionalesOut);
        QFETCH(QString, indicaciones);

        ProductCustomizationState s(
            product(precio, cambios.toUtf8().constData(), adicionales.toUtf8().constData()));
        run(s, steps);
        const auto outcome = s.confirmar(notas);
        // An expected error ends the check here; std::get below is valid only when the outcome
        // holds a result.
        if (!error.isEmpty()) {
            QVERIFY(std::holds_alternative<QString>(outcome));
            QCOMPARE(std::get<QString>(outcome), error);
            return;
        }
        QVERIFY(std::holds_alternative<CustomizationResult>(outcome));
        const CustomizationResult& r = std::get<CustomizationResult>(outcome);
        QCOMPARE(r.cantidad, cantidad);
        QCOMPARE(r.precioFinal, precioFinal);
        // Read after confirmar(), so this also checks that confirming leaves the quantity and the
        // choices in place.
        QCOMPARE(s.total(), cantidad * precioFinal);
        // Comparing the dumped text makes key order and number form count: prices must be stored
        // as floating-point values to come out as "0.0" and "130.0".
        QCOMPARE(QString::fromStdString(r.cambios.dump()), cambiosOut);
        QCOMPARE(QString::fromStdString(r.adicionales.dump()), adicionalesOut);
        QCOMPARE(r.indicaciones.value_or(QStringLiteral("<none>")), indicaciones);
    }

    void choicesAsShown() {
        ProductCustomizationState s(product(300, kWorked));
        // Every single-choice group starts with its first option; the minus button starts disabled.
        QCOMPARE(s.elegida("Salsa")->nombre, QStringLiteral("Mayo"));
        QVERIFY(!s.puedeDisminuir());
        // The chosen chip again changes nothing.
        s.elegir("Salsa", *option(s, "Salsa", "Mayo"));
        // elegir() does not toggle, in contrast to tocarVariante(), where a second tap clears the
        // choice; a single-choice group therefore keeps a selection.
        QCOMPARE(s.elegida("Salsa")->nombre, QStringLiteral("Mayo"));
        s.marcar("Extras", *option(s, "Extras", "Palta"), true);
        QVERIFY(s.estaMarcada("Extras", *option(s, "Extras", "Palta")));
        QVERIFY(!s.estaMarcada("Extras", *option(s, "Extras", "Queso")));
        // An option of another price under the same name is another option.
        QVERIFY(!s.estaMarcada("Extras", CambioOption{.nombre = QStringLiteral("Palta"), .precio = 81}));
        // Raises the quantity from 1 to 2, the first value at which the minus button has room to
        // go down.
        s.aumentar();
        QVERIFY(s.puedeDisminuir());
    }
};

QTEST_GUILESS_MAIN(ProductCustomizationStateTest)
#include "test_product_customization_state.moc"
