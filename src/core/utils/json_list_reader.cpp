#include "core/utils/json_list_reader.h"

#include <optional>

namespace orvia::json {

namespace {

using DomBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

// The parser's events: the elements of the list are built one at a time by the library's own
// builder (so each reads as parse() would give it); everything else is only followed.
class ListStreamer {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    ListStreamer(std::string_view key, const std::function<void()>& onStart,
                 const std::function<void(const Json&)>& onElement)
        : m_key(key), m_onStart(onStart), m_onElement(onElement) {}

    bool tooDeep() const { return m_tooDeep; }
    bool errored() const { return m_errored || (m_builder && m_builder->is_errored()); }
    ListRead found() const {
        if (m_root == Root::Null)
            return ListRead::NoList;
        return m_root == Root::Object ? m_list : ListRead::NotObject;
    }

    bool null() { return m_builder ? m_builder->null() : scalar(Json(nullptr)); }
    bool boolean(bool v) { return m_builder ? m_builder->boolean(v) : scalar(Json(v)); }
    bool number_integer(number_integer_t v) {
        return m_builder ? m_builder->number_integer(v) : scalar(Json(v));
    }
    bool number_unsigned(number_unsigned_t v) {
        return m_builder ? m_builder->number_unsigned(v) : scalar(Json(v));
    }
    bool number_float(number_float_t v, const string_t& text) {
        return m_builder ? m_builder->number_float(v, text) : scalar(Json(v));
    }
    bool string(string_t& v) { return m_builder ? m_builder->string(v) : scalar(Json(std::move(v))); }
    // JSON text has no binary values.
    bool binary(binary_t& v) { return !m_builder || m_builder->binary(v); }

    bool start_object(std::size_t n) { return enter(true) && (!m_builder || m_builder->start_object(n)); }
    bool start_array(std::size_t n) { return enter(false) && (!m_builder || m_builder->start_array(n)); }
    bool end_object() { return leave(m_builder ? m_builder->end_object() : true); }
    bool end_array() { return leave(m_builder ? m_builder->end_array() : true); }

    bool key(string_t& k) {
        if (m_builder)
            return m_builder->key(k);
        if (m_depth == 1) {
            m_atKey = k == m_key;
            if (m_atKey) {
                m_list = ListRead::NoList;
                m_onStart();
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        m_errored = true;
        return false;
    }

private:
    enum class Root : std::uint8_t { Unknown, Null, Object, Other };

    // A value that is no array or object, outside the element being built.
    bool scalar(const Json& v) {
        if (m_depth == 0) {
            m_root = v.is_null() ? Root::Null : Root::Other;
        } else if (m_depth == 1 && m_atKey) {
            m_atKey = false;
            m_list = v.is_null() ? ListRead::NoList : ListRead::NotList;
        } else if (m_depth == 2 && m_inList) {
            m_onElement(v);
        }
        return true;
    }

    bool enter(bool object) {
        m_tooDeep = ++m_depth > kMaxDepth;
        if (m_tooDeep)
            return false;
        if (m_builder)
            return true;
        if (m_depth == 1) {
            m_root = object ? Root::Object : Root::Other;
        } else if (m_depth == 2 && m_atKey) {
            m_atKey = false;
            m_inList = !object;
            m_list = object ? ListRead::NotList : ListRead::List;
        } else if (m_depth == 3 && m_inList) {
            m_element = Json();
            m_builder.emplace(m_element, false);
        }
        return true;
    }

    bool leave(bool ok) {
        --m_depth;
        if (m_builder && m_depth == 2) {
            // The element is whole.
            m_builder.reset();
            if (ok)
                m_onElement(m_element);
            m_element = Json();
        } else if (!m_builder && m_depth == 1) {
            m_inList = false;
        }
        return ok;
    }

    std::string_view m_key;
    const std::function<void()>& m_onStart;
    const std::function<void(const Json&)>& m_onElement;
    int m_depth = 0;
    Root m_root = Root::Unknown;
    ListRead m_list = ListRead::NoList;
    bool m_atKey = false;  // the next value at the root is the one under the key
    bool m_inList = false; // within the list under the key
    bool m_tooDeep = false;
    bool m_errored = false;
    Json m_element;
    std::optional<DomBuilder> m_builder; // while an element that is an array or object is read
};

} // namespace

ListRead readList(const QByteArray& bytes, std::string_view key, const std::function<void()>& onStart,
                  const std::function<void(const Json&)>& onElement) {
    ListStreamer streamer(key, onStart, onElement);
    const bool ok = Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &streamer) && !streamer.errored();
    if (streamer.tooDeep())
        return ListRead::TooDeep;
    if (!ok)
        return ListRead::NotJson;
    return streamer.found();
}

} // namespace orvia::json
