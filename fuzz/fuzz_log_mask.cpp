// The answer log's mask over any text from a server or the cash machine: it never crashes, masking
// twice changes nothing more, and a JSON answer stays JSON once masked.

#include "core/utils/log_mask.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <QString>

namespace orvia::fuzz {

void readLogMask(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    const QString masked = maskSecretValues(text);
    if (maskSecretValues(masked) != masked)
        fail("masking a masked text changed it");
    if (parseAnswer(text.toUtf8()) && !parseAnswer(masked.toUtf8()))
        fail("a JSON answer is no JSON once masked");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readLogMask)
