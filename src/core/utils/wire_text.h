#pragma once

// One table of the texts a coded value travels as, read both ways: each row pairs a value with its
// text (plain ASCII), compared exactly. A header of the value's own names the table and wraps these
// two lookups in its pair of functions.

#include <QLatin1StringView>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace orvia::wire {

template <typename E, std::size_t N> using Texts = std::array<std::pair<E, const char*>, N>;

// The value a text names; none for any other text (blanks and capitals included).
template <typename E, std::size_t N> std::optional<E> valueOf(const Texts<E, N>& table, QStringView text) {
    for (const auto& [value, name] : table)
        if (text == QLatin1StringView(name))
            return value;
    return std::nullopt;
}

// The text of a value; the first row's for a value the table does not name.
template <typename E, std::size_t N> const char* textOf(const Texts<E, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value)
            return name;
    return table.front().second;
}

} // namespace orvia::wire
