/*
 * Stores, restores and words the record of a payment that has no confirmed sale. Terminal and
 * state travel as fixed texts through two tables that serve both directions, and a record whose
 * texts are unknown or whose id is empty is rejected rather than guessed. For the cashier, titulo
 * names the payment with the help of the gateway rows, and queHacer chooses the advice from the
 * state, the kind of terminal and whether a sale post is still unconfirmed.
 */
#include "data/models/pago_pendiente_model.h"

#include "core/utils/app_formatters.h"
#include "core/utils/wire_text.h"
#include "data/models/payment_gateway.h"

#include <array>
#include <utility>

namespace orvia {

namespace {

using Terminal = PagoPendienteModel::Terminal;
using Estado = PagoPendienteModel::Estado;

// These texts are the stored form: if one changes, fromJson rejects the records written with the
// old one. A new enumerator needs a row here and a larger count.
constexpr wire::Texts<Terminal, 4> kTerminales{{
    {Terminal::Nube, "nube"},
    {Terminal::Serial, "serial"},
    {Terminal::Maquina, "maquina"},
    {Terminal::Ninguno, "ninguno"},
}};

constexpr wire::Texts<Estado, 7> kEstados{{
    {Estado::EnCurso, "en_curso"},
    {Estado::Aprobado, "aprobado"},
    {Estado::PorAnular, "por_anular"},
    {Estado::Anulado, "anulado"},
    {Estado::SinCobro, "sin_cobro"},
    {Estado::Dudoso, "dudoso"},
    {Estado::Registrado, "registrado"},
}};

// Read back only when whole: an address, a body and the key it went with.
std::optional<VentaPorConfirmar> ventaDe(const Json& value) {
    const Json* v = json::object(value, "venta");
    if (!v)
        return std::nullopt;
    VentaPorConfirmar venta;
    venta.url = json::text(*v, {"url"});
    venta.clave = json::text(*v, {"idempotency_key"}).toUtf8();
    const Json* body = json::find(*v, "body");
    // A null body counts as missing, while an empty object is accepted. The key matters as much as
    // the body, because it is what lets a repeated post be recognised as the same sale.
    if (venta.url.isEmpty() || venta.clave.isEmpty() || !body || body->is_null())
        return std::nullopt;
    venta.body = *body;
    return venta;
}

// Closes the messages for outcomes where the customer's money is not kept, so charging again is
// right.
const QString kCobreDeNuevo =
    QStringLiteral("La venta no quedó registrada: cóbrela de nuevo si corresponde.");

} // namespace

void PagoPendienteModel::anotar(const QString& accion, const QDateTime& cuando) {
    // Appending keeps the oldest step first. Only the time of day is stamped, for example
    // "14:05:09 " before the action; the date is found in creado.
    acciones.append(cuando.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" ") + accion);
}

QString PagoPendienteModel::titulo() const {
    // The serial terminal and the cash machine are one gateway each, whatever the record names.
    QString medio;
    switch (terminal) {
    case Terminal::Nube:
        // filaNube returns a row for whatever text the record holds, so an unknown gateway is
        // titled as Transbank.
        medio = gateway::filaNube(gateway).tituloPendiente;
        break;
    case Terminal::Serial:
        // Dereferenced without a check: the gateway table must keep its row for this id, and for
        // kProsegurCash below.
        medio = gateway::fila(gateway::kBancoEstadoPos)->tituloPendiente;
        break;
    case Terminal::Maquina:
        medio = gateway::fila(gateway::kProsegurCash)->tituloPendiente;
        break;
    case Terminal::Ninguno:
        medio = QStringLiteral("Venta");
        break;
    }
    QStringList parts{medio, AppFormatters::formatCurrency(monto)};
    // Only one reference is shown. The authorisation code comes first; when it is absent or empty,
    // the operation number takes its place.
    if (codigoAutorizacion && !codigoAutorizacion->isEmpty())
        parts << QStringLiteral("código ") + *codigoAutorizacion;
    else if (operacion && !operacion->isEmpty())
        parts << QStringLiteral("operación ") + *operacion;
    if (!origen.isEmpty())
        parts << origen;
    if (creado.isValid())
        parts << AppFormatters::formatDateTime(creado);
    return parts.join(QStringLiteral(" · "));
}

QString PagoPendienteModel::queHacer() const {
    // Without a positive amount to return, the full charge is named: with monto 18000 and
    // aDevolver 0 the text says 18000, with aDevolver 5000 it says 5000.
    const QString devolver = AppFormatters::formatCurrency(aDevolver > 0 ? aDevolver : monto);
    switch (estado) {
    case Estado::EnCurso:
    case Estado::Dudoso:
        // Tested before the terminal, because the sale may exist: advising a cancellation first
        // could undo the payment of a stored sale.
        if (venta)
            return QStringLiteral(
                "No se pudo confirmar si la venta quedó registrada con este pago: verifique "
                "la venta en el historial antes de anular.");
        if (terminal == Terminal::Maquina)
            return QStringLiteral("La máquina de efectivo no confirmó cómo terminó la venta. Revise la "
                                  "máquina y devuelva al cliente ") +
                   devolver + QStringLiteral(" si no lo recibió, antes de cobrar de nuevo.");
        if (terminal == Terminal::Serial)
            return QStringLiteral("No se conoce la respuesta del terminal. Revise en el terminal si el pago "
                                  "quedó aprobado y, si lo está, anúlelo allí antes de cobrar de nuevo.");
        if (estado == Estado::Dudoso)
            return QStringLiteral(
                "No se pudo confirmar la anulación del cobro. Revise el terminal antes de cobrar de nuevo.");
        // Reached only by EnCurso without a pending sale and with neither the machine nor the
        // serial terminal, so an unanswered cloud charge gets the same advice as one waiting to be
        // cancelled.
        [[fallthrough]];
    case Estado::PorAnular:
        return QStringLiteral("El cobro quedó abierto en el terminal: se anula al iniciar sesión.");
    case Estado::Aprobado:
        // Cash is handed back by the cashier, so this text names an amount; a card payment is
        // cancelled on the terminal instead.
        if (terminal == Terminal::Maquina)
            return QStringLiteral("La máquina de efectivo terminó la venta y la venta no quedó registrada. "
                                  "Entregue al cliente ") +
                   devolver + QStringLiteral(" en efectivo.");
        return QStringLiteral("El terminal aprobó el pago y la venta no quedó registrada. Anule el pago en "
                              "el terminal antes de cobrar de nuevo.");
    case Estado::Anulado:
        if (terminal == Terminal::Maquina)
            return QStringLiteral("La máquina anuló la venta y devuelve el dinero ingresado (") + devolver +
                   QStringLiteral("). ") + kCobreDeNuevo;
        return QStringLiteral("El pago fue anulado en el terminal. ") + kCobreDeNuevo;
    case Estado::SinCobro:
        return QStringLiteral("El terminal no cobró. ") + kCobreDeNuevo;
    case Estado::Registrado:
        return QStringLiteral("La venta quedó registrada con este pago. No vuelva a cobrarla.");
    }
    // Each state returns above; this covers a value outside the enumeration.
    return QString();
}

Json PagoPendienteModel::toJson() const {
    Json acc = Json::array();
    for (const QString& a : acciones)
        acc.push_back(a.toStdString());
    // Absent optional texts are written as null, and so is an invalid creado. A valid one keeps
    // its milliseconds.
    Json out{{"id", id.toStdString()},
             {"terminal", wire::textOf(kTerminales, terminal)},
             {"gateway", gateway.toStdString()},
             {"monto", monto},
             {"sucursal_id", sucursalId},
             {"trace_id", json::fromOpt(traceId)},
             {"terminal_id", json::fromOpt(terminalId)},
             {"operacion", json::fromOpt(operacion)},
             {"codigo_autorizacion", json::fromOpt(codigoAutorizacion)},
             {"a_devolver", aDevolver},
             {"origen", origen.toStdString()},
             {"creado", creado.isValid() ? json::fromQString(creado.toString(Qt::ISODateWithMs)) : Json()},
             {"estado", wire::textOf(kEstados, estado)},
             {"acciones", std::move(acc)}};
    // Left out altogether when empty, unlike the optional texts above. This key holds the sale in
    // progress and is unrelated to the text "en_curso" that "estado" may carry.
    if (enCurso)
        out["en_curso"] = *enCurso;
    if (venta)
        out["venta"] = Json{{"url", venta->url.toStdString()},
                            {"body", venta->body},
                            {"idempotency_key", venta->clave.toStdString()}};
    return out;
}

std::optional<PagoPendienteModel> PagoPendienteModel::fromJson(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    PagoPendienteModel p;
    p.id = json::text(value, {"id"});
    const std::optional<Terminal> terminal = wire::valueOf(kTerminales, json::text(value, {"terminal"}));
    const std::optional<Estado> estado = wire::valueOf(kEstados, json::text(value, {"estado"}));
    // No default is used for an unknown state or terminal, since queHacer would then give the
    // cashier advice for a different situation.
    if (p.id.isEmpty() || !terminal || !estado)
        return std::nullopt;
    p.terminal = *terminal;
    p.estado = *estado;
    p.gateway = json::text(value, {"gateway"});
    p.monto = json::decimal(value, {"monto"});
    p.sucursalId = json::whole(value, {"sucursal_id"});
    p.traceId = json::optText(value, {"trace_id"});
    p.terminalId = json::optText(value, {"terminal_id"});
    p.operacion = json::optText(value, {"operacion"});
    p.codigoAutorizacion = json::optText(value, {"codigo_autorizacion"});
    p.aDevolver = json::decimal(value, {"a_devolver"});
    p.origen = json::text(value, {"origen"});
    // Without a readable time the record is still kept: titulo leaves the date out and toJson
    // writes null.
    p.creado = json::optDateTime(value, {"creado"}).value_or(QDateTime());
    p.acciones = json::textList(value, "acciones");
    // An incomplete sale is dropped on its own and the payment survives, but queHacer then no
    // longer asks to check the sale history.
    p.venta = ventaDe(value);
    if (const Json* e = json::object(value, "en_curso"))
        p.enCurso = *e;
    return p;
}

QList<PagoPendienteModel> PagoPendienteModel::listFromJson(const Json& value) {
    QList<PagoPendienteModel> out;
    // Anything but an array gives an empty list, not an error.
    if (!value.is_array())
        return out;
    for (const Json& e : value)
        if (std::optional<PagoPendienteModel> p = fromJson(e))
            out.append(std::move(*p));
    return out;
}

} // namespace orvia
