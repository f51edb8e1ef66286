// The scanner that counts and reads the long lists: it must admit exactly the texts the JSON library
// admits and give the same values, down to the edges of strings, numbers and the text's ends.

#include "core/utils/json_reader.h"
#include "core/utils/json_scanner.h"
#include "support/test_env.h"

#include <QTest>
#include <string>

using namespace orvia;

namespace {

// The value the scanner reads (as compact text), or "refused".
QByteArray scanned(const QByteArray& text) {
    Json value;
    // The false keeps the builder from throwing: it records an error instead, which is why both
    // the scan's result and is_errored() are asked below.
    nlohmann::detail::json_sax_dom_parser<Json> builder(value, false);
    const bool ok = json::scan(std::string_view(text.constData(), std::size_t(text.size())), builder) &&
                    !builder.is_errored();
    return ok ? QByteArray::fromStdString(value.dump()) : QByteArrayLiteral("refused");
}

QByteArray byLibrary(const QByteArray& text) {
    // The range is given by its two ends, so NUL bytes inside the text reach the parser. The last
    // argument turns exceptions off, and malformed text then comes back as a discarded value.
    const Json value = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    return value.is_discarded() ? QByteArrayLiteral("refused") : QByteArray::fromStdString(value.dump());
}

// Stops at the first event of a kind, as a reader that has what it wants does.
struct StopAt : nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    StopAt(Json& j, int after) : Base(j, false), left(after) {}
    // False asks the reader to stop. The base stores the number before the count falls, so the
    // last one is kept: with 2, the first number leaves 1 and goes on, the second leaves 0 and
    // stops. Other events do not count.
    bool number_unsigned(number_unsigned_t v) { return Base::number_unsigned(v) && --left > 0; }
    int left;
};

} // namespace

class JsonScanner : public QObject {
    Q_OBJECT
private slots:
    void readsAsTheLibrary_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("value");
        auto row = [](const char* name, const QByteArray& text, const QByteArray& value) {
            QTest::newRow(name) << text << value;
        };
        // No JSON value is written as this bare word, as a string would carry quotes, so it cannot
        // be mistaken for a result.
        const QByteArray refused = "refused";
        // Structure.
        row("every kind", R"( {"a":[1,-2,3.5,true,false,null,"x",{},[]]} )",
            R"({"a":[1,-2,3.5,true,false,null,"x",{},[]]})");
        row("blanks of every kind", "\t\r\n [ 1 ,\n2 ] \r\n", "[1,2]");
        // The key also keeps its first place: a stays before b although its last value comes
        // after.
        row("a repeated key keeps its last value", R"({"a":1,"b":2,"a":[3]})", R"({"a":[3],"b":2})");
        row("a scalar root", "\"x\"", "\"x\"");
        row("empty", "", refused);
        row("only blanks", " \n", refused);
        row("a form feed is no blank", "[\f1]", refused);
        row("a trailing comma in an object", R"({"a":1,})", refused);
        row("a trailing comma in a list", "[1,]", refused);
        row("a missing colon", R"({"a" 1})", refused);
        row("a key that is no string", "{1:2}", refused);
        row("a missing comma", "[1 2]", refused);
        row("a second value", "{} {}", refused);
        // The size is passed because a plain literal would be cut at the NUL. What follows the NUL
        // is not read, so the brace is not taken for a second value; in the next row the NUL comes
        // while the list is still open.
        row("a NUL after the value ends the text", QByteArray("[7] \0{", 6), "[7]");
        row("a NUL inside a list", QByteArray("[7\0]", 4), refused);
        row("only a NUL", QByteArray("\0", 1), refused);
        row("a closing too many", R"({"a":1}})", refused);
        row("a list left open", "[[1]", refused);
        row("a mismatched close", "[1}", refused);
        // The byte order mark, only at the very start.
        row("a byte order mark", "\xEF\xBB\xBF{}", "{}");
        row("half a byte order mark", "\xEF\xBB{}", refused);
        row("a byte order mark after a blank", " \xEF\xBB\xBF{}", refused);
        // Literals.
        row("a literal cut short", "[tru]", refused);
        row("a literal run on", "[nullx]", refused);
        row("a literal in capitals", "True", refused);
        // Strings.
        row("brackets and quotes inside strings", "{\"x\":[\"]},{[\", \"\\\"]\", \":,\"]}",
            "{\"x\":[\"]},{[\",\"\\\"]\",\":,\"]}");
        // An escaped slash is written back bare, while the other escapes come back as they were.
        row("every escape", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\\"\\\\/\\b\\f\\n\\r\\t\"");
        row("a unicode escape", R"("\u00e9\u00C9")", "\"\xC3\xA9\xC3\x89\"");
        row("an escaped NUL", R"("a\u0000b")", R"("a\u0000b")");
        // The pair joins as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is the four bytes F0
        // 9F 98 80. Half a pair names no character, so the rows below refuse it.
        row("a surrogate pair", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\"");
        row("a lone high surrogate", R"("\ud83d")", refused);
        row("a high surrogate before another escape", R"("\ud83d\u0041")", refused);
        row("a high surrogate before a plain letter", R"("\ud83dx")", refused);
        row("a lone low surrogate", R"("\ude00")", refused);
        row("a short unicode escape", R"("\u12g4")", refused);
        row("an unknown escape", R"("\x")", refused);
        // Bytes below 0x20 must be escaped inside a string. DEL, 0x7F, lies above that range and
        // passes raw.
        row("a raw control character", "\"a\x01\"", refused);
        row("a raw DEL", "\"a\x7F\"", "\"a\x7F\"");
        row("a string cut short", "\"abc", refused);
        row("an escape cut short", "\"ab\\", refused);
        // UTF-8 at its edges.
        row("two, three and four byte characters", "\"\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80\"",
            "\"\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80\"");
        // C0 AF would decode to 0x2F, a plain slash, which has a one byte form. Only the shortest
        // form is admitted.
        row("an overlong two byte form", "\"\xC0\xAF\"", refused);
        row("an overlong three byte form", "\"\xE0\x80\xAF\"", refused);
        // ED A0 80 would be U+D800, half of a surrogate pair. The next row would be U+110000, one
        // past the last code point.
        row("a surrogate written out", "\"\xED\xA0\x80\"", refused);
        row("past the last character", "\"\xF4\x90\x80\x80\"", refused);
        row("a lead byte never used", "\"\xF5\x80\x80\x80\"", refused);
        row("a stray continuation byte", "\"\x80\"", refused);
        row("a character cut short", "\"\xC3\"", refused);
        row("a character cut short by the end", "\"\xE2\x82", refused);
        // Numbers.
        row("minus zero is a whole zero", "[-0]", "[0]");
        row("the largest unsigned", "18446744073709551615", "18446744073709551615");
        // One more than fits 64 bits turns into a double, rounded to the nearest one, rather than
        // being refused or wrapping round. The same happens below the smallest integer.
        row("past the largest unsigned", "18446744073709551616", "1.8446744073709552e+19");
        row("the smallest integer", "-9223372036854775808", "-9223372036854775808");
        row("below the smallest integer", "-9223372036854775809", "-9.223372036854776e+18");
        row("fraction and exponent", "[1.25e2,1E-2,0e0,-0.0]", "[125.0,0.01,0.0,-0.0]");
        row("an exponent past a double", "[1e400]", refused);
        row("a negative one past a double", "[-1e309]", refused);
        // A plain run of digits also falls back to a double, and 1 followed by 400 zeros is too
        // large for one. Too large is refused, while too small becomes zero, two rows down.
        row("digits past a double", "1" + QByteArray(400, '0'), refused);
        row("the largest double", "1.7976931348623157e308", "1.7976931348623157e+308");
        row("an underflow is zero", "1e-400", "0.0");
        row("a leading zero", "01", refused);
        row("a point without digits", "1.", refused);
        row("a point first", ".5", refused);
        row("an exponent without digits", "1e+", refused);
        row("a lone minus", "-", refused);
        row("a plus sign", "+1", refused);
    }
    void readsAsTheLibrary() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, value);
        // The library is compared with the row first, so a wrong expectation shows here and is not
        // blamed on the scanner.
        QCOMPARE(byLibrary(text), value);
        QCOMPARE(scanned(text), value);
    }

    // Deep texts are read without a stack of calls, and the handler may stop the read.
    void deepTextsAndStops() {
        const QByteArray deep = test::nestedArrays(100000, "1");
        // Scans only the first size bytes, so one text serves for both the complete and the cut
        // case.
        auto admits = [&deep](qsizetype size) {
            Json tree;
            nlohmann::detail::json_sax_dom_parser<Json> builder(tree, false);
            return json::scan(std::string_view(deep.constData(), std::size_t(size)), builder);
        };
        QVERIFY(admits(deep.size()));
        // One byte less leaves the outermost list open, which must still be noticed after 100000
        // levels.
        QVERIFY(!admits(deep.size() - 1));
        Json value;
        StopAt stop(value, 2);
        // The scan answers false for a stop as for malformed text; is_errored() tells them apart.
        // The value then holds the 1 and the 2, and the 3 was never handed over.
        QVERIFY(!json::scan(std::string_view("[1,2,3]"), stop));
        QVERIFY(!stop.is_errored());
        QCOMPARE(QByteArray::fromStdString(value.dump()), QByteArray("[1,2]"));
    }
};

QTEST_GUILESS_MAIN(JsonScanner)
#include "test_json_scanner.moc"
