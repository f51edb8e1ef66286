// Views over either parsed document, and the document type the large answers are read from.

#include "core/utils/json_view.h"

#include <charconv>
#include <cstring>
#include <simdjson.h>

namespace orvia::json {

namespace {

using Element = simdjson::dom::element;
static_assert(sizeof(Element) <= 16 && alignof(Element) <= alignof(std::uint64_t));
static_assert(std::is_trivially_copyable_v<Element>);

JsonView::Kind kindOf(const Json& j) {
    switch (j.type()) {
    case Json::value_t::null:
        return JsonView::Kind::Null;
    case Json::value_t::boolean:
        return JsonView::Kind::Bool;
    case Json::value_t::number_integer:
        return JsonView::Kind::Int;
    case Json::value_t::number_unsigned:
        return JsonView::Kind::Unsigned;
    case Json::value_t::number_float:
        return JsonView::Kind::Float;
    case Json::value_t::string:
        return JsonView::Kind::String;
    case Json::value_t::array:
        return JsonView::Kind::Array;
    case Json::value_t::object:
        return JsonView::Kind::Object;
    default: // discarded and binary values never come out of a parse
        return JsonView::Kind::Null;
    }
}

JsonView::Kind kindOf(const Element& e) {
    switch (e.type()) {
    case simdjson::dom::element_type::ARRAY:
        return JsonView::Kind::Array;
    case simdjson::dom::element_type::OBJECT:
        return JsonView::Kind::Object;
    case simdjson::dom::element_type::INT64:
        return JsonView::Kind::Int;
    case simdjson::dom::element_type::UINT64:
        return JsonView::Kind::Unsigned;
    case simdjson::dom::element_type::DOUBLE:
        return JsonView::Kind::Float;
    case simdjson::dom::element_type::STRING:
        return JsonView::Kind::String;
    case simdjson::dom::element_type::BOOL:
        return JsonView::Kind::Bool;
    case simdjson::dom::element_type::NULL_VALUE:
        break;
    }
    return JsonView::Kind::Null;
}

// The parts of an element whose kind the view already knows.
simdjson::dom::object objectOf(const Element& e) {
    simdjson::dom::object o;
    [[maybe_unused]] const simdjson::error_code error = e.get_object().get(o);
    Q_ASSERT(error == simdjson::SUCCESS);
    return o;
}

simdjson::dom::array arrayOf(const Element& e) {
    simdjson::dom::array a;
    [[maybe_unused]] const simdjson::error_code error = e.get_array().get(a);
    Q_ASSERT(error == simdjson::SUCCESS);
    return a;
}

template <typename T> T scalarOf(const Element& e) {
    T value{};
    [[maybe_unused]] const simdjson::error_code error = e.get<T>().get(value);
    Q_ASSERT(error == simdjson::SUCCESS);
    return value;
}

} // namespace

JsonView::JsonView(const Json* value) : m_json(value), m_kind(value ? kindOf(*value) : Kind::Missing) {}

JsonView JsonView::fastElement(const void* element) {
    const Element& e = *static_cast<const Element*>(element);
    JsonView v;
    v.m_fast = true;
    v.m_kind = kindOf(e);
    std::memcpy(v.m_element, element, sizeof(Element));
    return v;
}

// Reads the fast parser's element back out of the view's storage.
#define ORVIA_ELEMENT(view)                                                                                  \
    ([&]() {                                                                                                 \
        Element e;                                                                                           \
        std::memcpy(static_cast<void*>(&e), (view).m_element, sizeof(Element));                              \
        return e;                                                                                            \
    }())

bool JsonView::boolean() const {
    if (!m_fast)
        return m_json && m_json->is_boolean() && m_json->get<bool>();
    return scalarOf<bool>(ORVIA_ELEMENT(*this));
}

qint64 JsonView::integer() const {
    if (!m_fast)
        return m_json ? m_json->get<qint64>() : 0;
    return scalarOf<std::int64_t>(ORVIA_ELEMENT(*this));
}

std::uint64_t JsonView::unsignedValue() const {
    if (!m_fast)
        return m_json ? m_json->get<std::uint64_t>() : 0;
    return scalarOf<std::uint64_t>(ORVIA_ELEMENT(*this));
}

double JsonView::number() const {
    if (!m_fast)
        return m_json && m_json->is_number() ? m_json->get<double>() : 0.0;
    const Element e = ORVIA_ELEMENT(*this);
    switch (m_kind) {
    case Kind::Int:
        return double(scalarOf<std::int64_t>(e));
    case Kind::Unsigned:
        return double(scalarOf<std::uint64_t>(e));
    case Kind::Float:
        return scalarOf<double>(e);
    default:
        return 0.0;
    }
}

std::string_view JsonView::string() const {
    if (m_kind != Kind::String)
        return {};
    if (!m_fast) {
        const auto& s = m_json->get_ref<const std::string&>();
        return std::string_view(s);
    }
    return scalarOf<std::string_view>(ORVIA_ELEMENT(*this));
}

std::size_t JsonView::size() const {
    if (m_kind != Kind::Array && m_kind != Kind::Object)
        return 0;
    if (!m_fast)
        return m_json->size();
    const Element e = ORVIA_ELEMENT(*this);
    return m_kind == Kind::Array ? arrayOf(e).size() : objectOf(e).size();
}

JsonView JsonView::find(std::string_view key) const {
    if (m_kind != Kind::Object)
        return {};
    if (!m_fast) {
        auto it = m_json->find(key);
        return it == m_json->end() ? JsonView() : JsonView(&*it);
    }
    // Our parser keeps the last of repeated members; so does this.
    JsonView found;
    const simdjson::dom::object members = objectOf(ORVIA_ELEMENT(*this));
    for (const auto member : members)
        if (member.key == key)
            found = fastElement(&member.value);
    return found;
}

void JsonView::visitElements(void* ctx, void (*fn)(void*, JsonView)) const {
    if (m_kind != Kind::Array)
        return;
    if (!m_fast) {
        for (const Json& e : *m_json)
            fn(ctx, JsonView(&e));
        return;
    }
    const simdjson::dom::array elements = arrayOf(ORVIA_ELEMENT(*this));
    for (const Element e : elements)
        fn(ctx, fastElement(&e));
}

void JsonView::visitMembers(void* ctx, void (*fn)(void*, std::string_view, JsonView)) const {
    if (m_kind != Kind::Object)
        return;
    if (!m_fast) {
        for (auto it = m_json->begin(); it != m_json->end(); ++it)
            fn(ctx, std::string_view(it.key()), JsonView(&it.value()));
        return;
    }
    const simdjson::dom::object members = objectOf(ORVIA_ELEMENT(*this));
    for (const auto member : members)
        fn(ctx, member.key, fastElement(&member.value));
}

Json JsonView::toJson() const {
    if (!m_fast)
        return m_json ? *m_json : Json();
    switch (m_kind) {
    case Kind::Missing:
    case Kind::Null:
        return Json();
    case Kind::Bool:
        return Json(boolean());
    case Kind::Int:
        return Json(std::int64_t(integer()));
    case Kind::Unsigned:
        return Json(unsignedValue());
    case Kind::Float:
        return Json(number());
    case Kind::String:
        return Json(std::string(string()));
    case Kind::Array: {
        Json out = Json::array();
        forEachElement([&](JsonView v) { out.push_back(v.toJson()); });
        return out;
    }
    case Kind::Object: {
        // Assigning by key keeps the first place and the last value of a repeated key, as our
        // parser does.
        Json out = Json::object();
        forEachMember([&](std::string_view k, JsonView v) { out[std::string(k)] = v.toJson(); });
        return out;
    }
    }
    return Json();
}

namespace {

void appendEscaped(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0; // start of the run not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        out.push_back('\\');
        switch (c) {
        case '"':
            out.push_back('"');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case '\n':
            out.push_back('n');
            break;
        case '\t':
            out.push_back('t');
            break;
        case '\r':
            out.push_back('r');
            break;
        default:
            out.append("u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(s.data() + plain, s.size() - plain);
    out.push_back('"');
}

template <typename T> void appendNumber(std::string& out, T value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view written(buffer, error == std::errc() ? std::size_t(end - buffer) : 0);
    out.append(written);
    // The shortest form of a whole double has no point; ours would read it back as an integer.
    if constexpr (std::is_floating_point_v<T>)
        if (written.find_first_of(".eEn") == std::string_view::npos)
            out.append(".0");
}

} // namespace

void JsonView::appendCompact(std::string& out) const {
    if (!m_fast) {
        out.append(m_json ? m_json->dump(-1, ' ', false, Json::error_handler_t::replace) : "null");
        return;
    }
    switch (m_kind) {
    case Kind::Missing:
    case Kind::Null:
        out.append("null");
        return;
    case Kind::Bool:
        out.append(boolean() ? "true" : "false");
        return;
    case Kind::Int:
        appendNumber(out, std::int64_t(integer()));
        return;
    case Kind::Unsigned:
        appendNumber(out, unsignedValue());
        return;
    case Kind::Float:
        appendNumber(out, number());
        return;
    case Kind::String:
        appendEscaped(out, string());
        return;
    case Kind::Array: {
        out.push_back('[');
        bool first = true;
        forEachElement([&](JsonView v) {
            if (!first)
                out.push_back(',');
            first = false;
            v.appendCompact(out);
        });
        out.push_back(']');
        return;
    }
    case Kind::Object: {
        // Every member as sent, repeated keys included: our parser then keeps the first place and
        // the last value of a repeated key, as toJson() does.
        out.push_back('{');
        bool first = true;
        forEachMember([&](std::string_view k, JsonView v) {
            if (!first)
                out.push_back(',');
            first = false;
            appendEscaped(out, k);
            out.push_back(':');
            v.appendCompact(out);
        });
        out.push_back('}');
        return;
    }
    }
}

bool isValidUtf8(const QByteArray& bytes) {
    return simdjson::validate_utf8(bytes.constData(), std::size_t(bytes.size()));
}

// ---- Document

static_assert(std::size_t(kParsePadding) >= simdjson::SIMDJSON_PADDING);

struct Document::Impl {
    // The parsed values alone: the parser's working buffers go once the parse is done.
    simdjson::dom::document document;
    Element root;
    std::optional<Json> ours; // set when our parser read the bytes
};

Document::Document(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

namespace {
// The largest text whose parse reuses its thread's parser.
constexpr std::size_t kReusedParserBytes = 64 << 10;

// Whether bytes the fast parser refused (with no NUL among them) are no JSON to ours either, so ours
// need not read them again: bytes that are no UTF-8, a string that never closes, holds a control
// character or a broken escape, a misspelt true, false or null, a broken structure, nothing, or more
// after the value are no JSON to both, but for a leading byte order mark, which ours skips and the
// fast parser takes for a broken structure. A number ours reads and the fast parser cannot (a long
// integer), and nesting, are ours to say.
bool refusedByOursToo(const QByteArray& bytes, simdjson::error_code error) {
    switch (error) {
    case simdjson::UTF8_ERROR:
    case simdjson::UNCLOSED_STRING:
    case simdjson::UNESCAPED_CHARS:
    case simdjson::STRING_ERROR:
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
    case simdjson::TAPE_ERROR:
    case simdjson::EMPTY:
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
    case simdjson::TRAILING_CONTENT:
        return !bytes.startsWith("\xEF\xBB\xBF");
    default:
        return false;
    }
}
} // namespace

std::optional<Document> Document::parse(const QByteArray& bytes, bool* tooDeep) {
    if (tooDeep)
        *tooDeep = false;
    auto impl = std::make_unique<Impl>();
    // Nesting is counted as ours counts it; anything the fast parser refuses goes to ours, which
    // decides.
    {
        // A large text gets a parser of its own, whose buffers go with it; a small one reuses its
        // thread's, so that a read of many small texts sets none up.
        std::optional<simdjson::dom::parser> own;
        thread_local simdjson::dom::parser reused;
        const bool small = std::size_t(bytes.size()) <= kReusedParserBytes;
        simdjson::dom::parser& parser = small ? reused : own.emplace();
        simdjson::error_code allocated = simdjson::SUCCESS;
        if (!small)
            allocated = parser.allocate(std::size_t(bytes.size()), std::size_t(kMaxDepth));
        else if (parser.capacity() < kReusedParserBytes || parser.max_depth() != std::size_t(kMaxDepth))
            allocated = parser.allocate(kReusedParserBytes, std::size_t(kMaxDepth));
        if (allocated == simdjson::SUCCESS) {
            // The fast parser over the first bytes; it reads a little past them: bytes with room
            // for that need no copy.
            const auto fast = [&](qsizetype length) {
                const bool padded = bytes.capacity() - length >= kParsePadding;
                return parser
                    .parse_into_document(impl->document, bytes.constData(), std::size_t(length), !padded)
                    .get(impl->root);
            };
            simdjson::error_code error = fast(bytes.size());
            if (error == simdjson::SUCCESS)
                return Document(std::move(impl));
            // Ours ends at a NUL outside a string (and refuses one inside): the bytes before it are
            // what it reads.
            if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
                error = fast(nul);
            // Only how deep such bytes went, when asked, needs our parse.
            if (!tooDeep && error != simdjson::SUCCESS && refusedByOursToo(bytes, error))
                return std::nullopt;
        }
    }
    impl = std::make_unique<Impl>();
    impl->ours = json::parse(bytes, tooDeep);
    if (!impl->ours)
        return std::nullopt;
    return Document(std::move(impl));
}

JsonView Document::root() const {
    if (d->ours)
        return JsonView(&*d->ours);
    return JsonView::fastElement(&d->root);
}

} // namespace orvia::json
