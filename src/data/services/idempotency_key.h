#pragma once

#include "core/utils/json_reader.h"

#include <QByteArray>
#include <QUuid>
#include <optional>
#include <utility>

namespace orvia {

// The Idempotency-Key of a sale post. A post whose answer was lost may have been recorded: its
// retry (the same sale: same lines, same payment) carries the same key, so the server answers it
// with the first answer instead of recording a second sale. A different sale gets a new key.
class IdempotencyKey {
public:
    static inline const QByteArray kHeader = QByteArrayLiteral("Idempotency-Key");

    // The key for the sale the request describes: the kept one when it is the sale not yet recorded.
    QByteArray forSale(const Json& sale) {
        if (!m_pending || m_pending->first != sale)
            m_pending.emplace(sale, QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
        return m_pending->second;
    }
    // The server recorded the sale: whatever comes next is a new one.
    void recorded() { m_pending.reset(); }

private:
    std::optional<std::pair<Json, QByteArray>> m_pending;
};

} // namespace orvia
