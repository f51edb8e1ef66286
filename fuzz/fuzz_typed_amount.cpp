// Any bytes a person could type into an amount field: the reader never crashes, and whatever it
// lets through is a finite amount between 0 and the largest whole amount the server keeps.

#include "core/utils/typed_amount.h"

#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const orvia::TypedAmount a = orvia::readTypedAmount(text);
    using K = orvia::TypedAmount::Kind;
    if (a.kind == K::Value) {
        if (!std::isfinite(a.value) || a.value < 0 || a.value > orvia::TypedAmount::kMaxPesos)
            std::abort();
    } else if (a.value != 0) {
        std::abort();
    }
    // Empty means blanks only, and nothing else is.
    if ((a.kind == K::Empty) != text.trimmed().isEmpty())
        std::abort();
    return 0;
}
