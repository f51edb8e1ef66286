#pragma once

// A weighing scale that the weighing dialog can ask for one reading. The terminal has none of its
// own for a scale on a serial line (no message format is known for the configured protocols), so
// the cashier types the weight unless a reader is supplied.

#include <optional>
#include <qcoro/qcorotask.h>

namespace orvia {

class ScaleReader {
public:
    virtual ~ScaleReader() = default;
    // One reading in the product's unit, or nothing when the scale gives none.
    virtual QCoro::Task<std::optional<double>> leerPeso() = 0;
};

} // namespace orvia
