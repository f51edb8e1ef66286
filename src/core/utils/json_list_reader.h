#pragma once

// Long lists read out of an answer one element at a time, so the answer never stands in memory as a
// whole tree beside what is built from it.

#include "core/utils/json_reader.h"

#include <QByteArray>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvia::json {

// What readList found.
enum class ListRead : std::uint8_t {
    NotJson,   // not JSON at all
    TooDeep,   // nested deeper than kMaxDepth
    NotObject, // JSON whose root is neither an object nor null
    NoList,    // a root of null, or one without the key (or null under it)
    NotList,   // something else than a list under the key
    List,      // a list under the key: its elements went to onElement
    TooLarge,  // more elements than the place's bounds admit (readBoundedLists): nothing was built
};

// Reads bytes as parse() does (the same texts admitted, the same depth limit) but keeps nothing of the
// document: each element of the list under the root object's key goes to onElement as soon as it is
// whole, and is dropped after. The last value of a repeated key is the one that counts, as in parse():
// onStart runs each time the key comes, so the caller drops what the earlier list gave. Elements that
// came before the read turns out to be no JSON, or too deep, are to be dropped as well.
ListRead readList(const QByteArray& bytes, std::string_view key, const std::function<void()>& onStart,
                  const std::function<void(const Json&)>& onElement);

// The most a list may hold, and what each of its models costs, so that an answer is refused before
// anything is built from it. The inner list is the one each element holds under its own key (a sale's
// lines, a zone's tables); it is counted by its last value, as the element's model reads it.
struct ListBound {
    std::size_t most = std::size_t(-1);
    std::size_t modelBytes = 0; // the size of one element's model
    std::string_view inner = {};
    std::size_t innerMost = std::size_t(-1);  // in one element
    std::size_t innerTotal = std::size_t(-1); // in all the elements of the list
    std::size_t innerModelBytes = 0;
};

// Where readLists looks: the keys from the root down to the object that holds the lists (none: the
// root holds them), the keys of the lists in that object, and the keys of root members that are read
// whole (small values beside the lists, such as a success flag). The keys must outlive the read.
struct ListPlace {
    std::vector<std::string_view> path;
    std::vector<std::string_view> lists;
    std::vector<std::string_view> values;
    // One per list, for readBoundedLists (none: the lists are not bounded).
    std::vector<ListBound> bounds = {};
};

// The models one answer may build, in bytes, against the answer's own size: two and a half times the
// text, so that the text and its models stay within four times the answer (a real answer's elements,
// every field sent, cost 0.8 to 1.9 times their text), and never less than a floor: a small answer of
// sparse elements costs a few megabytes at most.
inline constexpr std::size_t kModelBytesFloor = std::size_t(4) << 20;
constexpr std::size_t modelRoom(std::size_t textBytes) {
    const std::size_t room = textBytes * 5 / 2;
    return room < kModelBytesFloor ? kModelBytesFloor : room;
}

// What readLists found.
struct ListsRead {
    // NotJson, TooDeep and NotObject as readList gives them. Otherwise: List when the path led to an
    // object (each list's own outcome in lists), NoList when it led to nothing (a root of null, a key
    // of the path missing, or null under it), NotList when something else than an object is on it.
    ListRead at = ListRead::NotJson;
    std::vector<ListRead> lists; // one per list of the place: NoList, NotList or List
};

struct ListCount;

// How an element of a list is handed on (ListSink::formOf).
enum class ElementForm : std::uint8_t {
    Tree, // built, to onElement
    Text, // written as compact JSON text, to onElementText: no tree of it is ever built
    Skip, // passed over
};

// The callbacks take the list's (or value's) index in the place.
struct ListSink {
    // Runs each time the key of a list comes, and for every list each time a key of the path comes:
    // the caller drops what that list gave before (the last value of a repeated key counts).
    std::function<void(std::size_t list)> onStart;
    std::function<void(std::size_t list, const Json& element)> onElement;
    // Each time a value's key comes, with its value (may be empty when the place names no values).
    std::function<void(std::size_t value, const Json& v)> onValue;
    // readBoundedLists only: once, after the count and before any element.
    std::function<void(const ListCount& count)> onCounted = {};
    // Asked as each element of a list begins, before anything of it is built (object: whether it is
    // an object); none hands every element on as a tree. A text reads back with parse() as the tree
    // the element would have been: a large element is kept at no more than its own size.
    std::function<ElementForm(std::size_t list, bool object)> formOf = {};
    std::function<void(std::size_t list, std::string text)> onElementText = {};
};

// readList for several lists in one object, at the end of a path from the root, with the same rules.
ListsRead readLists(const QByteArray& bytes, const ListPlace& place, const ListSink& sink);

// How many elements each list of the place holds (its last value, as readLists reads it), counted
// without building any; 0 for every list when the text is not read as readLists would read it. A
// reader that knows a list's size can hold it in one block of its final size.
std::vector<std::size_t> countLists(const QByteArray& bytes, const ListPlace& place);

// What a count of a place found, as readLists would read it (nothing is built); TooLarge, with every
// count 0, past the place's bounds.
struct ListCount {
    ListsRead read;
    std::vector<std::size_t> elements;    // per list, in its last value
    std::vector<std::size_t> innerMost;   // per list: the largest inner list of one element
    std::vector<std::size_t> inner;       // per list: the inner elements of all its elements
    std::vector<std::size_t> starts;      // per list: how many times it started (the last one counts)
    std::vector<std::size_t> valueStarts; // per value of the place: how many times its key came
};
ListCount countPlace(const QByteArray& bytes, const ListPlace& place);

// countPlace and readLists with the JSON library's own parser driving the reading in place of ours:
// the reference the scanner is held to (it costs about twice the text over a long run of `{}`).
ListCount countPlaceByLibrary(const QByteArray& bytes, const ListPlace& place);
ListsRead readListsByLibrary(const QByteArray& bytes, const ListPlace& place, const ListSink& sink);

// readLists within the place's bounds: the text is counted first, and a text that is no JSON, too
// deep, or past a bound (TooLarge), is refused before any element is built. Only the last value of a
// repeated list is built.
ListsRead readBoundedLists(const QByteArray& bytes, const ListPlace& place, const ListSink& sink);

} // namespace orvia::json
