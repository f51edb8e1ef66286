/*
 * Checks the json:: readers against small documents: a slot reads a value through a list of
 * candidate keys, or whole texts through the parser, and compares it with what its row expects. Qt
 * Test calls a _data slot first and then runs the slot of the same name once per row, so column
 * names and types must match the QFETCH lines. Most slots build their input with the library's own
 * parse through obj, while those on repeated keys and nesting go through json::parse, whose own
 * rules they check. The slots share no state, so their order does not matter.
 */
#include "core/utils/json_reader.h"
#include "support/test_env.h"

#include <QTest>
#include <cmath>

using namespace orvia;

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

static Json obj(const char* text) {
    // The library's parse throws on malformed text, so a typing error in a row fails the test
    // instead of passing for a missing key. json::parse answers such text with an empty optional
    // instead.
    return Json::parse(text);
}

class JsonReader : public QObject {
    Q_OBJECT
private slots:
    // The keys are a and then b, and the default is -1, so -1 in the value column means that
    // nothing whole was read.
    void whole_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << R"({"a":3})" << qint64(3);
        QTest::newRow("text integer") << R"({"a":"12"})" << qint64(12);
        QTest::newRow("integral decimal") << R"({"a":3.0})" << qint64(3);
        // A decimal counts as whole when its fraction is zero, as a number or as text: "2.00"
        // gives 2. 3.5 is not cut to 3 but gives the default.
        QTest::newRow("integral decimal text") << R"({"a":"2.00"})" << qint64(2);
        QTest::newRow("fraction gives default") << R"({"a":3.5})" << qint64(-1);
        QTest::newRow("fraction text gives default") << R"({"a":"3.5"})" << qint64(-1);
        QTest::newRow("letters") << R"({"a":"abc"})" << qint64(-1);
        // Null counts as absent, so the search goes on to b. A value that is present but
        // unreadable ends it: in the next row "x" gives -1 although b holds 7.
        QTest::newRow("null passes to next key") << R"({"a":null,"b":"7"})" << qint64(7);
        QTest::newRow("first present key decides") << R"({"a":"x","b":7})" << qint64(-1);
        QTest::newRow("missing") << R"({})" << qint64(-1);
        QTest::newRow("bool is no number") << R"({"a":true})" << qint64(-1);
        QTest::newRow("spaces around text") << R"({"a":" 42 "})" << qint64(42);
    }
    void whole() {
        QFETCH(QString, doc);
        QFETCH(qint64, value);
        QCOMPARE(json::whole(obj(doc.toUtf8()), {"a", "b"}, -1), value);
    }

    // Numbers sent as text read the same whether they take the short way or the full rules.
    void numberTextsReadAsTheirText_data() {
        QTest::addColumn<QString>("text");
        // The list mixes plain digits, signs, leading zeros and odd forms with sizes near the
        // limits: 1234567890123456789 fits a qint64, while 99999999999999999999 does not. No row
        // says which texts are numbers; the test only asks that both routes agree.
        for (const char* t : {"0",
                              "-0",
                              "007",
                              "1990",
                              "-3",
                              "12.50",
                              "-0.0",
                              "0.1",
                              "123456789012345678",
                              "1234567890123456789",
                              "99999999999999999999",
                              "3.14159265358979323846264338",
                              "1.",
                              ".5",
                              "+5",
                              "1e3",
                              " 42",
                              "42 ",
                              "1,5",
                              "-",
                              "",
                              "12.5.1",
                              "٣"})
            QTest::addRow("\"%s\"", t) << QString::fromUtf8(t);
    }
    void numberTextsReadAsTheirText() {
        QFETCH(QString, text);
        // This builds a JSON string holding the text and parses nothing, so even the empty text or
        // a lone minus reaches the readers.
        const Json value(text.toStdString());
        const std::optional<double> decimal = json::parseDecimal(value);
        const std::optional<double> expected = json::parseDecimalText(text);
        // Both must agree on whether there is a number before either optional is dereferenced
        // below.
        QCOMPARE(decimal.has_value(), expected.has_value());
        if (decimal) {
            QCOMPARE(*decimal, *expected);
            // -0.0 compares equal to 0.0, so a lost sign would pass the comparison above; the sign
            // bit shows it.
            QCOMPARE(std::signbit(*decimal), std::signbit(*expected));
        }
        QCOMPARE(json::parseWhole(value), json::parseWholeText(text));
    }

    void identifiers_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<qint64>("value");
        // A whole number under a later key beats a text under an earlier one: "12" comes first,
        // yet 7 is the answer. json::whole differs, as there the first key present decides.
        QTest::newRow("integer beats earlier text") << R"({"producto_id":"12","Id":7})" << qint64(7);
        QTest::newRow("text only") << R"({"id":"12"})" << qint64(12);
        QTest::newRow("integral decimal counts as whole") << R"({"id":12.0})" << qint64(12);
        // Zero is the answer when no key gives an identifier, so a caller cannot tell it from an
        // id of 0.
        QTest::newRow("letters") << R"({"id":"abc"})" << qint64(0);
        // 1.5 is not cut to 1; it is passed over, and the search reaches the 4 under id.
        QTest::newRow("fraction skipped for later integer") << R"({"producto_id":1.5,"id":4})" << qint64(4);
    }
    void identifiers() {
        QFETCH(QString, doc);
        QFETCH(qint64, value);
        QCOMPARE(json::id(obj(doc.toUtf8()), {"producto_id", "Id", "id"}), value);
    }

    void prices_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<double>("value");
        QTest::newRow("text") << R"({"producto_precio":"1990"})" << 1990.0;
        // Unreadable text does not end the search here: "x" is passed over for 1990 under the next
        // key, where json::whole would give its default.
        QTest::newRow("number beats unreadable text") << R"({"producto_precio":"x","Precio":1990})" << 1990.0;
        QTest::newRow("none") << R"({})" << 0.0;
        QTest::newRow("exponent text") << R"({"precio":"1.5e3"})" << 1500.0;
        // Exponents are read in text, so "1.5e3" above is 1500, but the hexadecimal form is not:
        // the answer is 0 and not 16.
        QTest::newRow("hex text unreadable") << R"({"precio":"0x10"})" << 0.0;
    }
    void prices() {
        QFETCH(QString, doc);
        QFETCH(double, value);
        // QCOMPARE allows doubles a small relative difference. Against 0.0 that leaves no room, so
        // the rows without a price still demand an exact zero.
        QCOMPARE(json::price(obj(doc.toUtf8()), {"producto_precio", "Precio", "precio"}), value);
    }

    void optionalDecimal_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<std::optional<double>>("value");
        // Empty text is present and holds no number, so the search ends at a with no value and
        // never reaches the 5 in b. Only null or a missing key passes on.
        QTest::newRow("empty text stops at first key") << R"({"a":"","b":5})" << std::optional<double>();
        QTest::newRow("null passes on") << R"({"a":null,"b":"5"})" << std::optional<double>(5);
        QTest::newRow("absent") << R"({})" << std::optional<double>();
        QTest::newRow("number") << R"({"a":2.5})" << std::optional<double>(2.5);
    }
    void optionalDecimal() {
        QFETCH(QString, doc);
        QFETCH(std::optional<double>, value);
        QCOMPARE(json::optDecimal(obj(doc.toUtf8()), {"a", "b"}), value);
    }

    void flags_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<bool>("lenient");
        QTest::newRow("true") << R"({"f":true})" << true << true;
        QTest::newRow("one") << R"({"f":1})" << true << true;
        QTest::newRow("text one") << R"({"f":"1"})" << true << true;
        // The only row where the two modes differ: the word true as text counts in the lenient
        // mode alone, while the text "1" counts in both.
        QTest::newRow("text true") << R"({"f":"true"})" << false << true;
        QTest::newRow("zero") << R"({"f":0})" << false << false;
        QTest::newRow("text zero") << R"({"f":"0"})" << false << false;
        QTest::newRow("missing") << R"({})" << false << false;
    }
    void flags() {
        QFETCH(QString, doc);
        QFETCH(bool, strict);
        QFETCH(bool, lenient);
        QCOMPARE(json::flag(obj(doc.toUtf8()), {"f"}), strict);
        // The third argument turns on the lenient reading; the call above leaves it at its
        // default, the strict one.
        QCOMPARE(json::flag(obj(doc.toUtf8()), {"f"}, true), lenient);
    }

    void textsListsAndObjects() {
        // One member of each type, so that each reader can also be asked for a value of the wrong
        // type.
        const Json j = obj(R"({"n":12,"d":1.5,"s":"hola","l":[1,"a",null],"o":{"k":1},"notlist":"x"})");
        QCOMPARE(json::text(j, {"n"}), QStringLiteral("12"));
        QCOMPARE(json::text(j, {"d"}), QStringLiteral("1.5"));
        QCOMPARE(json::text(j, {"missing", "s"}), QStringLiteral("hola"));
        QCOMPARE(json::text(j, {"missing"}, QStringLiteral("def")), QStringLiteral("def"));
        QVERIFY(!json::optText(j, {"missing"}).has_value());
        // The null element is counted too: the list comes as it was sent, with nothing filtered
        // out.
        QCOMPARE(json::list(j, "l").size(), size_t(3));
        // A model reads an element's inner list where it lies: a copy would stand beside the tree.
        QCOMPARE(&json::list(j, "l"), json::find(j, "l"));
        // A value of another type reads as an empty list, so a caller can loop over the result
        // without a check. json::object answers with a null pointer instead, which has to be
        // tested before use.
        QVERIFY(json::list(j, "notlist").empty());
        QVERIFY(json::object(j, "o") != nullptr);
        QVERIFY(json::object(j, "l") == nullptr);
        QCOMPARE(json::textList(j, "notlist"), QStringList());
        // readers never fail on a value that is not an object
        QCOMPARE(json::whole(Json::array(), {"a"}, 9), qint64(9));
        QCOMPARE(json::text(Json("x"), {"a"}, QStringLiteral("d")), QStringLiteral("d"));
    }

    void keyOrderIsKept() {
        // The keys are out of alphabetical order on purpose: a Json type that sorted its members
        // would write a, m, z and fail the comparison.
        const Json j = obj(R"({"z":1,"a":2,"m":3})");
        QCOMPARE(QString::fromUtf8(json::dump(j)), QStringLiteral(R"({"z":1,"a":2,"m":3})"));
        QVERIFY(!json::parse("not json").has_value());
    }

    // A repeated key keeps its first place and takes the last value, in a small object as in one of
    // many members, and each object of an answer only among its own members.
    void repeatedKeys_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("kept");
        // {"k0":0,...,"k<n-1>":n-1} without its braces.
        auto members = [](int n) {
            QByteArray t;
            for (int i = 0; i < n; ++i)
                t += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) +
                     "\":" + QByteArray::number(i);
            return t;
        };
        auto replaced = [&](int n, int at, const QByteArray& value) {
            // The pattern ends in a comma, so the last member cannot be replaced: with n = 30, at
            // may go up to 28, and 29 would return the text unchanged.
            return members(n).replace("\"k" + QByteArray::number(at) + "\":" + QByteArray::number(at) + ",",
                                      "\"k" + QByteArray::number(at) + "\":" + value + ",");
        };
        QTest::newRow("small object")
            << QByteArray(R"({"a":1,"b":2,"a":3})") << QByteArray(R"({"a":3,"b":2})");
        QTest::newRow("many members, a late repeat") << "{" + members(60) + R"(,"k5":"x"})"
                                                     << "{" + replaced(60, 5, R"("x")") + "}";
        // The cut skips k0 to k7 and the comma after them, so the text runs k0 to k7, k3, k8 to
        // k59, k3. The last value, true, must stand in the place of the first k3, and the object
        // in between must be gone.
        QTest::newRow("repeated before and after the object grows")
            << "{" + members(8) + R"(,"k3":{"a":1},)" + members(60).mid(members(8).size() + 1) +
                   R"(,"k3":true})"
            << "{" + replaced(60, 3, "true") + "}";
        // k1 repeats only within the second object, and k39 in the third is no repeat although the
        // first object has one. Keys remembered across siblings would break either.
        QTest::newRow("a sibling object has its own keys")
            << "[{" + members(40) + R"(},{"k1":"a","k1":"b"},{"k39":1}])"
            << "[{" + members(40) + R"(},{"k1":"b"},{"k39":1}])";
        // The second d replaces the first whole and is not merged into it: only k0 and k1 remain,
        // and nothing of the 30 members or of the list inside them.
        QTest::newRow("nested large objects") << R"({"d":{)" + members(30) + R"(,"k0":[{)" + members(30) +
                                                     R"(,"k29":0}]},"d":{)" + members(2) + "}}"
                                              << R"({"d":{)" + members(2) + "}}";
        // Here k29 is repeated in the outer object, and its new value holds an object with a
        // repeat of its own, so both levels must be resolved separately.
        QTest::newRow("inner repeat in a large object")
            << R"({"o":{)" + members(30) + R"(,"k29":[{)" + members(30) + R"(,"k28":"y"}]}})"
            << R"({"o":{)" + members(29) + R"(,"k29":[{)" + replaced(30, 28, R"("y")") + "}]}}";
    }
    void repeatedKeys() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, kept);
        const std::optional<Json> j = json::parse(text);
        QVERIFY(j);
        QCOMPARE(json::dump(*j), kept);
    }

    // Walking a value recurses once per level, so the parse refuses what is nested too deeply.
    void parseRefusesDeepNesting_data() {
        using orvia::test::nestedArrays;
        // Refusal and depth are separate columns because a text can be refused for another reason,
        // as the last row is.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<bool>("tooDeep");
        // Wraps the number 1 in that many objects: two levels give {"a":{"a":1}}.
        auto objects = [](int levels) {
            QByteArray t;
            for (int i = 0; i < levels; ++i)
                t += "{\"a\":";
            return t + "1" + QByteArray(levels, '}');
        };
        QTest::newRow("arrays at the limit") << nestedArrays(json::kMaxDepth, "1") << true << false;
        QTest::newRow("arrays one past") << nestedArrays(json::kMaxDepth + 1) << false << true;
        QTest::newRow("objects at the limit") << objects(json::kMaxDepth) << true << false;
        QTest::newRow("objects one past") << objects(json::kMaxDepth + 1) << false << true;
        // Arrays and objects count towards one depth. Halving rounds down, so the sum is one past
        // the limit only while kMaxDepth is even: for a limit of 10 it would be 5 + 6 = 11.
        QTest::newRow("mixed one past")
            << nestedArrays(json::kMaxDepth / 2, objects(json::kMaxDepth / 2 + 1)) << false << true;
        QTest::newRow("40 KB of brackets") << nestedArrays(20000) << false << true;
        // This text is also malformed, yet it must be reported as too deep: the limit is reached
        // long before the missing brackets show at the end.
        QTest::newRow("40 KB unclosed") << QByteArray(40000, '[') << false << true;
        QTest::newRow("deep text inside a string") << "\"" + nestedArrays(20000) + "\"" << true << false;
        // 5000 elements, each closed before the next, never go deeper than three levels. The final
        // 0 is there because the repeated part ends in a comma.
        QTest::newRow("wide, not deep") << "[" + QByteArray("[[1]],").repeated(5000) + "0]" << true << false;
        // The outer list adds one level to each branch, so both reach the limit exactly. A depth
        // that did not fall at a closing bracket would refuse the second.
        QTest::newRow("limit reached twice in turn")
            << "[" + nestedArrays(json::kMaxDepth - 1) + "," + nestedArrays(json::kMaxDepth - 1) + "]" << true
            << false;
        QTest::newRow("not json") << QByteArray("[[1]") << false << false;
    }
    void parseRefusesDeepNesting() {
        QFETCH(QByteArray, text);
        QFETCH(bool, parsed);
        QFETCH(bool, tooDeep);
        // Starts as the opposite of what is expected, so the row passes only if json::parse writes
        // the flag, on success as on failure.
        bool deep = !tooDeep;
        const std::optional<Json> j = json::parse(text, &deep);
        QCOMPARE(j.has_value(), parsed);
        QCOMPARE(deep, tooDeep);
        if (j) // what was admitted can be copied, written and compared
            QCOMPARE(json::dump(Json(*j)), text);
    }
};

// Makes a main with a QCoreApplication and no GUI. The include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(JsonReader)
#include "test_json_reader.moc"
