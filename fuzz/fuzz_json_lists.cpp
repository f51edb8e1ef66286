// The reads of lists held to the library's parser on every input: the same counts, the same events in
// the same order and the same outcome; the elements handed on as text read back as their trees. A
// target of its own, beside the scanner's (fuzz_json_scanner.cpp), so each reads at its own speed.

#include "core/utils/json_list_reader.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <string>
#include <vector>

namespace orvia::fuzz {

namespace {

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

// A read as its events, in order, then its outcome. With mixed, the elements come in turn as trees
// and as text, each text read back into its tree: the one read then stands for both forms.
template <typename Read> std::string readText(const json::ListPlace& place, Read read, bool mixed) {
    std::string out;
    auto element = [&out](std::size_t l, const Json& e) { out += std::to_string(l) + ' ' + e.dump() + '\n'; };
    json::ListSink sink{
        .onStart = [&out](std::size_t l) { out += "start " + std::to_string(l) + '\n'; },
        .onElement = element,
        .onValue = [&out](std::size_t v,
                          const Json& e) { out += "value " + std::to_string(v) + e.dump() + '\n'; }};
    std::size_t handed = 0;
    if (mixed) {
        sink.formOf = [&handed](std::size_t, bool) {
            return handed++ % 2 == 0 ? json::ElementForm::Text : json::ElementForm::Tree;
        };
        sink.onElementText = [element](std::size_t l, const std::string& text) {
            const Json e = Json::parse(text, nullptr, false);
            if (e.is_discarded())
                fail("an element's text is no JSON");
            element(l, e);
        };
    }
    const json::ListsRead r = read(place, sink);
    out += std::to_string(int(r.at));
    for (const json::ListRead l : r.lists)
        out += std::to_string(int(l));
    return out;
}

} // namespace

// One place an input, told by its length: the corpus meets every place, and each input is read four
// times for its place rather than sixteen for all of them.
void readJsonLists(const QByteArray& bytes) {
    const json::ListPlace& place = listPlaces()[std::size_t(bytes.size()) % listPlaces().size()];
    if (countText(json::countPlace(bytes, place)) != countText(json::countPlaceByLibrary(bytes, place)))
        fail("the scanner counts the lists otherwise than the library's parser");
    const std::string ours = readText(
        place,
        [&bytes](const json::ListPlace& p, const json::ListSink& s) { return json::readLists(bytes, p, s); },
        true);
    const std::string library = readText(
        place,
        [&bytes](const json::ListPlace& p, const json::ListSink& s) {
            return json::readListsByLibrary(bytes, p, s);
        },
        false);
    if (ours != library)
        fail("the scanner reads the lists otherwise than the library's parser, or an element's text reads "
             "back otherwise than its tree");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readJsonLists)
