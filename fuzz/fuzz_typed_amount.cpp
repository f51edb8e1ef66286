// Whatever a person types into an amount field: the reader never crashes, and what it lets through
// is a whole, finite amount between 0 and the largest whole amount the server keeps.

#include "core/utils/typed_amount.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace orvia::fuzz {

void readTypedAmounts(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    const TypedAmount a = readTypedAmount(text);
    if (a.hasValue()) {
        if (!std::isfinite(a.value) || a.value < 0 || a.value > TypedAmount::kMaxPesos)
            fail("an accepted amount out of range");
        if (std::trunc(a.value) != a.value)
            fail("an accepted amount that is not whole pesos");
    } else if (a.value != 0) {
        fail("a refused amount that carries a value");
    }
    // Empty: nothing but blanks, thousands points and peso signs.
    const bool onlySeparators =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c == u'.' || c == u'$'; });
    if (a.isEmpty() != onlySeparators)
        fail("empty is not the same as blanks and signs only");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readTypedAmounts)
