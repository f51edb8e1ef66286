// Lists read out of a text one element at a time: under a path of objects, several lists in one
// object and small values beside them, with the rules of a whole parse (the last value of a repeated
// key counts, the depth limit, what is no JSON).

#include "core/utils/json_list_reader.h"
#include "support/test_env.h"

#include <QTest>
#include <map>
#include <string>

using namespace orvia;

namespace {

const char* nameOf(json::ListRead r) {
    switch (r) {
    case json::ListRead::NotJson:
        return "NotJson";
    case json::ListRead::TooDeep:
        return "TooDeep";
    case json::ListRead::NotObject:
        return "NotObject";
    case json::ListRead::NoList:
        return "NoList";
    case json::ListRead::NotList:
        return "NotList";
    case json::ListRead::List:
        return "List";
    case json::ListRead::TooLarge:
        return "TooLarge";
    }
    return "?";
}

// The places the table reads: a floor plan's, and one two objects deep.
json::ListPlace placeNamed(const QString& name) {
    if (name == QLatin1String("plan"))
        return {.path = {"data"}, .lists = {"zonas", "mesas_sin_zona"}, .values = {"success"}};
    if (name == QLatin1String("deep"))
        return {.path = {"a", "b"}, .lists = {"l"}, .values = {}};
    return {.path = {}, .lists = {"x", "y"}, .values = {"v"}};
}

// What a read gave, in one line: the outcome, then each list's outcome and the elements it kept (those
// of its last start), then the last value of each value key that came. bounded: as readBoundedLists
// reads it, which ends once the last of each list and value is read. asText: the elements are handed
// on as text, each read back into its tree here.
QString summary(const QByteArray& text, const json::ListPlace& place, bool bounded = false,
                bool asText = false) {
    std::vector<Json> kept(place.lists.size(), Json::array());
    std::map<std::size_t, Json> values;
    json::ListSink sink{.onStart = [&](std::size_t l) { kept[l] = Json::array(); },
                        .onElement = [&](std::size_t l, const Json& e) { kept[l].push_back(e); },
                        .onValue = [&](std::size_t v, const Json& value) { values[v] = value; }};
    if (asText) {
        sink.formOf = [](std::size_t, bool) { return json::ElementForm::Text; };
        sink.onElementText = [&](std::size_t l, const std::string& t) { kept[l].push_back(Json::parse(t)); };
    }
    const json::ListsRead read =
        bounded ? json::readBoundedLists(text, place, sink) : json::readLists(text, place, sink);
    // The count gives each list's size as the read kept it (nothing for a read that lists nothing).
    const std::vector<std::size_t> counts = json::countLists(text, place);
    for (std::size_t l = 0; l < place.lists.size(); ++l) {
        const std::size_t size = read.at == json::ListRead::List ? kept[l].size() : 0;
        if (counts.at(l) != size)
            return QStringLiteral("counted %1 for %2 elements").arg(counts[l]).arg(size);
    }
    std::string out = nameOf(read.at);
    if (read.at == json::ListRead::NotJson || read.at == json::ListRead::TooDeep)
        return QString::fromStdString(out);
    for (std::size_t l = 0; l < place.lists.size(); ++l)
        out += " " + std::string(place.lists[l]) + "=" + nameOf(read.lists[l]) + kept[l].dump();
    for (const auto& [v, value] : values)
        out += " " + std::string(place.values[v]) + "=" + value.dump();
    return QString::fromStdString(out);
}

// A count in one line: the outcome, then per list its outcome, elements, largest inner list, inner
// elements and starts, then how often each value's key came.
std::string counted(const json::ListCount& c, const json::ListPlace& place) {
    std::string out = nameOf(c.read.at);
    for (std::size_t l = 0; l < place.lists.size(); ++l)
        out += " " + std::string(place.lists[l]) + "=" + nameOf(c.read.lists.at(l)) + ":" +
               std::to_string(c.elements.at(l)) + "/" + std::to_string(c.innerMost.at(l)) + "/" +
               std::to_string(c.inner.at(l)) + "/" + std::to_string(c.starts.at(l));
    for (std::size_t v = 0; v < place.values.size(); ++v)
        out += " " + std::string(place.values[v]) + "=" + std::to_string(c.valueStarts.at(v));
    return out;
}

// A read as its events in order, then its outcome.
template <typename Read> std::string events(const json::ListPlace& place, Read read) {
    std::string out;
    const json::ListSink sink{
        .onStart = [&out](std::size_t l) { out += "start" + std::to_string(l) + " "; },
        .onElement = [&out](std::size_t l,
                            const Json& e) { out += std::to_string(l) + ":" + e.dump() + " "; },
        .onValue = [&out](std::size_t v,
                          const Json& e) { out += "v" + std::to_string(v) + ":" + e.dump() + " "; }};
    const json::ListsRead r = read(place, sink);
    out += nameOf(r.at);
    for (const json::ListRead l : r.lists)
        out += std::string(" ") + nameOf(l);
    return out;
}

} // namespace

class JsonListReader : public QObject {
    Q_OBJECT
private slots:
    void readsLists_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("read");
        auto row = [](const char* name, const char* place, const QByteArray& text, const char* read) {
            QTest::newRow(name) << QString::fromLatin1(place) << text << QString::fromUtf8(read);
        };
        row("both lists and the value", "plan",
            R"({"success":true,"data":{"zonas":[1,{"a":[2]}],"mesas_sin_zona":[3]}})",
            R"(List zonas=List[1,{"a":[2]}] mesas_sin_zona=List[3] success=true)");
        row("elements of every kind, whole", "plan",
            R"({"data":{"zonas":[[1,[2]],{"mesas":[{}]},"t",null,-1.5]}})",
            R"(List zonas=List[[1,[2]],{"mesas":[{}]},"t",null,-1.5] mesas_sin_zona=NoList[])");
        row("the value after the lists", "plan", R"({"data":{"mesas_sin_zona":[]},"success":false})",
            R"(List zonas=NoList[] mesas_sin_zona=List[] success=false)");
        row("a value read whole", "plan", R"({"success":{"a":[1,{"b":2}]},"data":{}})",
            R"(List zonas=NoList[] mesas_sin_zona=NoList[] success={"a":[1,{"b":2}]})");
        row("no path", "plan", R"({"success":true,"zonas":[1]})",
            R"(NoList zonas=NoList[] mesas_sin_zona=NoList[] success=true)");
        row("null on the path", "plan", R"({"data":null})", "NoList zonas=NoList[] mesas_sin_zona=NoList[]");
        row("a list on the path", "plan", R"({"data":[{"zonas":[1]}]})",
            "NotList zonas=NoList[] mesas_sin_zona=NoList[]");
        row("text on the path", "plan", R"({"data":"x"})", "NotList zonas=NoList[] mesas_sin_zona=NoList[]");
        row("lists that are none", "plan", R"({"data":{"zonas":{"id":1},"mesas_sin_zona":"7"}})",
            "List zonas=NotList[] mesas_sin_zona=NotList[]");
        row("list keys elsewhere are no lists", "plan",
            R"({"zonas":[9],"data":{"x":{"zonas":[8]},"zonas":[1],"y":[{"mesas_sin_zona":[7]}]}})",
            "List zonas=List[1] mesas_sin_zona=NoList[]");
        row("value keys below the root are no values", "plan", R"({"data":{"success":true,"zonas":[]}})",
            "List zonas=List[] mesas_sin_zona=NoList[]");
        // A repeated key counts with its last value, as in a whole parse.
        row("a later object on the path replaces every list", "plan",
            R"({"data":{"zonas":[1],"mesas_sin_zona":[2]},"data":{"mesas_sin_zona":[3]}})",
            "List zonas=NoList[] mesas_sin_zona=List[3]");
        row("a later null on the path", "plan", R"({"data":{"zonas":[1]},"data":null})",
            "NoList zonas=NoList[] mesas_sin_zona=NoList[]");
        row("a repeated list", "plan", R"({"data":{"zonas":[1],"zonas":null,"mesas_sin_zona":[2]}})",
            "List zonas=NoList[] mesas_sin_zona=List[2]");
        row("a repeated value", "plan", R"({"success":true,"data":{},"success":false})",
            "List zonas=NoList[] mesas_sin_zona=NoList[] success=false");
        // Past the last of every list and value the text is only checked, never built from.
        row("lists and values repeated after the last list", "root",
            R"({"x":[1],"v":1,"y":[2],"x":[3,{"a":[4]}],"v":{"b":2},"y":null,"z":"w","y":[5]})",
            R"(List x=List[3,{"a":[4]}] y=List[5] v={"b":2})");
        row("a value last after the lists", "root", R"({"x":[1],"y":[2],"pad":"zzz","v":[6]})",
            "List x=List[1] y=List[2] v=[6]");
        row("a list whose last start is null", "root", R"({"x":[1],"y":[2],"x":null,"v":0})",
            "List x=NoList[] y=List[2] v=0");
        row("a path two deep", "deep", R"({"a":{"x":1,"b":{"l":[1]}}})", "List l=List[1]");
        row("its last step repeated", "deep", R"({"a":{"b":{"l":[1]},"b":{}}})", "List l=NoList[]");
        row("its first step repeated", "deep", R"({"a":{"b":{"l":[1]}},"a":{}})", "NoList l=NoList[]");
        row("a step out of place", "deep", R"({"b":{"l":[1]},"a":{"l":[2]}})", "NoList l=NoList[]");
        row("lists of the root", "root", R"({"y":[2],"v":0,"x":[1]})", "List x=List[1] y=List[2] v=0");
        row("a root of null", "plan", "null", "NoList zonas=NoList[] mesas_sin_zona=NoList[]");
        row("a list at the root", "plan", "[]", "NotObject zonas=NoList[] mesas_sin_zona=NoList[]");
        row("text at the root", "root", R"("x")", "NotObject x=NoList[] y=NoList[]");
        row("no json", "plan", "<html>", "NotJson");
        row("empty", "plan", "", "NotJson");
        row("cut short after a list", "plan", R"({"data":{"zonas":[1]})", "NotJson");
        row("a second document", "plan", R"({"data":{}} {})", "NotJson");
        row("too deep in an element", "plan",
            "{\"data\":{\"zonas\":[" + test::nestedArrays(json::kMaxDepth) + "]}}", "TooDeep");
        row("as deep as admitted", "root", "{\"x\":[" + test::nestedArrays(json::kMaxDepth - 2) + "]}",
            qPrintable("List x=List[" + test::nestedArrays(json::kMaxDepth - 2) + "] y=NoList[]"));
    }
    void readsLists() {
        QFETCH(QString, place);
        QFETCH(QByteArray, text);
        QFETCH(QString, read);
        QCOMPARE(summary(text, placeNamed(place)), read);
        QCOMPARE(summary(text, placeNamed(place), true), read);
        // Elements handed on as text read back as the trees they would have been.
        QCOMPARE(summary(text, placeNamed(place), false, true), read);
        QCOMPARE(summary(text, placeNamed(place), true, true), read);
    }

    // Elements are told apart as they begin: those passed over are neither built nor handed on, and
    // the list reads on after them; a text keeps the element's members in the order they came.
    void elementsTakeTheFormAskedFor_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("objects of y passed over")
            << QByteArray(R"({"y":[1,{"a":[2,{"b":3}]},[3],{},"s"],"x":[{}]})")
            << R"(x: text {} y: 1 [3] "s")";
        QTest::newRow("a repeated key in a text")
            << QByteArray(R"({"x":[{"b":1,"a":[true,null,1.5e3,"\u00e9\n"],"b":2}]})")
            << QStringLiteral(R"(x: text {"b":1,"a":[true,null,1500.0,"é\n"],"b":2})");
        QTest::newRow("only the last list's elements")
            << QByteArray(R"({"x":[{"a":1}],"y":[{},2],"x":[[],{"c":{}}]})") << R"(x: [] text {"c":{}} y: 2)";
    }
    void elementsTakeTheFormAskedFor() {
        QFETCH(QByteArray, text);
        QFETCH(QString, read);
        const json::ListPlace place = placeNamed(QStringLiteral("root"));
        std::vector<std::string> kept(place.lists.size());
        // The objects of x as text, those of y passed over, anything else as a tree.
        const json::ListSink sink{
            .onStart = [&](std::size_t l) { kept[l].clear(); },
            .onElement = [&](std::size_t l, const Json& e) { kept[l] += " " + e.dump(); },
            .onValue = {},
            .onCounted = {},
            .formOf =
                [](std::size_t l, bool object) {
                    return !object  ? json::ElementForm::Tree
                           : l == 0 ? json::ElementForm::Text
                                    : json::ElementForm::Skip;
                },
            .onElementText = [&](std::size_t l, const std::string& t) { kept[l] += " text " + t; }};
        QCOMPARE(nameOf(json::readBoundedLists(text, place, sink).at), "List");
        std::string out;
        for (std::size_t l = 0; l < place.lists.size(); ++l)
            if (!kept[l].empty())
                out += (out.empty() ? "" : " ") + std::string(place.lists[l]) + ":" + kept[l];
        QCOMPARE(QString::fromStdString(out), read);
    }

    // The lists are counted and read by our scanner, held here to the library's parser on the texts
    // where a scanner goes wrong: keys written with escapes, brackets and quotes inside strings,
    // repeated keys, the depth limit, and texts that turn out no JSON after their lists.
    void countsAsTheLibrary_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("count");
        auto row = [](const char* name, const QByteArray& text, const char* count) {
            QTest::newRow(name) << text << QString::fromLatin1(count);
        };
        row("lists, inner lists and a value", R"({"x":[{"i":[1,2]},{"i":[3]},[4]],"y":[5],"v":1})",
            "List x=List:3/2/3/1 y=List:1/0/0/1 v=1");
        row("empty objects", R"({"x":[{},{},{}],"y":[]})", "List x=List:3/0/0/1 y=List:0/0/0/1 v=0");
        row("keys written with escapes", "{\"\\u0078\":[1,2],\"\\\"y\":[3],\"v\\u0000\":0,\"x\\/\":[4]}",
            "List x=List:2/0/0/1 y=NoList:0/0/0/0 v=0");
        row("an inner key written with escapes", R"({"x":[{"\u0069":[1,2,3]}]})",
            "List x=List:1/3/3/1 y=NoList:0/0/0/0 v=0");
        row("brackets and quotes inside strings",
            "{\"x\":[\"]\",\"[{\",{\"a\":\"}],\\\"x\\\":[\"}],\"y\":[\"\\\\\"]}",
            "List x=List:3/0/0/1 y=List:1/0/0/1 v=0");
        row("a list key as a string value", R"({"v":"x","y":{"x":[1,2]}})",
            "List x=NoList:0/0/0/0 y=NotList:0/0/0/1 v=1");
        row("the last of a repeated list counts", R"({"x":[1,2,3],"v":1,"x":[4],"v":2})",
            "List x=List:1/0/0/2 y=NoList:0/0/0/0 v=2");
        row("a repeated list ending in null", R"({"x":[1,2],"x":null})",
            "List x=NoList:0/0/0/2 y=NoList:0/0/0/0 v=0");
        row("a list that is none", R"({"x":{"i":[1]},"y":"[1,2]"})",
            "List x=NotList:0/0/0/1 y=NotList:0/0/0/1 v=0");
        row("a root that is a list", R"([{"x":[1]}])", "NotObject x=NoList:0/0/0/0 y=NoList:0/0/0/0 v=0");
        row("a root of null", "null", "NoList x=NoList:0/0/0/0 y=NoList:0/0/0/0 v=0");
        row("a byte order mark", "\xEF\xBB\xBF{\"x\":[1]}", "List x=List:1/0/0/1 y=NoList:0/0/0/0 v=0");
        row("lists, then a number past a double", R"({"x":[1,2],"v":1e999})",
            "NotJson x=NoList:0/0/0/1 y=NoList:0/0/0/0 v=1");
        row("lists, then a broken character", "{\"x\":[1],\"v\":\"\xC0\xAF\"}",
            "NotJson x=NoList:0/0/0/1 y=NoList:0/0/0/0 v=1");
        row("lists, then a NUL and anything", QByteArray("{\"x\":[1]}\0[", 11),
            "List x=List:1/0/0/1 y=NoList:0/0/0/0 v=0");
        row("lists, then a second document", R"({"x":[1]} [])",
            "NotJson x=NoList:0/0/0/1 y=NoList:0/0/0/0 v=0");
        row("too deep inside an element", "{\"x\":[" + test::nestedArrays(json::kMaxDepth) + "]}",
            "TooDeep x=NoList:0/0/0/1 y=NoList:0/0/0/0 v=0");
        row("too deep, then no JSON", "{\"x\":[" + test::nestedArrays(json::kMaxDepth) + "}",
            "TooDeep x=NoList:0/0/0/1 y=NoList:0/0/0/0 v=0");
        row("no JSON before too deep", "{\"x\":[1 " + test::nestedArrays(json::kMaxDepth) + "]}",
            "NotJson x=NoList:0/0/0/1 y=NoList:0/0/0/0 v=0");
        row("as deep as admitted", "{\"x\":[" + test::nestedArrays(json::kMaxDepth - 2) + "]}",
            "List x=List:1/0/0/1 y=NoList:0/0/0/0 v=0");
    }
    void countsAsTheLibrary() {
        QFETCH(QByteArray, text);
        QFETCH(QString, count);
        json::ListPlace place = placeNamed(QStringLiteral("root"));
        place.bounds = {{.inner = "i"}, {}};
        QCOMPARE(QString::fromStdString(counted(json::countPlace(text, place), place)), count);
        QCOMPARE(QString::fromStdString(counted(json::countPlaceByLibrary(text, place), place)), count);
        const std::string read = events(place, [&text](const json::ListPlace& p, const json::ListSink& s) {
            return json::readLists(text, p, s);
        });
        QCOMPARE(read, events(place, [&text](const json::ListPlace& p, const json::ListSink& s) {
                     return json::readListsByLibrary(text, p, s);
                 }));
    }

    // A bounded read counts first: past a bound, or in a text that turns out no JSON, not one element
    // is built; within them, only the last value of a repeated list is.
    void boundedReadsBuildOnlyWhatCounts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QByteArray>("built");
        auto row = [](const char* name, const QByteArray& text, const char* read, const char* built) {
            QTest::newRow(name) << text << QString::fromLatin1(read) << QByteArray(built);
        };
        row("within every bound", R"({"x":[{"i":[1,2]},{"i":[3]},7],"v":1})", "List",
            R"([{"i":[1,2]},{"i":[3]},7])");
        row("one element past the bound", R"({"x":[1,2,3,4]})", "TooLarge", "[]");
        row("an inner list past its bound", R"({"x":[{"i":[1,2,3]}]})", "TooLarge", "[]");
        row("inner lists past their total", R"({"x":[{"i":[1,2]},{"i":[3,4]}]})", "TooLarge", "[]");
        row("an inner list counted by its last value", R"({"x":[{"i":[1,2,3],"i":[]}]})", "List",
            R"([{"i":[]}])");
        row("an inner list's own lists are one element each", R"({"x":[{"i":[[1,2,3],{"i":[4,5]}]}]})",
            "List", R"([{"i":[[1,2,3],{"i":[4,5]}]}])");
        row("the inner key elsewhere counts for nothing", R"({"x":[{"o":{"i":[1,2,3]}},[{"i":[4,5,6]}]]})",
            "List", R"([{"o":{"i":[1,2,3]}},[{"i":[4,5,6]}]])");
        row("a repeated list builds its last value only", R"({"x":[1,2,3,4,5],"x":[6],"x":[7,8]})", "List",
            "[7,8]");
        row("elements, then no JSON", R"({"x":[1,2,3],)", "NotJson", "[]");
        row("elements, then too deep", R"({"x":[1,2],"y":)" + test::nestedArrays(json::kMaxDepth) + "}",
            "TooDeep", "[]");
        row("no list", R"({"v":1})", "List", "[]");
    }
    void boundedReadsBuildOnlyWhatCounts() {
        QFETCH(QByteArray, text);
        QFETCH(QString, read);
        QFETCH(QByteArray, built);
        const json::ListPlace place{
            .path = {},
            .lists = {"x"},
            .values = {"v"},
            .bounds = {{.most = 3, .modelBytes = 0, .inner = "i", .innerMost = 2, .innerTotal = 3}}};
        Json got = Json::array();
        bool counted = false;
        const json::ListSink sink{.onStart = {},
                                  .onElement = [&](std::size_t, const Json& e) { got.push_back(e); },
                                  .onValue = {},
                                  .onCounted = [&](const json::ListCount&) { counted = true; }};
        const json::ListsRead r = json::readBoundedLists(text, place, sink);
        QCOMPARE(QString::fromLatin1(nameOf(r.at)), read);
        QCOMPARE(QByteArray::fromStdString(got.dump()), built);
        QCOMPARE(counted, r.at == json::ListRead::List || r.at == json::ListRead::NoList);
    }

    // The models a list may build are bounded by the answer's size: two and a half times its bytes,
    // never less than a floor.
    void modelsAreBoundedByTheAnswersSize() {
        const json::ListPlace place{
            .path = {}, .lists = {"x"}, .values = {}, .bounds = {{.modelBytes = json::kModelBytesFloor / 2}}};
        QCOMPARE(json::countPlace(R"({"x":[1,2]})", place).read.at, json::ListRead::List);
        QCOMPARE(json::countPlace(R"({"x":[1,2,3]})", place).read.at, json::ListRead::TooLarge);
        // A text large enough earns its models room, and not a byte more.
        const auto padded = [](std::size_t bytes) {
            const QByteArray head = "{\"x\":[1,2,3],\"pad\":\"";
            return head + QByteArray(qsizetype(bytes - std::size_t(head.size()) - 2), 'x') + "\"}";
        };
        const std::size_t needed = 3 * (json::kModelBytesFloor / 2);
        QCOMPARE(json::countPlace(padded((needed * 2 + 4) / 5), place).read.at, json::ListRead::List);
        QCOMPARE(json::countPlace(padded((needed * 2 + 4) / 5 - 1), place).read.at, json::ListRead::TooLarge);
        QCOMPARE(json::modelRoom(0), json::kModelBytesFloor);
        QCOMPARE(json::modelRoom(std::size_t(16) << 20), std::size_t(40) << 20);
    }

    // What the lists give is what a whole parse holds under the same keys.
    void readsAsAWholeParse() {
        const QByteArray text =
            R"({"data":{"zonas":[{"id":1,"id":2,"n":"Ñandú \u00e9","m":[1e300,-0.0,18446744073709551615]}],)"
            R"("mesas_sin_zona":[{"x":{"y":[true,false,null]}}]},"success":true})";
        const json::ListPlace place = placeNamed(QStringLiteral("plan"));
        const std::optional<Json> whole = json::parse(text);
        QVERIFY(whole.has_value());
        std::vector<Json> kept(2, Json::array());
        const json::ListSink sink{.onStart = [&](std::size_t l) { kept[l] = Json::array(); },
                                  .onElement = [&](std::size_t l, const Json& e) { kept[l].push_back(e); },
                                  .onValue = {}};
        QCOMPARE(json::readLists(text, place, sink).at, json::ListRead::List);
        QCOMPARE(kept[0].dump(), (*whole)["data"]["zonas"].dump());
        QCOMPARE(kept[1].dump(), (*whole)["data"]["mesas_sin_zona"].dump());
    }
};

QTEST_GUILESS_MAIN(JsonListReader)
#include "test_json_list_reader.moc"
