#include "core/utils/json_list_reader.h"

#include "core/utils/json_scanner.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvia::json {

namespace {

using DomBuilder = nlohmann::detail::json_sax_dom_parser<Json>;

// An element written as compact JSON text from the parser's events, each scalar as the library
// writes it, so that parse() reads the text back as the tree the element would have been.
class TextWriter {
public:
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // most: about the longest the element can be (the text it is read from).
    explicit TextWriter(std::size_t most) : m_most(most) {}

    bool null() { return put("null"); }
    bool boolean(bool v) { return put(v ? "true" : "false"); }
    bool number_integer(Json::number_integer_t v) { return put(std::to_string(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(std::to_string(v)); }
    bool number_float(Json::number_float_t v, const string_t&) { return put(Json(v).dump()); }
    bool string(string_t& v) { return put(Json(std::move(v)).dump()); }
    bool binary(binary_t&) { return true; }
    bool start_object(std::size_t) { return open('{'); }
    bool start_array(std::size_t) { return open('['); }
    bool end_object() { return close('}'); }
    bool end_array() { return close(']'); }
    bool key(string_t& k) {
        separate();
        m_text += Json(std::move(k)).dump();
        m_text += ':';
        m_afterKey = true;
        grow();
        return true;
    }
    bool is_errored() const { return false; }
    std::string take() { return std::exchange(m_text, std::string()); }

private:
    static constexpr std::size_t kSmall = 64 << 10;
    // Past its first few kilobytes, a long element gets room for the most it can be at once: only
    // what is written is touched, and it never grows by copies that stand beside it.
    void grow() {
        if (!m_roomy && m_text.size() > kSmall) {
            m_roomy = true;
            m_text.reserve(m_most);
        }
    }
    // Before a value or a key: the comma that parts it from the one before.
    void separate() {
        if (std::exchange(m_afterKey, false) || m_first.empty())
            return;
        if (!m_first.back())
            m_text += ',';
        m_first.back() = false;
    }
    bool put(std::string_view value) {
        separate();
        m_text += value;
        grow();
        return true;
    }
    bool open(char bracket) {
        separate();
        m_text += bracket;
        m_first.push_back(true);
        return true;
    }
    bool close(char bracket) {
        m_text += bracket;
        m_first.pop_back();
        return true;
    }

    std::string m_text;
    std::vector<bool> m_first; // per open object or array: nothing written in it yet
    bool m_afterKey = false;
    std::size_t m_most;
    bool m_roomy = false;
};

// The parser's events: the elements of the lists (and the values read whole) are built one at a time
// by the library's own builder, so each reads as parse() would give it; everything else is only
// followed. The objects of the path are at depths 1 (the root) to holderDepth (the lists' object).
class ListStreamer : public SaxTypes {
public:
    // With count, the elements are only counted (into count, by list): nothing is built. With counted
    // (a count of the same text), the elements of a list are built only in its last start, and the
    // read ends as soon as the last of every list and value is read: what follows is known to be
    // well formed, and would only be parsed to be dropped.
    ListStreamer(const ListPlace& place, const ListSink& sink, ListCount* count = nullptr,
                 const ListCount* counted = nullptr)
        : m_place(place), m_sink(sink), m_holderDepth(int(place.path.size()) + 1),
          m_lists(place.lists.size(), ListRead::NoList), m_starts(place.lists.size(), 0),
          m_valueStarts(place.values.size(), 0), m_counts(count ? &count->elements : nullptr), m_count(count),
          m_only(counted ? &counted->starts : nullptr), m_counted(counted) {
        if (m_count) {
            for (auto* v : {&m_count->elements, &m_count->innerMost, &m_count->inner})
                v->assign(place.lists.size(), 0);
        }
    }

    // The length of the text read, the most an element's text can be, about.
    void readsText(std::size_t bytes) { m_textBytes = bytes; }
    const std::vector<std::size_t>& starts() const { return m_starts; }
    const std::vector<std::size_t>& valueStarts() const { return m_valueStarts; }
    // Stopped once all it reads was read (see counted).
    bool finished() const { return m_finished; }

    bool tooDeep() const { return m_tooDeep; }
    bool errored() const { return m_errored || (m_builder && m_builder->is_errored()); }
    ListsRead found() const {
        ListsRead out;
        out.lists.assign(m_lists.size(), ListRead::NoList);
        if (m_root == Root::Null) {
            out.at = ListRead::NoList;
        } else if (m_root != Root::Object) {
            out.at = ListRead::NotObject;
        } else {
            out.at = m_at;
            if (m_at == ListRead::List)
                out.lists = m_lists;
        }
        return out;
    }

    bool null() {
        if (const auto r = maker([](auto& m) { return m.null(); }))
            return *r;
        return scalar(true, [] { return Json(nullptr); });
    }
    bool boolean(bool v) {
        if (const auto r = maker([v](auto& m) { return m.boolean(v); }))
            return *r;
        return scalar(false, [v] { return Json(v); });
    }
    bool number_integer(number_integer_t v) {
        if (const auto r = maker([v](auto& m) { return m.number_integer(v); }))
            return *r;
        return scalar(false, [v] { return Json(v); });
    }
    bool number_unsigned(number_unsigned_t v) {
        if (const auto r = maker([v](auto& m) { return m.number_unsigned(v); }))
            return *r;
        return scalar(false, [v] { return Json(v); });
    }
    bool number_float(number_float_t v, const string_t& text) {
        if (const auto r = maker([v, &text](auto& m) { return m.number_float(v, text); }))
            return *r;
        return scalar(false, [v] { return Json(v); });
    }
    bool string(string_t& v) {
        if (const auto r = maker([&v](auto& m) { return m.string(v); }))
            return *r;
        return scalar(false, [&v] { return Json(std::move(v)); });
    }
    // JSON text has no binary values.
    bool binary(binary_t& v) {
        return maker([&v](auto& m) { return m.binary(v); }).value_or(true);
    }

    bool start_object(std::size_t n) {
        return enter(true) && maker([n](auto& m) { return m.start_object(n); }).value_or(true);
    }
    bool start_array(std::size_t n) {
        return enter(false) && maker([n](auto& m) { return m.start_array(n); }).value_or(true);
    }
    bool end_object() {
        return leave(maker([](auto& m) { return m.end_object(); }).value_or(true));
    }
    bool end_array() {
        return leave(maker([](auto& m) { return m.end_array(); }).value_or(true));
    }

    bool key(string_t& k) {
        if (const auto r = maker([&k](auto& m) { return m.key(k); }))
            return *r;
        if (m_depth >= 1 && m_depth == m_inside) {
            pendingFor(k);
        } else if (m_count && m_inList != npos && m_depth == m_holderDepth + 2) {
            // A member of an element: its inner list counts by its last value.
            m_innerPending = innerKeyOf(m_inList) == std::string_view(k);
            if (m_innerPending)
                m_innerCount = 0;
        }
        return true;
    }

    template <typename Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        m_errored = true;
        return false;
    }

private:
    enum class Root : std::uint8_t { Unknown, Null, Object, Other };
    // What the next value directly in an object of the path is.
    enum class Pending : std::uint8_t { None, Step, List, Value };

    static std::optional<std::size_t> indexOf(const std::vector<std::string_view>& keys, std::string_view k) {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == k)
                return i;
        return std::nullopt;
    }

    // A key directly in an object of the path. A key of the path that comes again replaces all
    // below it: every list starts over.
    void pendingFor(std::string_view k) {
        m_pending = Pending::None;
        if (m_depth < m_holderDepth && k == m_place.path[std::size_t(m_depth - 1)]) {
            m_pending = Pending::Step;
            m_at = ListRead::NoList;
            for (std::size_t i = 0; i < m_lists.size(); ++i)
                start(i);
        } else if (m_depth == m_holderDepth && (m_index = indexOf(m_place.lists, k).value_or(npos)) != npos) {
            m_pending = Pending::List;
            start(m_index);
        } else if (m_depth == 1 && (m_index = indexOf(m_place.values, k).value_or(npos)) != npos) {
            m_pending = Pending::Value;
            ++m_valueStarts[m_index];
        }
    }

    void start(std::size_t list) {
        m_lists[list] = ListRead::NoList;
        ++m_starts[list];
        if (m_count) {
            m_count->elements[list] = m_count->innerMost[list] = m_count->inner[list] = 0;
        } else if (m_sink.onStart) {
            m_sink.onStart(list);
        }
    }

    // Whether the elements of list are built now: in read mode with only, just in its last start.
    bool wanted(std::size_t list) const { return !m_only || m_starts[list] == (*m_only)[list]; }

    // What is being made of the element or value the parser is in (the builder or the writer),
    // given to f; none when nothing is.
    template <typename F> std::optional<bool> maker(F&& f) {
        if (m_builder)
            return f(*m_builder);
        if (m_writer)
            return f(*m_writer);
        return std::nullopt;
    }

    ElementForm formOf(std::size_t list, bool object) const {
        return m_sink.formOf ? m_sink.formOf(list, object) : ElementForm::Tree;
    }

    std::string_view innerKeyOf(std::size_t list) const {
        return list < m_place.bounds.size() ? m_place.bounds[list].inner : std::string_view();
    }

    // In count mode, a value directly in an element (depth m_holderDepth + 2 for a member, + 3 for an
    // element of the inner list).
    void countInner(bool enteringArray) {
        if (m_depth == m_holderDepth + 3 && !m_inInner) {
            m_inInner = enteringArray && m_innerPending;
            m_innerPending = false;
        } else if (m_inInner && m_depth == m_holderDepth + 4) {
            ++m_innerCount;
        }
    }

    // A value that is no array or object, outside what is being built; value() makes it, only when
    // it is handed on (so a count makes none).
    template <typename Make> bool scalar(bool isNull, Make&& value) {
        if (m_depth == 0) {
            m_root = isNull ? Root::Null : Root::Other;
        } else if (m_depth == m_inside) {
            const ListRead read = isNull ? ListRead::NoList : ListRead::NotList;
            if (m_pending == Pending::Step) {
                m_at = read;
            } else if (m_pending == Pending::List) {
                m_lists[m_index] = read;
                listRead(m_index);
            } else if (m_pending == Pending::Value && !m_counts) {
                if (m_sink.onValue)
                    m_sink.onValue(m_index, value());
                valueRead(m_index);
            }
            m_pending = Pending::None;
        } else if (m_inList != npos && m_depth == m_holderDepth + 1) {
            if (m_counts) {
                ++(*m_counts)[m_inList];
            } else if (wanted(m_inList)) {
                const ElementForm form = formOf(m_inList, false);
                if (form == ElementForm::Tree)
                    m_sink.onElement(m_inList, value());
                else if (form == ElementForm::Text)
                    m_sink.onElementText(m_inList, value().dump());
            }
        } else if (m_count && m_inList != npos) {
            // A scalar in an element: one of its inner list's elements, or the value of a member.
            ++m_depth;
            countInner(false);
            --m_depth;
        }
        return !m_finished;
    }

    // The last start of a list, or the last value of a key, was read whole (in a read after a count):
    // once all are, the read is finished.
    void listRead(std::size_t list) {
        if (m_counted && m_starts[list] == m_counted->starts[list])
            ++m_done;
        finishIfAllRead();
    }
    void valueRead(std::size_t value) {
        if (m_counted && m_valueStarts[value] == m_counted->valueStarts[value])
            ++m_done;
        finishIfAllRead();
    }
    void finishIfAllRead() {
        if (!m_counted)
            return;
        std::size_t due = 0;
        for (std::size_t l = 0; l < m_lists.size(); ++l)
            due += m_counted->starts[l] > 0 ? 1 : 0;
        for (std::size_t v = 0; v < m_valueStarts.size(); ++v)
            due += m_counted->valueStarts[v] > 0 ? 1 : 0;
        m_finished = m_done >= due && m_root == Root::Object;
    }

    bool enter(bool object) {
        m_tooDeep = ++m_depth > kMaxDepth;
        if (m_tooDeep)
            return false;
        if (m_builder || m_writer)
            return true;
        if (m_depth == 1) {
            m_root = object ? Root::Object : Root::Other;
            m_inside = object ? 1 : 0;
            if (object && m_holderDepth == 1)
                m_at = ListRead::List;
        } else if (m_depth == m_inside + 1) {
            enterMember(object);
        } else if (m_inList != npos && m_depth == m_holderDepth + 2) {
            if (m_counts) {
                ++(*m_counts)[m_inList];
            } else if (wanted(m_inList)) {
                const ElementForm form = formOf(m_inList, object);
                if (form == ElementForm::Tree)
                    build(m_inList, false);
                else if (form == ElementForm::Text)
                    write(m_inList);
            }
        } else if (m_count && m_inList != npos) {
            countInner(!object);
        }
        return true;
    }

    // An array or object directly in an object of the path.
    void enterMember(bool object) {
        const Pending pending = std::exchange(m_pending, Pending::None);
        if (pending == Pending::Step) {
            if (object)
                m_inside = m_depth;
            m_at = !object ? ListRead::NotList : m_depth == m_holderDepth ? ListRead::List : ListRead::NoList;
        } else if (pending == Pending::List) {
            m_lists[m_index] = object ? ListRead::NotList : ListRead::List;
            if (!object)
                m_inList = m_index;
        } else if (pending == Pending::Value && !m_counts) {
            build(m_index, true);
        }
    }

    void build(std::size_t index, bool value) {
        m_built = Json();
        m_builder.emplace(m_built, false);
        m_builtAt = m_depth;
        m_builtIndex = index;
        m_builtValue = value;
    }

    // An element of list written as text, from here to its end.
    void write(std::size_t list) {
        m_writer.emplace(m_textBytes);
        m_builtAt = m_depth;
        m_builtIndex = list;
        m_builtValue = false;
    }

    bool leave(bool ok) {
        --m_depth;
        if (m_writer) {
            if (m_depth == m_builtAt - 1) {
                std::string text = m_writer->take();
                m_writer.reset();
                if (ok)
                    m_sink.onElementText(m_builtIndex, std::move(text));
            }
        } else if (m_builder) {
            if (m_depth == m_builtAt - 1) {
                // What was built is whole.
                m_builder.reset();
                if (ok && !m_builtValue)
                    m_sink.onElement(m_builtIndex, m_built);
                else if (ok && m_sink.onValue)
                    m_sink.onValue(m_builtIndex, m_built);
                m_built = Json();
                if (ok && m_builtValue)
                    valueRead(m_builtIndex);
            }
        } else if (m_depth < m_inside) {
            m_inside = m_depth;
        } else if (m_inList != npos && m_depth == m_holderDepth) {
            listRead(std::exchange(m_inList, npos));
        } else if (m_count && m_inList != npos) {
            if (m_depth == m_holderDepth + 2) {
                m_inInner = false;
            } else if (m_depth == m_holderDepth + 1) {
                // An element is whole: its inner list is counted in.
                std::size_t& most = m_count->innerMost[m_inList];
                most = std::max(most, m_innerCount);
                m_count->inner[m_inList] += m_innerCount;
                m_innerCount = 0;
                m_innerPending = m_inInner = false;
            }
        }
        return ok && !m_finished;
    }

    static constexpr std::size_t npos = std::size_t(-1);

    const ListPlace& m_place;
    const ListSink& m_sink;
    const int m_holderDepth;
    int m_depth = 0;
    int m_inside = 0; // the objects of the path the parser is in
    Root m_root = Root::Unknown;
    ListRead m_at = ListRead::NoList;
    std::vector<ListRead> m_lists;
    Pending m_pending = Pending::None;
    std::size_t m_index = npos;             // of the pending list or value
    std::size_t m_inList = npos;            // the list whose array the parser is directly in
    std::vector<std::size_t> m_starts;      // per list, how many times it started
    std::vector<std::size_t> m_valueStarts; // per value, how many times its key came
    std::vector<std::size_t>* m_counts;
    ListCount* m_count;
    const std::vector<std::size_t>* m_only;
    const ListCount* m_counted;
    std::size_t m_done = 0; // lists and values read to their last
    bool m_finished = false;
    bool m_innerPending = false; // the next value in the element is its inner list
    bool m_inInner = false;      // directly in an element's inner list
    std::size_t m_innerCount = 0;
    bool m_tooDeep = false;
    bool m_errored = false;
    Json m_built;
    std::optional<DomBuilder> m_builder; // while an element or value that is an array or object is read
    std::optional<TextWriter> m_writer;  // while an element handed on as text is read
    std::size_t m_textBytes = 0;
    int m_builtAt = 0;
    std::size_t m_builtIndex = 0;
    bool m_builtValue = false;
};

} // namespace

namespace {

// Which parser drives the streamer: our scanner, or the library's own (the reference it is held to).
enum class Parser : std::uint8_t { Scanner, Library };

// What a pass of the streamer over the whole text found.
ListsRead outcomeOf(const QByteArray& bytes, const ListPlace& place, ListStreamer& streamer,
                    Parser parser = Parser::Scanner) {
    streamer.readsText(std::size_t(bytes.size()));
    const bool parsed = parser == Parser::Scanner
                            ? scan(std::string_view(bytes.constData(), std::size_t(bytes.size())), streamer)
                            : Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &streamer);
    const bool ok = (parsed || streamer.finished()) && !streamer.errored();
    ListsRead out;
    if (streamer.tooDeep())
        out.at = ListRead::TooDeep;
    else if (ok)
        out = streamer.found();
    out.lists.resize(place.lists.size(), ListRead::NoList);
    return out;
}

bool withinBounds(const ListCount& count, const ListPlace& place, qsizetype textBytes) {
    std::size_t models = 0;
    for (std::size_t l = 0; l < place.bounds.size() && l < place.lists.size(); ++l) {
        const ListBound& b = place.bounds[l];
        if (count.elements[l] > b.most || count.innerMost[l] > b.innerMost || count.inner[l] > b.innerTotal)
            return false;
        // A count is below the text's size: these products cannot overflow.
        models += count.elements[l] * b.modelBytes + count.inner[l] * b.innerModelBytes;
    }
    return models <= modelRoom(std::size_t(textBytes));
}

} // namespace

ListsRead readLists(const QByteArray& bytes, const ListPlace& place, const ListSink& sink) {
    ListStreamer streamer(place, sink);
    return outcomeOf(bytes, place, streamer);
}

namespace {

ListCount countWith(const QByteArray& bytes, const ListPlace& place, Parser parser) {
    ListCount count;
    const ListSink none;
    ListStreamer streamer(place, none, &count);
    count.read = outcomeOf(bytes, place, streamer, parser);
    count.starts = streamer.starts();
    count.valueStarts = streamer.valueStarts();
    if (count.read.at == ListRead::List && !withinBounds(count, place, bytes.size())) {
        count.read.at = ListRead::TooLarge;
        count.read.lists.assign(place.lists.size(), ListRead::NoList);
    }
    if (count.read.at != ListRead::List) {
        for (auto* v : {&count.elements, &count.innerMost, &count.inner})
            v->assign(place.lists.size(), 0);
    }
    return count;
}

} // namespace

ListCount countPlace(const QByteArray& bytes, const ListPlace& place) {
    return countWith(bytes, place, Parser::Scanner);
}

ListCount countPlaceByLibrary(const QByteArray& bytes, const ListPlace& place) {
    return countWith(bytes, place, Parser::Library);
}

ListsRead readListsByLibrary(const QByteArray& bytes, const ListPlace& place, const ListSink& sink) {
    ListStreamer streamer(place, sink);
    return outcomeOf(bytes, place, streamer, Parser::Library);
}

std::vector<std::size_t> countLists(const QByteArray& bytes, const ListPlace& place) {
    return countPlace(bytes, place).elements;
}

ListsRead readBoundedLists(const QByteArray& bytes, const ListPlace& place, const ListSink& sink) {
    ListCount count = countPlace(bytes, place);
    // A text that is no JSON, or too deep, is refused here, before one element of it is built. Other
    // texts are read: their values count even where they hold no list.
    if (count.read.at == ListRead::NotJson || count.read.at == ListRead::TooDeep ||
        count.read.at == ListRead::TooLarge)
        return count.read;
    if (sink.onCounted)
        sink.onCounted(count);
    ListStreamer streamer(place, sink, nullptr, &count);
    return outcomeOf(bytes, place, streamer);
}

ListRead readList(const QByteArray& bytes, std::string_view key, const std::function<void()>& onStart,
                  const std::function<void(const Json&)>& onElement) {
    const ListPlace place{.path = {}, .lists = {key}, .values = {}};
    const ListSink sink{.onStart = [&onStart](std::size_t) { onStart(); },
                        .onElement = [&onElement](std::size_t, const Json& e) { onElement(e); },
                        .onValue = {}};
    const ListsRead read = readLists(bytes, place, sink);
    return read.at == ListRead::List ? read.lists.front() : read.at;
}

} // namespace orvia::json
