// The tolerant readers over any value of any answer: every reader with every key of an object,
// and the text readers over the raw input.

#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <QString>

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

} // namespace

void readJsonValues(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    (void)json::parseDecimalText(text);
    (void)json::parseWholeText(text);
    (void)json::parseIsoDateTime(text);

    const std::optional<Json> doc = parseAnswer(bytes);
    // Held to a small room, a text is refused as too large or reads as it does whole.
    bool deep = false;
    bool large = false;
    const std::optional<Json> within = json::parseWithin(bytes, 512, &deep, &large);
    if (large ? within.has_value() : within.has_value() != doc.has_value() || (within && *within != *doc))
        fail("parseWithin() reads otherwise than parse()");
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
