/*
 * Flattens a catalogue into one long folded text and a set of hash tables, so that a live search
 * is one pass over a string and a scan is a few lookups. The constructor fills everything and the
 * other methods only read it. They all work with entry numbers, which index m_productos and
 * m_inicio alike; a smaller number means earlier in the catalogue, and that is how ties between
 * products are settled.
 */
#include "viewmodels/counter/catalog_index.h"

#include "core/utils/search_fold.h"

#include <utility>

namespace orvia {

namespace {
// Closes each field in m_texto. With a name "cola" and a code "77" the text holds cola, NUL, 77,
// NUL, so the query "a7" finds nothing.
constexpr QChar kFin = QChar(u'\0');

// QHash::insert would replace the value of a key already there, so the test is what makes the
// earliest entry win when a code, id or PLU repeats.
template <typename Key> void keepFirst(QHash<Key, int>& table, const Key& key, int entry) {
    if (!table.contains(key))
        table.insert(key, entry);
}
} // namespace

// Spaces inside the code survive, since only the ends are trimmed: "12", a tab, "3 4" and a line
// break give "123 4".
QString CatalogIndex::cleanCode(const QString& code) {
    QString out;
    out.reserve(code.size());
    for (const QChar c : code) {
        if (c != u'\r' && c != u'\n' && c != u'\t')
            out.append(c);
    }
    return out.trimmed();
}

CatalogIndex::CatalogIndex(const QList<CategoriaModel>& categorias) {
    qsizetype total = 0;
    for (const CategoriaModel& c : categorias)
        total += c.productos.size();
    m_productos.reserve(std::size_t(total));
    m_inicio.reserve(std::size_t(total) + 1);
    m_texto.reserve(total * 32);

    for (const CategoriaModel& c : categorias) {
        for (const ProductoModel& p : c.productos) {
            // Taken before the push, so it is the position this product and its start offset are
            // about to get.
            const int entry = int(m_productos.size());
            m_productos.push_back(&p);
            m_inicio.push_back(m_texto.size());
            m_texto.append(foldForSearch(p.nombre));
            m_texto.append(kFin);
            if (p.codigo) {
                m_texto.append(foldForSearch(*p.codigo));
                m_texto.append(kFin);
                // Stored cleaned and case-folded; byCodigo has to treat its argument the same way
                // or it misses. A code of blanks alone gets no key.
                const QString limpio = cleanCode(*p.codigo);
                if (!limpio.isEmpty())
                    keepFirst(m_codigo, limpio.toCaseFolded(), entry);
            }
            keepFirst(m_id, p.id, entry);
            if (p.codigoPlu)
                keepFirst(m_plu, *p.codigoPlu, entry);
            if (p.esPesable) {
                if (p.codigo)
                    keepFirst(m_codigoPesable, *p.codigo, entry);
                keepFirst(m_idPesable, p.id, entry);
            }
        }
    }
    // The closing offset lets scan read m_inicio[entry + 1] for the last entry too.
    m_inicio.push_back(m_texto.size());
}

QList<const ProductoModel*> CatalogIndex::search(const QString& query) const {
    QList<const ProductoModel*> out;
    search(query, out);
    return out;
}

void CatalogIndex::search(const QString& query, QList<const ProductoModel*>& out) const {
    scan(query, false, out);
}

void CatalogIndex::searchNames(const QString& query, QList<const ProductoModel*>& out) const {
    scan(query, true, out);
}

void CatalogIndex::scan(const QString& query, bool soloNombre, QList<const ProductoModel*>& out) const {
    out.clear();
    if (query.isEmpty() || m_productos.empty())
        return;
    // A hit never crosses a separator unless the query holds one.
    if (query.contains(kFin)) {
        out = searchEach(query, soloNombre);
        return;
    }
    const QStringView texto(m_texto);
    const QStringView needle(query);
    const std::size_t count = m_productos.size();
    std::size_t entry = 0;
    qsizetype from = 0;
    // For "pan" with code "12" the first entry takes offsets 0 to 6 and the next starts at 7. A
    // hit at 1 belongs to entry 0, and the search goes on from 7.
    while (true) {
        const qsizetype hit = texto.indexOf(needle, from);
        if (hit < 0)
            break;
        // Hits come in increasing order: the entry holding this one is at or after the last.
        while (m_inicio[entry + 1] <= hit)
            ++entry;
        // The name comes first in an entry: a hit past its end is in the code.
        if (!soloNombre || hit < texto.indexOf(kFin, m_inicio[entry]))
            out.append(m_productos[entry]);
        if (++entry == count)
            break;
        // Skipping the rest of the entry lists it once however many hits it has. Nothing is lost
        // for a name search either, because after a hit in the code no name is left in that entry.
        from = m_inicio[entry];
    }
}

QList<const ProductoModel*> CatalogIndex::searchEach(const QString& query, bool soloNombre) const {
    QList<const ProductoModel*> out;
    for (const ProductoModel* p : m_productos) {
        if (foldForSearch(p->nombre).contains(query) ||
            (!soloNombre && p->codigo && foldForSearch(*p->codigo).contains(query)))
            out.append(p);
    }
    return out;
}

int CatalogIndex::first(const QHash<QString, int>& table, const QString& key) const {
    const auto it = table.constFind(key);
    return it == table.cend() ? -1 : it.value();
}

const ProductoModel* CatalogIndex::byCodigo(const QString& code) const {
    const QString limpio = cleanCode(code);
    if (limpio.isEmpty())
        return nullptr;
    const int entry = first(m_codigo, limpio.toCaseFolded());
    return entry < 0 ? nullptr : at(entry);
}

const ProductoModel* CatalogIndex::byId(qint64 id) const {
    const auto it = m_id.constFind(id);
    return it == m_id.cend() ? nullptr : at(it.value());
}

const ProductoModel* CatalogIndex::byPlu(const QString& pluTexto, qint64 pluNumero) const {
    // The first entry in catalogue order that meets any of the four rules.
    int best = -1;
    auto consider = [&best](int entry) {
        if (entry >= 0 && (best < 0 || entry < best))
            best = entry;
    };
    // The four lookups compete by position, not by rule: a PLU match at entry 3 loses to a weighed
    // product's code match at entry 1.
    consider(first(m_plu, pluTexto));
    consider(first(m_plu, QString::number(pluNumero)));
    consider(first(m_codigoPesable, pluTexto));
    const auto it = m_idPesable.constFind(pluNumero);
    if (it != m_idPesable.cend())
        consider(it.value());
    return best < 0 ? nullptr : at(best);
}

} // namespace orvia
