/*
 * Decodes the 13-character code of a scale label and turns it into a cart quantity.
 * readWeighedLabel cuts the code into PLU and value without interpreting the value;
 * weighedLabelLine then reads it as grams or as a price, according to the configured format.
 */
#include "viewmodels/counter/weighed_label.h"

#include "core/utils/json_reader.h"
#include "data/models/modo_balanza.h"

#include <cmath>

namespace orvia {

namespace {
const QString kPrefijoPorDefecto = QStringLiteral("20");

bool readsLabels(const ConfigModel& config) {
    const std::optional<ModoBalanza> modo = modoBalanzaDeTexto(config.balanzaModo);
    return modo == ModoBalanza::Manual || modo == ModoBalanza::Hibrido || modo == ModoBalanza::Etiquetadora;
}

bool isWeightFormat(const ConfigModel& config) {
    return config.eanTipoFormato == QLatin1String("peso_gramos");
}
} // namespace

double roundQuantity(double cantidad) {
    return std::round(cantidad * 1000.0) / 1000.0;
}

std::optional<WeighedLabel> readWeighedLabel(const QString& code, const ConfigModel* config) {
    if (!config || !readsLabels(*config) || code.size() != 13)
        return std::nullopt;
    const QString& prefijo =
        config->eanPrefijoPesable.isEmpty() ? kPrefijoPorDefecto : config->eanPrefijoPesable;
    if (!code.startsWith(prefijo))
        return std::nullopt;
    WeighedLabel label;
    // Code 2000123015004 splits into prefix 20, PLU 00123, value 01500 and check digit 4. In grams
    // that is 1.5 kg; as a price, against a list price of 3000, it is 0.5.
    label.pluTexto = code.mid(2, 5);
    bool ok = false;
    const qint64 plu = label.pluTexto.toLongLong(&ok);
    label.pluNumero = ok ? plu : 0;
    label.valor = json::parseDecimalText(code.mid(7, 5)).value_or(0.0);
    return label;
}

WeighedLabelLine weighedLabelLine(const WeighedLabel& label, const ProductoModel& producto,
                                  const ConfigModel& config) {
    WeighedLabelLine line;
    if (isWeightFormat(config)) {
        line.cantidad = label.valor / 1000.0;
    } else if (producto.precio > 0) {
        line.cantidad = label.valor / producto.precio;
    } else {
        line.cantidad = 1.0;
        line.precioFinal = label.valor;
    }
    line.cantidad = roundQuantity(line.cantidad);
    // The negated test also catches NaN. A value of 0, or one that rounds to 0, becomes the
    // smallest quantity three decimals can hold.
    if (!(line.cantidad > 0))
        line.cantidad = 0.001;
    return line;
}

} // namespace orvia
