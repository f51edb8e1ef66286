#pragma once

#include "data/models/categoria_model.h"

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

namespace orvia {

// Lookups over one loaded catalogue, built once when it arrives: names and codes folded for the
// live search, and the code, id and scale PLU tables the scanner needs, so no keystroke or scan
// walks the products. Entries are the catalogue's (category, product) pairs in catalogue order; a
// product listed in two categories is two entries. The index points into the categories it was
// built from, which must stay alive and unchanged.
class CatalogIndex {
public:
    CatalogIndex() = default;
    explicit CatalogIndex(const QList<CategoriaModel>& categorias);

    int size() const { return int(m_productos.size()); }
    const ProductoModel* at(int entry) const { return m_productos[std::size_t(entry)]; }

    // Every entry whose folded name or code (foldForSearch) contains the query (already trimmed
    // and folded), in catalogue order.
    QList<const ProductoModel*> search(const QString& query) const;
    // The same into a list whose storage is reused from one keystroke to the next.
    void search(const QString& query, QList<const ProductoModel*>& out) const;
    // Every entry whose folded name alone contains the query (already folded).
    void searchNames(const QString& query, QList<const ProductoModel*>& out) const;

    // The first product whose code, cleaned and ignoring letter case, equals the code (cleaned).
    const ProductoModel* byCodigo(const QString& code) const;
    // The first product with that id.
    const ProductoModel* byId(qint64 id) const;
    // The first product a scale label's PLU names: its PLU equals the PLU text or the PLU number
    // in decimal, or it is weighed and its code equals the PLU text or its id the PLU number.
    const ProductoModel* byPlu(const QString& pluTexto, qint64 pluNumero) const;

    // Code text as the scanner compares it: line breaks and tabs removed, trimmed.
    static QString cleanCode(const QString& code);

private:
    int first(const QHash<QString, int>& table, const QString& key) const;
    void scan(const QString& query, bool soloNombre, QList<const ProductoModel*>& out) const;
    QList<const ProductoModel*> searchEach(const QString& query, bool soloNombre) const;

    std::vector<const ProductoModel*> m_productos;
    // Every entry's folded name and code, each followed by a NUL, end to end; m_inicio[i] is where
    // entry i begins (one extra element for the end). One pass of a matcher finds every hit.
    QString m_texto;
    std::vector<qsizetype> m_inicio;

    QHash<QString, int> m_codigo;        // folded code -> first entry
    QHash<qint64, int> m_id;             // id -> first entry
    QHash<QString, int> m_plu;           // PLU text as sent -> first entry
    QHash<QString, int> m_codigoPesable; // weighed products: code as sent -> first entry
    QHash<qint64, int> m_idPesable;      // weighed products: id -> first entry
};

} // namespace orvia
