#pragma once

// The tolerant readers over either parsed document: ours (Json) or the fast parser's, which reads
// the large answers. The rules are the ones of json_reader.h; its Json readers go through these.

#include "core/utils/json_reader.h"

#include <QByteArray>
#include <type_traits>

namespace orvia::json {

// One value of either parsed document: ours (Json) or the fast parser's, which reads the large
// answers (see Document below). The tolerant readers below take views, so both documents follow one set
// of rules. A view owns nothing: the document must outlive it. A default view is a missing value.
class JsonView {
public:
    enum class Kind : std::uint8_t { Missing, Null, Bool, Int, Unsigned, Float, String, Array, Object };

    JsonView() = default;
    // nullptr is a missing value.
    JsonView(const Json* value); // NOLINT: implicit, so Json pointers pass as views

    Kind kind() const { return m_kind; }
    bool isMissing() const { return m_kind == Kind::Missing; }
    bool isNull() const { return m_kind == Kind::Null; }
    // Present and not null.
    bool present() const { return m_kind != Kind::Missing && m_kind != Kind::Null; }
    bool isBool() const { return m_kind == Kind::Bool; }
    bool isNumber() const { return m_kind == Kind::Int || m_kind == Kind::Unsigned || m_kind == Kind::Float; }
    bool isString() const { return m_kind == Kind::String; }
    bool isArray() const { return m_kind == Kind::Array; }
    bool isObject() const { return m_kind == Kind::Object; }

    bool boolean() const;
    qint64 integer() const;              // Kind::Int
    std::uint64_t unsignedValue() const; // Kind::Unsigned
    double number() const;               // any number as a double
    std::string_view string() const;     // Kind::String

    // Elements of an array or members of an object; 0 for anything else.
    std::size_t size() const;
    // The member under key (the last one when the key repeats, as our parser keeps it), or missing.
    JsonView find(std::string_view key) const;
    // f(JsonView) for every element of an array.
    template <typename F> void forEachElement(F&& f) const {
        visitElements(&f, [](void* ctx, JsonView v) { (*static_cast<std::remove_reference_t<F>*>(ctx))(v); });
    }
    // f(std::string_view key, JsonView value) for every member of an object, in the answer's order.
    template <typename F> void forEachMember(F&& f) const {
        visitMembers(&f, [](void* ctx, std::string_view k, JsonView v) {
            (*static_cast<std::remove_reference_t<F>*>(ctx))(k, v);
        });
    }

    // The value as our own document (values kept as the server sent them); null when missing.
    Json toJson() const;
    // Appends the value as compact JSON text that our parser reads back as toJson() (null when
    // missing).
    void appendCompact(std::string& out) const;
    // The Json this views, or nullptr for a value of the fast document (or a missing one).
    const Json* json() const { return m_fast ? nullptr : m_json; }

private:
    friend class Document;
    static JsonView fastElement(const void* element);
    void visitElements(void* ctx, void (*fn)(void*, JsonView)) const;
    void visitMembers(void* ctx, void (*fn)(void*, std::string_view, JsonView)) const;

    union {
        const Json* m_json = nullptr;
        alignas(std::uint64_t) unsigned char m_element[16]; // the fast parser's element
    };
    Kind m_kind = Kind::Missing;
    bool m_fast = false;
};

using Views = std::initializer_list<JsonView>;

// The same rules over views of either document.
JsonView firstOf(Views values);
QString textOf(Views values, const QString& def = QString());
std::optional<QString> optTextOf(Views values);
qint64 wholeOf(Views values, qint64 def = 0);
std::optional<qint64> optWholeOf(Views values);
qint64 idOf(Views values, qint64 def = 0);
double decimalOf(Views values, double def = 0.0);
double priceOf(Views values, double def = 0.0);
std::optional<double> optDecimalOf(Views values);
std::optional<double> optDecimalNonEmptyOf(Views values);
bool flagOf(Views values, bool acceptTrueText = false);

QString toText(JsonView value);
std::optional<qint64> parseWhole(JsonView value);
std::optional<double> parseDecimal(JsonView value);
bool flagValue(JsonView value, bool acceptTrueText = false);

// Key-based readers over a view, as the ones over Json above.
QString text(JsonView obj, JsonKeys keys, const QString& def = QString());
qint64 whole(JsonView obj, JsonKeys keys, qint64 def = 0);
qint64 id(JsonView obj, JsonKeys keys, qint64 def = 0);
double decimal(JsonView obj, JsonKeys keys, double def = 0.0);

// Fields over a view of either document.
class ViewFields {
public:
    ViewFields(const KeyTable& table, JsonView obj);
    JsonView operator[](int slot) const {
        return (m_filled >> slot) & 1u ? m_values[std::size_t(slot)] : JsonView();
    }

private:
    std::uint64_t m_filled = 0;
    std::array<JsonView, KeyTable::kMaxKeys> m_values;
};

// ReadPool's sharing for values of either document.
SharedJson pooledObjectList(ReadPool& pool, JsonView array);
// An array as it was sent, whatever its elements; the empty array for anything else.
SharedJson pooledArray(ReadPool& pool, JsonView array);
QString pooledText(ReadPool& pool, JsonView value);
// textOf / optTextOf whose texts come from the pool when one is given.
QString textOf(ReadPool* pool, Views values, const QString& def = QString());
std::optional<QString> optTextOf(ReadPool* pool, Views values);

// The spare bytes past a text's end (its capacity beyond its size) that let Document::parse read it
// where it lies instead of in a padded copy of it; a bounded reply reserves them.
inline constexpr qsizetype kParsePadding = 64;

// Whether bytes are valid UTF-8 text.
bool isValidUtf8(const QByteArray& bytes);

// A parsed answer for readers that take views. Large answers (the catalogue) are parsed with the
// fast parser; bytes it refuses (numbers beyond 64 bits, a byte order mark) are parsed with ours,
// so an answer reads the same either way. The views of root() live as long as the document.
class Document {
public:
    // Empty when the bytes are not JSON or nest deeper than kMaxDepth (then *tooDeep is set). Bytes
    // with kParsePadding spare bytes of capacity are read in place; others are copied first.
    static std::optional<Document> parse(const QByteArray& bytes, bool* tooDeep = nullptr);
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    JsonView root() const;

private:
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace orvia::json
