#pragma once

// Tolerant readers shared by every model. The server sends numbers as numbers or text and
// several fields under alternative keys; a missing or unreadable value gives the default.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvia {

using Json = nlohmann::ordered_json;

namespace json {
class ReadPool;
}
using JsonKeys = std::initializer_list<std::string_view>;

// An immutable JSON value shared by every copy of the model that holds it. Within one catalogue
// read, equal values (the same option groups on many products) are one shared value. A value read
// from a large answer is kept as its compact text and parsed the first time it is read, so a
// catalogue load builds no tree for values that only a dialog or a sale reads.
class SharedJson {
public:
    SharedJson() = default; // the empty array
    explicit SharedJson(Json value);
    // A value kept as its compact JSON text, parsed on first use; count is its number of elements.
    static SharedJson fromText(std::string compact, std::size_t count);

    const Json& get() const;
    const Json& operator*() const { return get(); }
    const Json* operator->() const { return &get(); }

    Json::const_iterator begin() const { return get().cbegin(); }
    Json::const_iterator end() const { return get().cend(); }
    // Size and emptiness need no parse.
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const Json& operator[](std::size_t i) const { return get()[i]; }

    // Whether two holders share one value (not a comparison of contents).
    bool sharesWith(const SharedJson& other) const { return m_value == other.m_value; }

private:
    friend class json::ReadPool;
    struct Value;
    // The compact text the value was kept as (empty for one made from a parsed value); it stays
    // as it is for the value's life.
    std::string_view text() const;
    // parsed, when given, is the value the text was written from.
    static SharedJson kept(std::string compact, std::size_t count, const Json* parsed);
    static const Json& emptyArray();
    std::shared_ptr<const Value> m_value;
};

namespace json {

// The value under the first key that is present and not null, or nullptr.
const Json* firstPresent(const Json& obj, JsonKeys keys);
// The raw value under a key (null included), or nullptr when the key is missing or obj is no object.
const Json* find(const Json& obj, std::string_view key);

// Text of a value: strings as they are, numbers in decimal, true/false, other values as JSON text.
QString toText(const Json& value);
// Integer value of a JSON value: integers, integral decimals (3.0) and texts with an integral value
// ("3", "3.00"); empty for fractions, other text and other kinds.
std::optional<qint64> parseWhole(const Json& value);
// Decimal value of a JSON number or of a text holding digits with an optional fraction and exponent.
std::optional<double> parseDecimal(const Json& value);
std::optional<double> parseDecimalText(const QString& text);
std::optional<qint64> parseWholeText(const QString& text);

// Text: first present key as text, else def.
QString text(const Json& obj, JsonKeys keys, const QString& def = QString());
// Optional text: absent when no key is present.
std::optional<QString> optText(const Json& obj, JsonKeys keys);

// Whole number: the first present key read as a whole number, else def.
qint64 whole(const Json& obj, JsonKeys keys, qint64 def = 0);
// Optional whole number: absent when missing or unreadable.
std::optional<qint64> optWhole(const Json& obj, JsonKeys keys);
// Identifier: the first key (in key order) whose value already is a JSON whole number wins;
// otherwise whole-number reading of the keys in the same order.
qint64 id(const Json& obj, JsonKeys keys, qint64 def = 0);

// Decimal: the first present key read as a decimal, else def.
double decimal(const Json& obj, JsonKeys keys, double def = 0.0);
// Price: the first key whose value already is a JSON number wins; otherwise decimal reading.
double price(const Json& obj, JsonKeys keys, double def = 0.0);
// Optional decimal: the first present key decides (absent when unreadable); only missing/null
// keys pass on to the next.
std::optional<double> optDecimal(const Json& obj, JsonKeys keys);

// ISO 8601 date or date-time: a date, then a time after a blank or "T" with optional seconds,
// fraction and zone ("Z" or an offset). A time without a zone is local time; a bare date is local
// midnight. Empty for anything else.
std::optional<QDateTime> parseIsoDateTime(const QString& text);
// Date-time: the first present key's text read as ISO 8601; absent when unreadable (later keys are
// not tried then).
std::optional<QDateTime> optDateTime(const Json& obj, JsonKeys keys);

// Flag: true for JSON true, the number 1 or the text "1" (and the text "true" when acceptTrueText).
bool flag(const Json& obj, JsonKeys keys, bool acceptTrueText = false);
bool flagValue(const Json& value, bool acceptTrueText = false);

// The array under key where it lies (read it in place, not as a copy), or an empty array when it is
// not one.
const Json& list(const Json& obj, std::string_view key);
// The object under key, or nullptr when it is not one.
const Json* object(const Json& obj, std::string_view key);
// Texts of every element of an array under key; empty when it is not an array.
QStringList textList(const Json& obj, std::string_view key);

// Readers that look many keys up in large answers (the catalogue) visit each object once:
// a KeyTable gives every key a slot and Fields files the object's members into those slots.
// The *Of rules below take the candidate values in order of preference (nullptr for a missing
// key) and follow the same rules as the key-based readers above.
class KeyTable {
public:
    // The keys must outlive the table (string literals).
    KeyTable(std::initializer_list<std::string_view> keys);
    // The slot of a key, or -1 when the table does not hold it.
    int slotOf(std::string_view key) const;
    int size() const { return int(m_keys.size()); }

    static constexpr int kMaxKeys = 48;

private:
    std::vector<std::string_view> m_keys;
    std::vector<std::int16_t> m_buckets; // open addressing, -1 empty
    std::size_t m_mask = 0;
};

class Fields {
public:
    // A non-object leaves every slot empty.
    Fields(const KeyTable& table, const Json& obj);
    const Json* operator[](int slot) const { return m_values[std::size_t(slot)]; }

private:
    std::array<const Json*, KeyTable::kMaxKeys> m_values{};
};

using Candidates = std::initializer_list<const Json*>;

// The first candidate that is present and not null.
const Json* firstOf(Candidates values);
QString textOf(Candidates values, const QString& def = QString());
std::optional<QString> optTextOf(Candidates values);
qint64 wholeOf(Candidates values, qint64 def = 0);
std::optional<qint64> optWholeOf(Candidates values);
qint64 idOf(Candidates values, qint64 def = 0);
double decimalOf(Candidates values, double def = 0.0);
double priceOf(Candidates values, double def = 0.0);
std::optional<double> optDecimalOf(Candidates values);
// Like optDecimalOf, but a candidate whose text is empty passes on to the next one too.
std::optional<double> optDecimalNonEmptyOf(Candidates values);
bool flagOf(Candidates values, bool acceptTrueText = false);

// Conversions between Qt text and the JSON library's UTF-8 strings.
inline Json fromQString(const QString& s) {
    return Json(s.toStdString());
}
inline Json fromOpt(const std::optional<QString>& s) {
    return s ? fromQString(*s) : Json(nullptr);
}
inline Json fromOpt(const std::optional<double>& v) {
    return v ? Json(*v) : Json(nullptr);
}
inline Json fromOpt(const std::optional<qint64>& v) {
    return v ? Json(*v) : Json(nullptr);
}
// ISO 8601 text with milliseconds, or null.
inline Json fromOpt(const std::optional<QDateTime>& v) {
    return v ? fromQString(v->toString(Qt::ISODateWithMs)) : Json(nullptr);
}

// The types the JSON library's parse events take, for a handler of them.
struct SaxTypes {
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;
};

// Arrays and objects nested deeper than this are refused: the answer is no JSON.
inline constexpr int kMaxDepth = 512;
// Parses text; empty optional when it is not JSON or is nested deeper than kMaxDepth (then
// *tooDeep is set, when given).
std::optional<Json> parse(const QByteArray& bytes, bool* tooDeep = nullptr);
// parse() within a bound on the tree it would build (about the bytes the tree holds): a text whose
// tree would pass it is counted, never built, and *tooLarge is set.
std::optional<Json> parseWithin(const QByteArray& bytes, std::size_t treeBytes, bool* tooDeep,
                                bool* tooLarge);
QByteArray dump(const Json& value);

// What one catalogue read shares between its products: equal option-group and variant lists,
// and the few texts that repeat (units, offer names).
class ReadPool {
public:
    // A list of objects, every element that is not an object replaced by an empty object.
    SharedJson objectList(const Json& array);
    // The same for a list written as compact text (every element an object); one shared value per
    // distinct text.
    SharedJson keptList(std::string_view compact, std::size_t count);
    // The text of a JSON value, one shared QString per distinct text.
    QString text(const Json& value);
    QString text(std::string_view utf8);
    // A buffer for the compact texts that are looked up in the pool.
    std::string& scratch() { return m_scratch; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    SharedJson pooled(std::string_view compact, std::size_t count, const Json* parsed);
    // Keyed by compact text (each key views its value's own text), which tells apart what the
    // library's comparison takes as equal (1 and 1.0, 0.0 and -0.0).
    std::unordered_map<std::string_view, SharedJson, Hash, std::equal_to<>> m_lists;
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    std::string m_scratch;
};

// textOf / optTextOf whose texts come from the pool when one is given.
QString textOf(ReadPool* pool, Candidates values, const QString& def = QString());
std::optional<QString> optTextOf(ReadPool* pool, Candidates values);

} // namespace json
} // namespace orvia
