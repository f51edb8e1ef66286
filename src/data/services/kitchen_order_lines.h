#pragma once

// The lines of a kitchen order read from the back office, kept as compact text with a few bytes a
// line beside it: an order of tens of thousands of lines costs about its own text, where its lines
// as trees would cost several times that. A line is read back into its tree only for its ticket.

#include "core/utils/json_reader.h"

#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvia {

class KitchenOrderLines {
public:
    // One line of the order, read where it is kept; valid while its lines are.
    class Line {
    public:
        // Its kitchen station, as the dispatch reads it from the line.
        std::optional<qint64> cocina() const;
        // The line as the server sent it.
        Json json() const;

    private:
        friend class KitchenOrderLines;
        Line(const KitchenOrderLines* lines, qsizetype at) : m_lines(lines), m_at(at) {}
        const KitchenOrderLines* m_lines;
        qsizetype m_at;
    };

    // Adds a line (an object): its station is read now, so that grouping the lines reads no text.
    void append(const Json& line);
    // Room for lines whose texts come to at most bytes (the order's own text), so the text never
    // grows by copies that stand beside it.
    void reserve(std::size_t bytes) { m_text.reserve(bytes); }
    // No lines, the room kept.
    void clear() {
        m_text.clear();
        m_ends.clear();
        m_cocinas.clear();
        m_conCocina.clear();
    }
    qsizetype size() const { return qsizetype(m_ends.size()); }
    bool isEmpty() const { return m_ends.empty(); }
    Line operator[](qsizetype at) const { return Line(this, at); }

private:
    std::string m_text;                // the lines' compact texts, one after the other
    std::vector<std::uint32_t> m_ends; // where each line's text ends
    std::vector<qint64> m_cocinas;     // each line's station, when it has one
    std::vector<bool> m_conCocina;
};

} // namespace orvia
