#pragma once

#include "data/models/config_model.h"
#include "data/models/producto_model.h"

#include <QString>
#include <optional>

namespace orvia {

// An EAN-13 label printed by a weighing scale: the configured prefix, the PLU in positions 3 to 7
// and in 8 to 12 a weight in grams or a price in pesos (the check digit is not verified). The
// positions are fixed whatever the prefix's length.
struct WeighedLabel {
    QString pluTexto;
    qint64 pluNumero = 0; // 0 when the PLU is not a number
    double valor = 0.0;   // grams or pesos, 0 when not a number
};

// The label a cleaned code carries, when the branch reads scale labels (modes "manual",
// "hibrido", "etiquetadora") and the code is one.
std::optional<WeighedLabel> readWeighedLabel(const QString& code, const ConfigModel* config);

// The cart line a label makes for its product.
struct WeighedLabelLine {
    double cantidad = 0.0;             // kilograms, or units for a price label; 3 decimals, > 0
    std::optional<double> precioFinal; // the label's price, for a product without list price
};
WeighedLabelLine weighedLabelLine(const WeighedLabel& label, const ProductoModel& producto,
                                  const ConfigModel& config);

// Rounds to 3 decimals, halves away from zero (quantities of weight).
double roundQuantity(double cantidad);

} // namespace orvia
