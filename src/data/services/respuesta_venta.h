#pragma once

// What the answer to a sale post (a counter sale, a table charge) says of the sale. One reading
// for every place that posts one: the checkout, the table charge and the pending payments after a
// login.

#include "data/services/api_service.h"

namespace orvia {

enum class RespuestaVenta {
    Registrada,  // a 2xx answer that records the sale
    Rechazada,   // the server looked and refused: a 4xx other than 408, 409, 429 (401 too), or a 2xx
                 // whose "success" is false
    Desconocida, // anything else: no answer, one cut short, a 5xx, a 408, 409 or 429
};

// `registra`: whether the reader of this post's 2xx body finds the sale recorded in it.
inline RespuestaVenta respuestaVenta(const ApiResponse& r, bool registra) {
    if (r.outcomeUnknown || r.status == 0)
        return RespuestaVenta::Desconocida;
    if (r.status >= 200 && r.status < 300) {
        if (registra)
            return RespuestaVenta::Registrada;
        const Json* s = r.data && r.data->is_object() ? json::find(*r.data, "success") : nullptr;
        return s && s->is_boolean() && !s->get<bool>() ? RespuestaVenta::Rechazada
                                                       : RespuestaVenta::Desconocida;
    }
    if (r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 409 && r.status != 429)
        return RespuestaVenta::Rechazada;
    return RespuestaVenta::Desconocida;
}

} // namespace orvia
