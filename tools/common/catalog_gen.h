#pragma once

#include <QByteArray>

namespace orvia::catalog_gen {

// A catalogue answer in the server's shape with the given number of products, the same bytes for
// the same arguments: weighed products, tiers, thresholds, promotions, clearance offers, option
// groups and variants, pictures, prices as numbers and as text, in categories of 250 products.
QByteArray generateCatalogAnswer(int productos, unsigned seed = 1);

} // namespace orvia::catalog_gen
