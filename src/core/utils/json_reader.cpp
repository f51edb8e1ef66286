/*
 * Reads values out of JSON leniently: numbers may come as text, keys may have several spellings,
 * and a missing or unreadable value gives a default or an empty optional. Text becomes a tree
 * through parse(), which drives TreeBuilder; parseWithin() first runs TreeCost over a long text
 * and refuses it before a tree is begun. Single values then pass through toText, parseWhole,
 * parseDecimal and flagValue, which the readers by key and the readers over candidate lists share,
 * so both follow the same conversions. KeyTable maps key names to slots, letting Fields and
 * ViewFields collect an object's known members in one walk. ReadPool keeps one copy of each
 * repeated text or list, and SharedJson holds such a list as compact text that is parsed on first
 * use.
 */
#include "core/utils/json_reader.h"

#include "core/utils/json_scanner.h"
#include "core/utils/json_view.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace orvia {

// The state that copies of a SharedJson share. After construction only get() writes to it, and
// only to json inside call_once; parsed and json are mutable because get() sees the Value as
// const.
struct SharedJson::Value {
    std::size_t count = 0;
    std::string text; // the compact text, parsed by the first read when json is not set yet
    mutable std::once_flag parsed;
    mutable Json json;
};

// Leaves the text empty, which tells get() that there is nothing to parse and that json is to be
// handed out as it is.
SharedJson::SharedJson(Json value) {
    auto v = std::make_shared<Value>();
    // Taken before the move below, which leaves value null with a size of 0.
    v->count = value.size();
    v->json = std::move(value);
    m_value = std::move(v);
}

// Nothing is parsed here, so the count is not compared with the text: size() reports what the
// caller passed.
SharedJson SharedJson::fromText(std::string compact, std::size_t count) {
    return kept(std::move(compact), count, nullptr);
}

// Copies the tree behind parsed, so the caller's document may go away afterwards. With a null
// parsed, json stays null and the first get() builds it from the text.
SharedJson SharedJson::kept(std::string compact, std::size_t count, const Json* parsed) {
    auto v = std::make_shared<Value>();
    v->count = count;
    v->text = std::move(compact);
    if (parsed)
        v->json = *parsed;
    SharedJson out;
    out.m_value = std::move(v);
    return out;
}

// The reference points into the shared Value, so it holds only while some SharedJson still owns
// that Value. Without a Value it is the static empty array, which has no such limit.
const Json& SharedJson::get() const {
    if (!m_value)
        return emptyArray();
    const Value& v = *m_value;
    // Copies of a product on other threads may read the value at the same time.
    std::call_once(v.parsed, [&v] {
        // A json that is not null was supplied when the Value was made. A null json with an empty
        // text was built from a null Json, and stays null.
        if (!v.json.is_null() || v.text.empty())
            return;
        // fromRawData wraps the text without copying it. That holds because v outlives the call
        // and the parsed tree owns its strings.
        std::optional<Json> parsed =
            json::parse(QByteArray::fromRawData(v.text.data(), qsizetype(v.text.size())));
        // A text that does not parse reads as an empty array, so callers get a list to loop over;
        // the result is fixed by call_once and not tried again.
        v.json = parsed ? std::move(*parsed) : Json::array();
    });
    return v.json;
}

// Also empty for a value built from a Json, whose text was never written.
std::string_view SharedJson::text() const {
    return m_value ? std::string_view(m_value->text) : std::string_view();
}

std::size_t SharedJson::size() const {
    return m_value ? m_value->count : 0;
}

const Json& SharedJson::emptyArray() {
    static const Json empty = Json::array();
    return empty;
}

} // namespace orvia

namespace orvia::json {

// A member that is present but null is returned as found; firstPresent() is the one that passes
// over nulls.
const Json* find(const Json& obj, std::string_view key) {
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// The order of keys is the order of preference: for {"a":null,"b":5} and the keys a, b the result
// is the 5.
const Json* firstPresent(const Json& obj, JsonKeys keys) {
    if (!obj.is_object())
        return nullptr;
    for (auto key : keys) {
        auto it = obj.find(key);
        if (it != obj.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

QString toText(const Json& value) {
    return toText(JsonView(&value));
}

// A string gives its bare characters, without quotes or escapes; other values give their JSON
// text, such as 5, true or [1,2]. A missing value reads as "null" too, so a caller with a default
// must test for presence first.
QString toText(JsonView value) {
    switch (value.kind()) {
    case JsonView::Kind::String: {
        const std::string_view s = value.string();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case JsonView::Kind::Null:
    case JsonView::Kind::Missing:
        return QStringLiteral("null");
    default: {
        // A view over a library tree is dumped in place; only a view without one has to be built
        // into a Json first.
        const auto s = value.json() ? value.json()->dump() : value.toJson().dump();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    }
}

static bool isDecimalSyntax(const QString& t) {
    // digits with an optional sign, fraction and exponent; no hex, no inf/nan
    int i = 0;
    const int n = int(t.size());
    if (i < n && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // "-" do not.
    int digits = 0;
    // isDigit() also accepts digits of other scripts, so the bound of 128 keeps this to ASCII.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'-' || t[i] == u'+'))
            ++i;
        int expDigits = 0;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

std::optional<double> parseDecimalText(const QString& raw) {
    const QString t = raw.trimmed();
    if (!isDecimalSyntax(t))
        return std::nullopt;
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

static std::optional<qint64> wholeOfDouble(double v) {
    if (!std::isfinite(v) || std::trunc(v) != v)
        return std::nullopt;
    // The limits are uneven on purpose: -2^63 is exact as a double, but the largest qint64 is not
    // and rounds up to 2^63, which no longer fits. Hence >= at the top, since converting a double
    // outside the range is undefined.
    if (v < double(std::numeric_limits<qint64>::min()) || v >= 9.2233720368547758e18)
        return std::nullopt;
    return qint64(v);
}

// The integer read goes first because it is exact over the whole qint64 range, while a double
// loses digits above 2^53. "2.00" and "1e3" then pass through the decimal route as 2 and 1000;
// "2.5" gives no value.
std::optional<qint64> parseWholeText(const QString& raw) {
    const QString t = raw.trimmed();
    bool ok = false;
    qint64 v = t.toLongLong(&ok, 10);
    if (ok)
        return v;
    // integral decimals such as "2.00" count as whole numbers
    if (auto d = parseDecimalText(t))
        return wholeOfDouble(*d);
    return std::nullopt;
}

namespace {
// The plain forms most numbers in text take ("1990", "-3", "12.50"), read without making a QString;
// a text of any other form is left to the full rules (empty here). Both reads round correctly, so
// they agree on every plain text.
bool isPlainNumber(std::string_view s, bool fraction) {
    std::size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    const std::size_t digitsFrom = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    // Turns away "" and "-". Eighteen digits always fit a qint64, whose largest value has
    // nineteen, so longer runs go to the full rules with their overflow checks.
    if (i == digitsFrom || i - digitsFrom > 18)
        return false;
    if (i == s.size())
        return true;
    // A point with nothing after it, as in "5.", is not plain, though the full rules do accept it.
    if (!fraction || s[i] != '.' || i + 1 == s.size() || s.size() > 32)
        return false;
    for (++i; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

std::optional<qint64> plainWhole(std::string_view s) {
    qint64 v = 0;
    if (!isPlainNumber(s, false) || std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc())
        return std::nullopt;
    return v;
}

std::optional<double> plainDecimal(std::string_view s) {
    double v = 0;
    if (!isPlainNumber(s, true) || std::from_chars(s.data(), s.data() + s.size(), v).ec != std::errc())
        return std::nullopt;
    return v;
}
} // namespace

std::optional<qint64> parseWhole(const Json& value) {
    return parseWhole(JsonView(&value));
}

// Booleans, lists and objects give no value. A float counts only when it is integral, so 3.0 gives
// 3 and 3.5 gives nothing.
std::optional<qint64> parseWhole(JsonView value) {
    switch (value.kind()) {
    case JsonView::Kind::Int:
        return value.integer();
    case JsonView::Kind::Unsigned: {
        const std::uint64_t u = value.unsignedValue();
        // Larger numbers would turn negative in the conversion, so they count as unreadable.
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    case JsonView::Kind::Float:
        return wholeOfDouble(value.number());
    case JsonView::Kind::String:
        // An empty result here only means the text is not in plain form; "+5" or " 5 " is still
        // read by the slower route below.
        if (const auto plain = plainWhole(value.string()))
            return plain;
        return parseWholeText(toText(value));
    default:
        return std::nullopt;
    }
}

std::optional<double> parseDecimal(const Json& value) {
    return parseDecimal(JsonView(&value));
}

// Booleans are not numbers here: true gives no value, not 1.
std::optional<double> parseDecimal(JsonView value) {
    if (value.isNumber())
        return value.number();
    if (value.isString()) {
        if (const auto plain = plainDecimal(value.string()))
            return plain;
        return parseDecimalText(toText(value));
    }
    return std::nullopt;
}

QString text(const Json& obj, JsonKeys keys, const QString& def) {
    const Json* v = firstPresent(obj, keys);
    return v ? toText(*v) : def;
}

std::optional<QString> optText(const Json& obj, JsonKeys keys) {
    const Json* v = firstPresent(obj, keys);
    if (!v)
        return std::nullopt;
    return toText(*v);
}

// Only the first key that is present and not null is tried. With {"a":"x","b":5} and the keys a, b
// the result is def, because the search does not go on after an unreadable value.
qint64 whole(const Json& obj, JsonKeys keys, qint64 def) {
    const Json* v = firstPresent(obj, keys);
    if (!v)
        return def;
    return parseWhole(*v).value_or(def);
}

std::optional<qint64> optWhole(const Json& obj, JsonKeys keys) {
    const Json* v = firstPresent(obj, keys);
    if (!v)
        return std::nullopt;
    return parseWhole(*v);
}

// Real numbers win over text whatever the key order: {"a":"12","b":7} with the keys a, b gives 7.
// A number that is not whole, such as 2.5, is passed over in this first round.
qint64 id(const Json& obj, JsonKeys keys, qint64 def) {
    if (!obj.is_object())
        return def;
    for (auto key : keys) {
        auto it = obj.find(key);
        if (it != obj.end() && it->is_number()) {
            if (auto w = parseWhole(*it))
                return *w;
        }
    }
    // No key held a usable number, so the usual rule applies and text such as "12" is accepted
    // from the first present key.
    return whole(obj, keys, def);
}

double decimal(const Json& obj, JsonKeys keys, double def) {
    const Json* v = firstPresent(obj, keys);
    if (!v)
        return def;
    return parseDecimal(*v).value_or(def);
}

// Prefers a JSON number under any of the keys to text under an earlier one, as id() does, and
// reads text only when there is no number at all.
double price(const Json& obj, JsonKeys keys, double def) {
    if (!obj.is_object())
        return def;
    for (auto key : keys) {
        auto it = obj.find(key);
        if (it != obj.end() && it->is_number())
            return it->get<double>();
    }
    return decimal(obj, keys, def);
}

std::optional<double> optDecimal(const Json& obj, JsonKeys keys) {
    const Json* v = firstPresent(obj, keys);
    if (!v)
        return std::nullopt;
    return parseDecimal(*v);
}

// The date is required; the time, seconds, fraction and zone are optional, but a zone can only
// follow a time. A date alone means midnight local time.
std::optional<QDateTime> parseIsoDateTime(const QString& raw) {
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const auto m = re.match(raw.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks only the number of digits, so month 13 or day 32 is turned away here.
    if (!date.isValid())
        return std::nullopt;
    int ms = 0;
    // Brings the fraction to exactly three digits: "5" becomes "500", and "123456" is cut to "123"
    // without rounding.
    if (m.hasCaptured(7))
        ms = m.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(m.hasCaptured(4) ? m.captured(4).toInt() : 0,
                     m.hasCaptured(5) ? m.captured(5).toInt() : 0,
                     m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    QDateTime dt;
    // Without a zone the moment is taken in the local time of the machine.
    if (zone.isEmpty()) {
        dt = QDateTime(date, time);
    } else if (zone.compare(u"Z", Qt::CaseInsensitive) == 0) {
        dt = QDateTime(date, time, QTimeZone::utc());
    } else {
        // Drops the sign and the colon so that the three offset forms read alike: "+05:30" and
        // "+0530" give 19800 seconds, "-03" gives -10800.
        QString digits = zone.mid(1);
        digits.remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        dt = QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    // The check on hours lets offsets up to 23:59 through, but QTimeZone accepts a narrower range;
    // beyond it the date-time is invalid and is refused here.
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

std::optional<QDateTime> optDateTime(const Json& obj, JsonKeys keys) {
    const Json* v = firstPresent(obj, keys);
    if (!v)
        return std::nullopt;
    return parseIsoDateTime(toText(*v));
}

bool flagValue(const Json& value, bool acceptTrueText) {
    return flagValue(JsonView(&value), acceptTrueText);
}

// Among numbers only 1 is true, so 2 and -1 are false. The text "true" counts only when the caller
// asks for it, and in exactly that spelling.
bool flagValue(JsonView value, bool acceptTrueText) {
    if (value.isBool())
        return value.boolean();
    if (value.isNumber())
        return value.number() == 1.0;
    if (value.isString()) {
        const std::string_view s = value.string();
        return s == "1" || (acceptTrueText && s == "true");
    }
    return false;
}

// The first present value decides alone: a false there is not overridden by a true under a later
// key.
bool flag(const Json& obj, JsonKeys keys, bool acceptTrueText) {
    const Json* v = firstPresent(obj, keys);
    return v && flagValue(*v, acceptTrueText);
}

// Returns a reference in every case, so callers can loop without a check. It points into obj, or
// to the static empty array when the key is missing or holds something else.
const Json& list(const Json& obj, std::string_view key) {
    static const Json empty = Json::array();
    const Json* v = find(obj, key);
    return v && v->is_array() ? *v : empty;
}

const Json* object(const Json& obj, std::string_view key) {
    const Json* v = find(obj, key);
    return v && v->is_object() ? v : nullptr;
}

// One text per element, so positions match the JSON array: a null becomes "null" and a nested
// object its JSON text.
QStringList textList(const Json& obj, std::string_view key) {
    QStringList out;
    const Json* v = find(obj, key);
    if (!v || !v->is_array())
        return out;
    out.reserve(qsizetype(v->size()));
    for (const auto& e : *v)
        out.push_back(toText(e));
    return out;
}

// The constructor of KeyTable and slotOf() must use this same function, or stored keys would no
// longer be found. Going through unsigned char gives the same result whether plain char is signed
// or not.
static std::size_t hashKey(std::string_view key) {
    std::size_t h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// An open-addressed table with linear probing, where a key's slot is its position in the list
// given. Buckets are a power of two so that the mask can stand in for a modulo, and at least four
// times the keys: 10 keys get 64.
KeyTable::KeyTable(std::initializer_list<std::string_view> keys) : m_keys(keys) {
    Q_ASSERT(m_keys.size() <= std::size_t(kMaxKeys));
    std::size_t buckets = 8;
    while (buckets < m_keys.size() * 4)
        buckets *= 2;
    m_buckets.assign(buckets, -1);
    m_mask = buckets - 1;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        std::size_t b = hashKey(m_keys[i]) & m_mask;
        // Steps past taken buckets. If a key is listed twice, the later one lands further along
        // and slotOf() keeps returning the first slot.
        while (m_buckets[b] >= 0)
            b = (b + 1) & m_mask;
        m_buckets[b] = std::int16_t(i);
    }
}

// Probes from the key's home bucket until it meets the key or an empty bucket. The loop ends
// because the table is at most a quarter full; entries are never removed, so an empty bucket
// proves the key is absent.
int KeyTable::slotOf(std::string_view key) const {
    std::size_t b = hashKey(key) & m_mask;
    while (true) {
        const int slot = m_buckets[b];
        if (slot < 0)
            return -1;
        if (m_keys[std::size_t(slot)] == key)
            return slot;
        b = (b + 1) & m_mask;
    }
}

// Stores pointers to the members' values, so obj must outlive these fields and stay unchanged
// while they are used.
Fields::Fields(const KeyTable& table, const Json& obj) {
    if (!obj.is_object())
        return;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // Members whose key is not in the table get -1 and are ignored.
        const int slot = table.slotOf(it.key());
        if (slot >= 0)
            m_values[std::size_t(slot)] = &it.value();
    }
}

namespace {
// The candidate rules, written once for lists of Json pointers and of views.
template <typename List> JsonView firstIn(const List& values) {
    for (const JsonView v : values)
        if (v.present())
            return v;
    return {};
}

template <typename List> QString textIn(const List& values, const QString& def) {
    const JsonView v = firstIn(values);
    return v.present() ? toText(v) : def;
}

template <typename List> std::optional<QString> optTextIn(const List& values) {
    const JsonView v = firstIn(values);
    if (!v.present())
        return std::nullopt;
    return toText(v);
}

template <typename List> std::optional<qint64> optWholeIn(const List& values) {
    const JsonView v = firstIn(values);
    if (!v.present())
        return std::nullopt;
    return parseWhole(v);
}

// Follows the same two rounds as id(): a whole number anywhere in the list first, then the first
// present value under the usual rules.
template <typename List> qint64 idIn(const List& values, qint64 def) {
    for (const JsonView v : values) {
        if (v.isNumber()) {
            if (auto w = parseWhole(v))
                return *w;
        }
    }
    return optWholeIn(values).value_or(def);
}

template <typename List> std::optional<double> optDecimalIn(const List& values) {
    const JsonView v = firstIn(values);
    if (!v.present())
        return std::nullopt;
    return parseDecimal(v);
}

// Takes a real number before text: for "12.50" followed by 13 the result is 13.
template <typename List> double priceIn(const List& values, double def) {
    for (const JsonView v : values)
        if (v.isNumber())
            return v.number();
    return optDecimalIn(values).value_or(def);
}

// Treats an empty string as absent and looks further, unlike optDecimalIn. The first value that is
// not empty still decides: for "", "abc", 5 the result is empty, not 5.
template <typename List> std::optional<double> optDecimalNonEmptyIn(const List& values) {
    for (const JsonView v : values) {
        if (!v.present())
            continue;
        if (v.isString() && v.string().empty())
            continue;
        return parseDecimal(v);
    }
    return std::nullopt;
}

template <typename List> bool flagIn(const List& values, bool acceptTrueText) {
    const JsonView v = firstIn(values);
    return v.present() && flagValue(v, acceptTrueText);
}
} // namespace

const Json* firstOf(Candidates values) {
    for (const Json* v : values)
        if (v && !v->is_null())
            return v;
    return nullptr;
}

JsonView firstOf(Views values) {
    return firstIn(values);
}

QString textOf(Candidates values, const QString& def) {
    return textIn(values, def);
}
QString textOf(Views values, const QString& def) {
    return textIn(values, def);
}

std::optional<QString> optTextOf(Candidates values) {
    return optTextIn(values);
}
std::optional<QString> optTextOf(Views values) {
    return optTextIn(values);
}

qint64 wholeOf(Candidates values, qint64 def) {
    return optWholeIn(values).value_or(def);
}
qint64 wholeOf(Views values, qint64 def) {
    return optWholeIn(values).value_or(def);
}

std::optional<qint64> optWholeOf(Candidates values) {
    return optWholeIn(values);
}
std::optional<qint64> optWholeOf(Views values) {
    return optWholeIn(values);
}

qint64 idOf(Candidates values, qint64 def) {
    return idIn(values, def);
}
qint64 idOf(Views values, qint64 def) {
    return idIn(values, def);
}

double decimalOf(Candidates values, double def) {
    return optDecimalIn(values).value_or(def);
}
double decimalOf(Views values, double def) {
    return optDecimalIn(values).value_or(def);
}

double priceOf(Candidates values, double def) {
    return priceIn(values, def);
}
double priceOf(Views values, double def) {
    return priceIn(values, def);
}

std::optional<double> optDecimalOf(Candidates values) {
    return optDecimalIn(values);
}
std::optional<double> optDecimalOf(Views values) {
    return optDecimalIn(values);
}

std::optional<double> optDecimalNonEmptyOf(Candidates values) {
    return optDecimalNonEmptyIn(values);
}
std::optional<double> optDecimalNonEmptyOf(Views values) {
    return optDecimalNonEmptyIn(values);
}

bool flagOf(Candidates values, bool acceptTrueText) {
    return flagIn(values, acceptTrueText);
}
bool flagOf(Views values, bool acceptTrueText) {
    return flagIn(values, acceptTrueText);
}

// ---- key-based readers over views

namespace {
// The first key's value that is present and not null (the last member when a key repeats).
JsonView firstPresentIn(JsonView obj, JsonKeys keys) {
    if (!obj.isObject())
        return {};
    for (auto key : keys) {
        const JsonView v = obj.find(key);
        if (v.present())
            return v;
    }
    return {};
}
} // namespace

QString text(JsonView obj, JsonKeys keys, const QString& def) {
    const JsonView v = firstPresentIn(obj, keys);
    return v.present() ? toText(v) : def;
}

qint64 whole(JsonView obj, JsonKeys keys, qint64 def) {
    const JsonView v = firstPresentIn(obj, keys);
    if (!v.present())
        return def;
    return parseWhole(v).value_or(def);
}

// The view counterpart of id() over Json, with the same preference for numbers; the two must stay
// in step so that an answer reads alike through either.
qint64 id(JsonView obj, JsonKeys keys, qint64 def) {
    if (!obj.isObject())
        return def;
    for (auto key : keys) {
        const JsonView v = obj.find(key);
        if (v.isNumber()) {
            if (auto w = parseWhole(v))
                return *w;
        }
    }
    return whole(obj, keys, def);
}

double decimal(JsonView obj, JsonKeys keys, double def) {
    const JsonView v = firstPresentIn(obj, keys);
    if (!v.present())
        return def;
    return parseDecimal(v).value_or(def);
}

// A key that comes twice is written twice, so its last value stays.
ViewFields::ViewFields(const KeyTable& table, JsonView obj) {
    obj.forEachMember([&](std::string_view key, JsonView value) {
        const int slot = table.slotOf(key);
        if (slot >= 0) {
            m_values[std::size_t(slot)] = value;
            // Marks the slot as filled. The shift is defined only for slots below 64, which limits
            // how many keys a table used here may have.
            m_filled |= std::uint64_t(1) << slot;
        }
    });
}

namespace {
// Below this many members a look along an object's members costs less than an index of them.
constexpr std::size_t kIndexedFrom = 24;

// Builds our document from the library's parse events, stopped at the first array or object nested
// deeper than the limit: copies, dumps and comparisons of a value recurse once per level. A repeated
// key keeps its first place and takes the last value, as the library's own builder does; but a key is
// looked for among the members before it through a hash index once an object is large, so an object
// of many members costs their number, not its square.
class TreeBuilder : public SaxTypes {
public:
    explicit TreeBuilder(Json& root) : m_root(root) {}
    bool stoppedTooDeep() const { return m_tooDeep; }
    bool failed() const { return m_failed; }

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool v) { return place(Json(v)); }
    bool number_integer(number_integer_t v) { return place(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return place(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return place(Json(v)); }
    // Takes the characters out of the parser's own string rather than copying them; the SAX
    // interface hands it over as non-const for this.
    bool string(string_t& v) { return place(Json(std::move(v))); }
    bool binary(binary_t& v) { return place(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Points m_member at the value the next event will fill. The parser reports a key only inside
    // an object, so m_open is not empty here.
    bool key(string_t& k) {
        Open& o = m_open.back();
        // The members as the list they are kept in, looked along and added to here.
        Members& members = o.value->get_ref<Json::object_t&>();
        // Hashed only for an object large enough for its index.
        const std::size_t h = o.indexed ? std::hash<std::string_view>{}(k) : 0;
        m_member = nullptr;
        if (o.indexed) {
            // Different keys may share a hash, so each hit is confirmed by comparing the key
            // itself.
            for (auto [it, end] = o.index.equal_range(h); it != end && !m_member; ++it)
                if (members[it->second].first == k)
                    m_member = &members[it->second].second;
        } else {
            for (auto& m : members)
                if (m.first == k) {
                    m_member = &m.second;
                    break;
                }
        }
        // A repeated key adds no member: put() will overwrite the old value where it stands, so
        // {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
        if (m_member)
            return true;
        members.emplace_back(std::move(k), Json());
        m_member = &members.back().second;
        if (o.indexed) {
            // The index holds positions, not pointers, because the member vector may move its
            // contents as it grows.
            o.index.emplace(h, members.size() - 1);
        } else if (members.size() >= kIndexedFrom) {
            // On reaching 24 members the index is built for those gathered so far, the one just
            // added included; later keys add themselves above.
            for (std::size_t i = 0; i < members.size(); ++i)
                o.index.emplace(std::hash<std::string_view>{}(members[i].first), i);
            o.indexed = true;
        }
        return true;
    }
    // Returning false ends the parse. The flag lets parse() tell malformed text apart in its own
    // check.
    template <typename Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        m_failed = true;
        return false;
    }

private:
    using Members = Json::object_t::Container;

    struct Open {
        explicit Open(Json* v) : value(v) {}
        Json* value;
        bool indexed = false;
        std::unordered_multimap<std::size_t, std::size_t> index; // key hash -> member
    };

    // The new value in its place: the root, the end of the open array, or the member just named.
    Json* put(Json&& v) {
        if (m_open.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Json* container = m_open.back().value;
        if (container->is_array()) {
            auto& elements = container->get_ref<Json::array_t&>();
            elements.push_back(std::move(v));
            return &elements.back();
        }
        *m_member = std::move(v);
        return m_member;
    }
    bool place(Json&& v) {
        put(std::move(v));
        return true;
    }
    bool open(Json&& empty) {
        // Exactly kMaxDepth nested containers are admitted; the next one stops the parse before
        // anything is put into the tree.
        m_tooDeep = ++m_depth > kMaxDepth;
        if (m_tooDeep)
            return false;
        // The parent takes no other value while this one is open, so the pointer stays good.
        m_open.emplace_back(put(std::move(empty)));
        return true;
    }
    // m_member is left as it was, possibly pointing into the closed object. That does no harm,
    // since a parent object gets a new key before its next value and a parent array does not use
    // m_member.
    bool close() {
        --m_depth;
        m_open.pop_back();
        return true;
    }

    Json& m_root;
    std::vector<Open> m_open;
    Json* m_member = nullptr;
    int m_depth = 0;
    bool m_tooDeep = false;
    bool m_failed = false;
};
} // namespace

// Gives no value for malformed text, for text left over after the root value, and for nesting past
// the limit. Only the last sets tooDeep, which may be null and is otherwise written on success
// too.
std::optional<Json> parse(const QByteArray& bytes, bool* tooDeep) {
    Json j;
    TreeBuilder builder(j);
    const bool ok = Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder) && !builder.failed();
    if (tooDeep)
        *tooDeep = builder.stoppedTooDeep();
    if (!ok)
        return std::nullopt;
    return j;
}

namespace {

// What the tree of a text would hold, about, counted as the text is read and nothing built: each
// value's place in its list or object, with the room the list grows into, a member's key, every
// container's own blocks and each long text's; an object of many members keeps an index as well.
class TreeCost : public SaxTypes {
public:
    // The most a byte of text can cost: a list of `{}`.
    static constexpr std::size_t kMostPerByte = 32;

    explicit TreeCost(std::size_t budget) : m_budget(budget) {}
    bool over() const { return m_over; }

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(number_integer_t) { return value(); }
    bool number_unsigned(number_unsigned_t) { return value(); }
    bool number_float(number_float_t, const string_t&) { return value(); }
    bool string(string_t& v) { return value() && add(textBytes(v)); }
    bool binary(binary_t& v) { return value() && add(v.size()); }
    bool start_object(std::size_t) { return value() && open(false); }
    bool start_array(std::size_t) { return value() && open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // Charges the member's place and key here, before its value is known. Repeated keys are
    // charged each time, though the tree keeps one member, so the figure can exceed the real cost.
    bool key(string_t& k) {
        Open& o = m_open.back();
        ++o.members;
        return add(kMemberBytes + textBytes(k) + (o.members >= kIndexedFrom ? kIndexBytes : 0));
    }
    template <typename Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

private:
    // Half as much again as the element, for the spare room of a growing vector. Where a Json
    // takes 16 bytes this is 24, so each `{}` in a list costs 24 + 64 = 88 bytes for 3 bytes of
    // text with its comma.
    static constexpr std::size_t kElementBytes = sizeof(Json) * 3 / 2;
    static constexpr std::size_t kMemberBytes = sizeof(Json::object_t::value_type) * 3 / 2;
    static constexpr std::size_t kBlockBytes = 64;
    static constexpr std::size_t kIndexBytes = 64;
    // Short texts count nothing, as common standard libraries keep them inside the string object.
    // A text of 20 bytes counts as 37.
    static std::size_t textBytes(const std::string& t) { return t.size() < 16 ? 0 : t.size() + 17; }

    struct Open {
        bool array;
        std::size_t members;
    };
    // Only list elements are charged here: a member's value is already part of what key() charged,
    // and the root lies in no container.
    bool value() { return m_open.empty() || !m_open.back().array || add(kElementBytes); }
    // Uses the same limit as TreeBuilder. A stop for depth leaves m_over false, so parseWithin()
    // goes on to parse(), which reports it as too deep.
    bool open(bool array) {
        // Deeper than a tree may be: the parse itself refuses it.
        if (m_open.size() >= std::size_t(kMaxDepth))
            return false;
        m_open.push_back({array, 0});
        return add(kBlockBytes);
    }
    bool close() {
        m_open.pop_back();
        return true;
    }
    // Returning false stops the scan at the first byte past the budget, so m_over stays set; a
    // cost equal to the budget still passes.
    bool add(std::size_t bytes) {
        m_cost += bytes;
        m_over = m_cost > m_budget;
        return !m_over;
    }

    std::vector<Open> m_open;
    std::size_t m_budget;
    std::size_t m_cost = 0;
    bool m_over = false;
};

} // namespace

// Both flags are written through without a null check, so they must point to something. The count
// is skipped for short texts: with a room of 4194304 bytes, texts up to 131072 bytes go straight
// to parse().
std::optional<Json> parseWithin(const QByteArray& bytes, std::size_t treeBytes, bool* tooDeep,
                                bool* tooLarge) {
    *tooLarge = false;
    // Counted first where the text could build more: a tree past its room is never begun.
    if (std::size_t(bytes.size()) > treeBytes / TreeCost::kMostPerByte) {
        TreeCost cost(treeBytes);
        // Only an exceeded budget matters here. If the scan stops for another reason, parse()
        // below meets the same text and gives the outcome.
        scan(std::string_view(bytes.constData(), std::size_t(bytes.size())), cost);
        if (cost.over()) {
            *tooDeep = false;
            *tooLarge = true;
            return std::nullopt;
        }
    }
    return parse(bytes, tooDeep);
}

// Compact output in which invalid UTF-8 is replaced; the library's default handler would throw
// instead.
QByteArray dump(const Json& value) {
    auto s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Gives a list made only of objects. Anything that is not an array, and an empty one, gives an
// empty SharedJson, which still reads as an empty array.
SharedJson ReadPool::objectList(const Json& array) {
    if (!array.is_array() || array.empty())
        return SharedJson();
    bool allObjects = true;
    for (const Json& e : array)
        allObjects = allObjects && e.is_object();
    Json normalized;
    const Json* value = &array;
    // The array is copied only when something must change. Other elements become {} rather than
    // being dropped, so positions and count hold: [1,{"a":2}] becomes [{},{"a":2}].
    if (!allObjects) {
        normalized = Json::array();
        for (const Json& e : array)
            normalized.push_back(e.is_object() ? e : Json::object());
        value = &normalized;
    }
    // Kept in the member because pooled() takes only a view of the text; the next list overwrites
    // it.
    m_scratch = value->dump(-1, ' ', false, Json::error_handler_t::replace);
    return pooled(m_scratch, value->size(), value);
}

SharedJson ReadPool::keptList(std::string_view compact, std::size_t count) {
    return pooled(compact, count, nullptr);
}

// Equal texts share one value. On a hit the earlier entry is returned, and count and parsed go
// unused.
SharedJson ReadPool::pooled(std::string_view compact, std::size_t count, const Json* parsed) {
    if (const auto it = m_lists.find(compact); it != m_lists.end())
        return it->second;
    // A value read from our own document keeps that document's copy, which reads back as it was.
    SharedJson value = SharedJson::kept(std::string(compact), count, parsed);
    // Keyed by the value's own text, not by compact, which may be a view of the scratch buffer
    // that the next list rewrites.
    return m_lists.emplace(value.text(), value).first->second;
}

// Only strings are pooled; numbers and other values are written out anew each time.
QString ReadPool::text(const Json& value) {
    if (!value.is_string())
        return json::toText(value);
    return text(std::string_view(value.get_ref<const std::string&>()));
}

// QString shares its data between copies, so every repeat of a text costs a lookup rather than
// another decoding and allocation.
QString ReadPool::text(std::string_view s) {
    auto it = m_texts.find(s);
    if (it != m_texts.end())
        return it->second;
    QString t = QString::fromUtf8(s.data(), qsizetype(s.size()));
    m_texts.emplace(std::string(s), t);
    return t;
}

// A view over a library tree goes to objectList(). Any other view has its text written directly,
// with the same replacement of elements that are not objects, and no tree is built.
SharedJson pooledObjectList(ReadPool& pool, JsonView array) {
    if (const Json* j = array.json())
        return pool.objectList(*j);
    if (!array.isArray() || array.size() == 0)
        return SharedJson();
    std::string& text = pool.scratch();
    // The scratch string still holds the last list. clear() usually keeps its memory, which is why
    // it is reused.
    text.clear();
    text.push_back('[');
    std::size_t count = 0;
    array.forEachElement([&](JsonView e) {
        // Puts a comma before each element but the first, and leaves count at the number of
        // elements for size().
        if (count++ > 0)
            text.push_back(',');
        if (e.isObject())
            e.appendCompact(text);
        else
            text.append("{}");
    });
    text.push_back(']');
    // keptList() copies the text if it is new, so the scratch string is free again once it
    // returns.
    return pool.keptList(text, count);
}

// Unlike pooledObjectList(), keeps the elements as they are, whatever their kind.
SharedJson pooledArray(ReadPool& pool, JsonView array) {
    if (!array.isArray() || array.size() == 0)
        return SharedJson();
    // Kept as its text alone, parsed again when read: our parser reads either document's text back
    // as the value that was sent.
    std::string& text = pool.scratch();
    text.clear();
    array.appendCompact(text);
    return pool.keptList(text, array.size());
}

QString pooledText(ReadPool& pool, JsonView value) {
    if (const Json* j = value.json())
        return pool.text(*j);
    if (!value.isString())
        return json::toText(value);
    return pool.text(value.string());
}

// The pool is optional: a null one gives the same text, only without sharing it between repeats.
QString textOf(ReadPool* pool, Views values, const QString& def) {
    const JsonView v = firstOf(values);
    if (!v.present())
        return def;
    return pool ? pooledText(*pool, v) : toText(v);
}

std::optional<QString> optTextOf(ReadPool* pool, Views values) {
    const JsonView v = firstOf(values);
    if (!v.present())
        return std::nullopt;
    return pool ? pooledText(*pool, v) : toText(v);
}

QString textOf(ReadPool* pool, Candidates values, const QString& def) {
    const Json* v = firstOf(values);
    if (!v)
        return def;
    return pool ? pool->text(*v) : toText(*v);
}

std::optional<QString> optTextOf(ReadPool* pool, Candidates values) {
    const Json* v = firstOf(values);
    if (!v)
        return std::nullopt;
    return pool ? pool->text(*v) : toText(*v);
}

} // namespace orvia::json
