// The answer to a counter sale.

#include "data/models/venta_result_model.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace orvia::fuzz {

void readVentaResult(const QByteArray& bytes) {
    const std::optional<Json> doc = parseAnswer(bytes);
    if (!doc || !doc->is_object())
        return;
    // The model is also written back with toJson, so both directions run; a std::runtime_error
    // counts as a refusal, while other exceptions escape.
    allowingRefusal([&] { (void)VentaResultModel::fromJson(*doc).toJson(); });
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readVentaResult)
