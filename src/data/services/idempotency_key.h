#pragma once

#include <QByteArray>
#include <QUuid>

namespace orvia {

// The Idempotency-Key of one sale being made (a counter cart, a table charge). A post whose answer
// was lost may have been recorded: its retries carry the same key, so the server answers them with
// the first answer instead of recording a second sale. The key is made when the sale is first posted
// and dropped when the sale changes, is cleared or is recorded: the next sale, even one equal to the
// last, gets a key of its own.
class IdempotencyKey {
public:
    static inline const QByteArray kHeader = QByteArrayLiteral("Idempotency-Key");

    // The sale's key: the one its first post made.
    QByteArray forPost() {
        if (m_key.isEmpty())
            m_key = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        return m_key;
    }
    // The sale changed or went away: whatever is posted next is another sale.
    void drop() { m_key.clear(); }
    // The server recorded the sale.
    void recorded() { drop(); }

private:
    QByteArray m_key;
};

} // namespace orvia
