#pragma once

// A long list read out of an answer one element at a time, so the answer never stands in memory as a
// whole tree beside what is built from it.

#include "core/utils/json_reader.h"

#include <QByteArray>
#include <functional>
#include <string_view>

namespace orvia::json {

// What readList found.
enum class ListRead : std::uint8_t {
    NotJson,   // not JSON at all
    TooDeep,   // nested deeper than kMaxDepth
    NotObject, // JSON whose root is neither an object nor null
    NoList,    // a root of null, or one without the key (or null under it)
    NotList,   // something else than a list under the key
    List,      // a list under the key: its elements went to onElement
};

// Reads bytes as parse() does (the same texts admitted, the same depth limit) but keeps nothing of the
// document: each element of the list under the root object's key goes to onElement as soon as it is
// whole, and is dropped after. The last value of a repeated key is the one that counts, as in parse():
// onStart runs each time the key comes, so the caller drops what the earlier list gave. Elements that
// came before the read turns out to be no JSON, or too deep, are to be dropped as well.
ListRead readList(const QByteArray& bytes, std::string_view key, const std::function<void()>& onStart,
                  const std::function<void(const Json&)>& onElement);

} // namespace orvia::json
