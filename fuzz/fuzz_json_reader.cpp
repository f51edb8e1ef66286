// The tolerant readers over any value of any answer: every reader with every key of an object,
// and the text readers over the raw input. Our scanner is held to the library's parser on every
// input: the same texts admitted, the same values, and the same counts and reads of lists.

#include "core/utils/json_list_reader.h"
#include "core/utils/json_scanner.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <QString>
#include <string>
#include <vector>

namespace orvia::fuzz {

namespace {

constexpr std::size_t kKeyedMembers = 16;

const json::KeyTable& keyTable() {
    static const json::KeyTable table{"id", "Id", "nombre", "precio", "valor", "fecha", "cantidad", "items"};
    return table;
}

void readScalar(const Json& v) {
    (void)json::toText(v);
    (void)json::parseWhole(v);
    (void)json::parseDecimal(v);
    (void)json::flagValue(v);
    (void)json::flagValue(v, true);
}

void readMember(const Json& obj, std::string_view key) {
    const JsonKeys keys{key, "id"};
    (void)json::firstPresent(obj, keys);
    (void)json::find(obj, key);
    (void)json::text(obj, keys);
    (void)json::optText(obj, keys);
    (void)json::whole(obj, keys, 7);
    (void)json::optWhole(obj, keys);
    (void)json::id(obj, keys);
    (void)json::decimal(obj, keys, 1.5);
    (void)json::price(obj, keys);
    (void)json::optDecimal(obj, keys);
    (void)json::optDateTime(obj, keys);
    (void)json::flag(obj, keys);
    (void)json::flag(obj, keys, true);
    (void)json::list(obj, key);
    (void)json::object(obj, key);
    (void)json::textList(obj, key);
}

void readCandidates(const Json& obj, json::ReadPool& pool) {
    const json::Fields f(keyTable(), obj);
    for (int a = 0; a < keyTable().size(); ++a) {
        const int b = (a + 1) % keyTable().size();
        const json::Candidates values{f[a], f[b], nullptr};
        (void)json::firstOf(values);
        (void)json::textOf(values);
        (void)json::optTextOf(values);
        (void)json::wholeOf(values);
        (void)json::optWholeOf(values);
        (void)json::idOf(values);
        (void)json::decimalOf(values);
        (void)json::priceOf(values);
        (void)json::optDecimalOf(values);
        (void)json::optDecimalNonEmptyOf(values);
        (void)json::flagOf(values, true);
        (void)json::textOf(&pool, values);
        (void)json::optTextOf(&pool, values);
    }
}

void readValue(const Json& v, json::ReadPool& pool, int depth) {
    readScalar(v);
    if (v.is_string()) {
        const QString text = json::toText(v);
        (void)json::parseDecimalText(text);
        (void)json::parseWholeText(text);
        (void)json::parseIsoDateTime(text);
    }
    (void)pool.text(v);
    (void)pool.objectList(v);
    if (depth == 0)
        return;
    if (v.is_object()) {
        readMember(v, "no_such_key");
        readCandidates(v, pool);
        // Each lookup costs the members of the object, so every key of a large object would cost its
        // square; the keys of its first members meet every reader, and every value is read below.
        std::size_t keyed = 0;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (keyed++ < kKeyedMembers)
                readMember(v, it.key());
            readValue(it.value(), pool, depth - 1);
        }
    } else if (v.is_array()) {
        for (const Json& e : v)
            readValue(e, pool, depth - 1);
    }
}

// The scanner admits what the library's parser admits, and reads it into the same tree (compared as
// text, which tells 1 from 1.0 and keeps the members' order).
void checkScanner(const QByteArray& bytes) {
    Json scanned;
    nlohmann::detail::json_sax_dom_parser<Json> builder(scanned, false);
    const bool ok = json::scan(std::string_view(bytes.constData(), std::size_t(bytes.size())), builder) &&
                    !builder.is_errored();
    const Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (ok == parsed.is_discarded())
        fail("the scanner admits other texts than the library's parser");
    if (ok && scanned.dump() != parsed.dump())
        fail("the scanner reads another value than the library's parser");
}

// Places over the keys the inputs hold: lists at the root with inner lists, lists under a path, a
// deeper path, and lists under bounds the inputs pass.
const std::vector<json::ListPlace>& listPlaces() {
    static const std::vector<json::ListPlace> places = {
        {.path = {},
         .lists = {"items", "ventas"},
         .values = {"id", "success"},
         .bounds = {{.inner = "items"}, {.inner = "id"}}},
        {.path = {"data"},
         .lists = {"zonas", "mesas"},
         .values = {"success"},
         .bounds = {{.inner = "mesas"}}},
        {.path = {"a", "b"}, .lists = {"c"}, .values = {"a"}, .bounds = {{.inner = "id"}}},
        {.path = {},
         .lists = {"items", "id"},
         .values = {},
         .bounds = {{.most = 2, .inner = "items", .innerMost = 1}, {.most = 1}}},
    };
    return places;
}

std::string countText(const json::ListCount& c) {
    std::string out = std::to_string(int(c.read.at));
    for (const auto* v : {&c.elements, &c.innerMost, &c.inner, &c.starts, &c.valueStarts}) {
        out += '|';
        for (const std::size_t n : *v)
            out += std::to_string(n) + ',';
    }
    for (const json::ListRead r : c.read.lists)
        out += std::to_string(int(r));
    return out;
}

// A read as its events, in order, then its outcome.
template <typename Read> std::string readText(const json::ListPlace& place, Read read) {
    std::string out;
    const json::ListSink sink{
        .onStart = [&out](std::size_t l) { out += "start " + std::to_string(l) + '\n'; },
        .onElement = [&out](std::size_t l,
                            const Json& e) { out += std::to_string(l) + ' ' + e.dump() + '\n'; },
        .onValue = [&out](std::size_t v,
                          const Json& e) { out += "value " + std::to_string(v) + e.dump() + '\n'; }};
    const json::ListsRead r = read(place, sink);
    out += std::to_string(int(r.at));
    for (const json::ListRead l : r.lists)
        out += std::to_string(int(l));
    return out;
}

void checkLists(const QByteArray& bytes) {
    for (const json::ListPlace& place : listPlaces()) {
        if (countText(json::countPlace(bytes, place)) != countText(json::countPlaceByLibrary(bytes, place)))
            fail("the scanner counts the lists otherwise than the library's parser");
        const std::string ours = readText(place, [&bytes](const json::ListPlace& p, const json::ListSink& s) {
            return json::readLists(bytes, p, s);
        });
        const std::string library =
            readText(place, [&bytes](const json::ListPlace& p, const json::ListSink& s) {
                return json::readListsByLibrary(bytes, p, s);
            });
        if (ours != library)
            fail("the scanner reads the lists otherwise than the library's parser");
    }
}

} // namespace

void readJsonValues(const QByteArray& bytes) {
    checkScanner(bytes);
    checkLists(bytes);

    const QString text = QString::fromUtf8(bytes);
    (void)json::parseDecimalText(text);
    (void)json::parseWholeText(text);
    (void)json::parseIsoDateTime(text);

    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc)
        return;
    json::ReadPool pool;
    readValue(*doc, pool, 3);
    // What we write out must read back.
    const QByteArray written = json::dump(*doc);
    if (!json::parse(written))
        fail("dump() wrote text that parse() refuses");
    (void)SharedJson(*doc).size();
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readJsonValues)
