#pragma once

#include "core/utils/json_reader.h"

#include <QByteArray>
#include <QString>

namespace orvia {

// A sale post whose answer never came (a time-out, a connection lost after sending): the request as
// it went out, so it can be posted again with its key and the server's first answer settles it.
struct VentaPorConfirmar {
    QString url;
    Json body;
    QByteArray clave; // the Idempotency-Key it went with

    bool operator==(const VentaPorConfirmar&) const = default;
};

} // namespace orvia
