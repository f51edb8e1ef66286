/*
 * Packs an order's lines into one text buffer and parses a line back out by its position. Each
 * append adds one entry to every side list, so an index means the same line in all of them.
 */
#include "data/services/kitchen_order_lines.h"

#include "data/services/kitchen_ticket_parts.h"

#include <limits>
#include <stdexcept>

namespace orvia {

void KitchenOrderLines::append(const Json& line) {
    const std::string text = line.dump();
    // Offsets are 32 bits wide. The check comes before anything is stored, so a refused line
    // leaves the earlier ones intact.
    if (m_text.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("orden de cocina demasiado grande");
    m_text += text;
    m_ends.push_back(std::uint32_t(m_text.size()));
    const std::optional<qint64> cocina = kitchen::cocinaDe(line);
    m_cocinas.push_back(cocina.value_or(0));
    m_conCocina.push_back(cocina.has_value());
}

std::optional<qint64> KitchenOrderLines::Line::cocina() const {
    const std::size_t at = std::size_t(m_at);
    if (!m_lines->m_conCocina[at])
        return std::nullopt;
    return m_lines->m_cocinas[at];
}

Json KitchenOrderLines::Line::json() const {
    const std::size_t at = std::size_t(m_at);
    const std::size_t from = at == 0 ? 0 : m_lines->m_ends[at - 1];
    const char* text = m_lines->m_text.data();
    return Json::parse(text + from, text + m_lines->m_ends[at]);
}

} // namespace orvia
