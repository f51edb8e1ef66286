// Counter sales, the sales history, voids and cash confirmation.
//
// s.state["ventas"] is an array of sale objects, oldest first. Each one keeps:
//   "Id" (also "id"), "IdSucursal" (also "sucursal_id"), "turno_id" and "idTurno" (the shift id as
//   sent, or null), "total" (VAT included, tip apart), "monto_neto", "monto_iva", "propina" (also
//   "monto_propina"), "medio_pago" (also "medio": 1 cash, 2 card, 3 transfer, 4 account, 5 cheque,
//   6 courtesy), "estado" ("7" cash paid, "8" cash pending at the till, "9" voided, "1" any other
//   paid sale), "tipo_dte", "folio" (also "folio_dte"; null for an internal ticket), "dte_link_pdf",
//   "dte_estado", "dte_nc_folio", "dte_nc_link_pdf", "dte_nc_motivo", "comprador", "receptor",
//   "device_id", "cuenta_corriente_id", "beneficiario_id" (a sale on account is charged to it and a
//   void gives the debt back, through demo_accounts.h), the cheque and courtesy members,
//   "created_at" ("yyyy-MM-dd HH:mm:ss", local time) and "detalles" (the detail lines as posted).
// Shift figures are computed from this array: skip sales whose "estado" is "9".

#include "demo_accounts.h"
#include "demo_sales.h"
#include "route_helpers.h"

#include <QDateTime>
#include <cmath>

namespace orvia::demo {

using namespace routes;

namespace {

QString pdfUrl(const DemoServer& s, const QString& folio) {
    return s.baseUrl() + QStringLiteral("/dte/pdf/") + folio + QStringLiteral(".pdf");
}

// The catalogue's kitchen station of a product, for the history lines.
Json cocinaDe(const DemoServer& s, qint64 productoId) {
    const Json categorias = valueAt(valueAt(s.state, "catalog"), "categorias");
    if (!categorias.is_array())
        return nullptr;
    for (const Json& c : categorias)
        for (const Json& p : valueAt(c, "productos"))
            if (whole(valueAt(p, "producto_id")).value_or(0) == productoId)
                return valueAt(p, "cocina");
    return nullptr;
}

// An index, not a reference: the state is vector-backed and moves when it grows.
qsizetype findVenta(const DemoServer& s, qint64 id, qint64 sucursalId) {
    const Json& ventas = s.state["ventas"];
    for (std::size_t i = 0; i < ventas.size(); ++i)
        if (whole(ventas[i]["Id"]).value_or(0) == id &&
            whole(ventas[i]["IdSucursal"]).value_or(0) == sucursalId)
            return qsizetype(i);
    return -1;
}

// The sale a void or a cash confirmation names by its id and branch.
qsizetype findVentaOf(const DemoServer& s, const Json& body) {
    return findVenta(s, whole(valueAt(body, "venta_id")).value_or(0),
                     whole(valueAt(body, "sucursal_id")).value_or(0));
}

// Registers a logged-in POST route of the sales area; its refusal keeps the text these routes have
// always answered, without the full stop of the other areas.
template <typename F> void routeSales(DemoServer& s, const QString& path, F handler) {
    routeWithLogin(s, "POST", path, std::move(handler), "No autenticado");
}

// A sales route on the sale the body names; the handler gets the body and the sale's index in
// state["ventas"].
template <typename F> void routeOnVenta(DemoServer& s, const QString& path, F handler) {
    routeSales(s, path, [&s, handler = std::move(handler)](const Request&, const Json& body) {
        const qsizetype i = findVentaOf(s, body);
        if (i < 0)
            return refused(404, "Venta no encontrada");
        return handler(body, i);
    });
}

QString issueFolio(DemoServer& s, qint64 tipoDte) {
    const std::string counter = "folio_" + std::to_string(tipoDte);
    return QString::number(s.nextId(counter.c_str()));
}

Json historyOf(const DemoServer& s, const Json& v) {
    Json items = Json::array();
    qint64 lineId = 1;
    for (const Json& d : v["detalles"]) {
        const qint64 productoId = whole(valueAt(d, "producto")).value_or(0);
        const Json cocina = productoId > 0 ? cocinaDe(s, productoId) : Json(nullptr);
        items.push_back({{"id", whole(v["Id"]).value_or(0) * 100 + lineId++},
                         {"producto_id", productoId},
                         {"cocina_id", cocina},
                         {"nombre", valueAt(d, "nombre_item")},
                         {"cantidad", valueAt(d, "cantidad")},
                         {"precio_unitario", valueAt(d, "precio_unitario")},
                         {"total", valueAt(d, "monto")},
                         {"es_mayoreo", valueAt(d, "es_mayoreo")},
                         {"unidad_medida", valueAt(d, "unidad_medida")},
                         {"indicaciones", valueAt(d, "indicaciones")},
                         {"cambios", valueAt(d, "cambios")},
                         {"adicionales", valueAt(d, "adicionales")}});
    }
    return {{"id", v["Id"]},
            {"sucursal_id", v["IdSucursal"]},
            {"total", v["total"]},
            {"monto_neto", v["monto_neto"]},
            {"monto_iva", v["monto_iva"]},
            {"monto_propina", v["propina"]},
            {"estado", v["estado"]},
            {"comprador", v["comprador"]},
            {"servir_llevar", 0},
            {"medio", v["medio_pago"]},
            {"tipo_dte", v["tipo_dte"]},
            {"folio_dte", v["folio"]},
            {"dte_link_pdf", v["dte_link_pdf"]},
            {"dte_nc_folio", v["dte_nc_folio"]},
            {"dte_nc_link_pdf", v["dte_nc_link_pdf"]},
            {"dte_nc_motivo", v["dte_nc_motivo"]},
            {"dte_estado", v["dte_estado"]},
            {"created_at", v["created_at"]},
            {"items", std::move(items)}};
}

Json newVenta(DemoServer& s, Json body) {
    const qint64 id = s.nextId("venta");
    const double total = amount(body["total"]).value_or(0.0);
    const double neto = std::round(total / 1.19);
    const qint64 medio = whole(body["medio"]).value_or(kMedioEfectivo);
    const qint64 tipoDte = whole(body["tipo_dte"]).value_or(0);
    Json v = {{"Id", id},
              {"id", id},
              {"IdSucursal", body["IdSucursal"]},
              {"sucursal_id", body["IdSucursal"]},
              {"turno_id", valueAt(body, "idTurno")},
              {"idTurno", valueAt(body, "idTurno")},
              {"total", total},
              {"monto_neto", neto},
              {"monto_iva", total - neto},
              {"propina", amount(body["propina"]).value_or(0.0)},
              {"monto_propina", amount(body["propina"]).value_or(0.0)},
              {"medio_pago", medio},
              {"medio", medio},
              {"estado", medio == kMedioEfectivo ? "7" : "1"},
              {"tipo_dte", tipoDte},
              {"folio", nullptr},
              {"folio_dte", nullptr},
              {"dte_link_pdf", nullptr},
              {"dte_estado", nullptr},
              {"dte_nc_folio", nullptr},
              {"dte_nc_link_pdf", nullptr},
              {"dte_nc_motivo", nullptr},
              {"comprador", valueAt(body, "comprador")},
              {"receptor", valueAt(body, "receptor")},
              {"device_id", valueAt(body, "device_id")},
              {"cuenta_corriente_id", valueAt(body, "cuenta_corriente_id")},
              {"beneficiario_id", valueAt(body, "beneficiario_id")},
              {"cheque_numero", valueAt(body, "cheque_numero")},
              {"cheque_banco", valueAt(body, "cheque_banco")},
              {"cheque_fecha_cobro", valueAt(body, "cheque_fecha_cobro")},
              {"motivo_cortesia", valueAt(body, "motivo_cortesia")},
              {"created_at", now()},
              {"detalles", body["detalle"]}};
    if (tipoDte != 0) {
        const QString folio = issueFolio(s, tipoDte);
        v["folio"] = v["folio_dte"] = folio.toStdString();
        v["dte_link_pdf"] = pdfUrl(s, folio).toStdString();
        v["dte_estado"] = "aceptado";
    }
    return v;
}

// One sale left pending at the till, so the history offers its cash confirmation.
void seedPendingSale(DemoServer& s) {
    Json body = {{"IdSucursal", 1},
                 {"total", 3980},
                 {"medio", kMedioEfectivo},
                 {"idTurno", nullptr},
                 {"tipo_dte", 0},
                 {"propina", 0},
                 {"comprador", "Mesa de pasillo"},
                 {"detalle", Json::array({{{"producto", 201},
                                           {"cantidad", 2.0},
                                           {"monto", 3980.0},
                                           {"precio_unitario", 1990.0},
                                           {"es_mayoreo", false},
                                           {"indicaciones", nullptr},
                                           {"cambios", Json::array()},
                                           {"adicionales", Json::array()},
                                           {"nombre_item", "Bebida cola 1,5 L"},
                                           {"unidad_medida", "un"},
                                           {"es_pesable", false}}})}};
    Json v = newVenta(s, body);
    v["estado"] = "8";
    v["created_at"] = QDateTime::currentDateTime().addSecs(-3600).toString(kStampFormat).toStdString();
    s.state["ventas"].push_back(std::move(v));
}

} // namespace

Json recordVenta(DemoServer& s, const Json& body) {
    Json v = newVenta(s, body);
    s.state["ventas"].push_back(v);
    return v;
}

void registerSalesRoutes(DemoServer& s) {
    s.state["ventas"] = Json::array();
    seedPendingSale(s);

    // The body is read whole here: anything but an object is refused.
    routeSales(s, "/api/storeVenta2", [&s](const Request& req, const Json&) {
        Json body = req.json();
        if (!body.is_object())
            return refused(400, "Cuerpo de la venta inválido");
        if (!body.contains("IdSucursal") || whole(body["IdSucursal"]).value_or(0) <= 0)
            return refused(422, "Falta la sucursal de la venta");
        if (!body["detalle"].is_array() || body["detalle"].empty())
            return refused(422, "La venta no tiene productos");
        const qint64 medio = whole(body["medio"]).value_or(0);
        if (medio < kMedioEfectivo || medio > kMedioCortesia)
            return refused(422, "Medio de pago no válido");
        if (medio == kMedioCredito && valueAt(body, "cuenta_corriente_id").is_null())
            return refused(422, "Falta la cuenta corriente de la venta a crédito");

        Json v = newVenta(s, body);
        if (medio == kMedioCredito) {
            QString error;
            const Json beneficiario = valueAt(body, "beneficiario_id");
            const std::optional<qint64> beneficiarioId =
                beneficiario.is_null() ? std::nullopt
                                       : std::optional<qint64>(whole(beneficiario).value_or(0));
            if (!cargarVentaACuenta(s, whole(body["cuenta_corriente_id"]).value_or(0), beneficiarioId,
                                    amount(v["total"]).value_or(0.0), whole(v["Id"]).value_or(0), &error))
                return Reply::json({{"success", false}, {"message", error.toStdString()}}, 422);
        }
        Json answer = {{"success", true},
                       {"message", "Venta registrada correctamente"},
                       {"venta_id", v["Id"]},
                       {"folio_dte", v["folio"]},
                       {"link_pdf", v["dte_link_pdf"]},
                       {"modo_impresion_dte", v["folio"].is_null() ? "ticket_local" : "timbre_ted"}};
        if (!v["folio"].is_null())
            answer["dte"] = {{"success", true},
                             {"tipo_dte", v["tipo_dte"]},
                             {"folio", v["folio"]},
                             {"link_pdf", v["dte_link_pdf"]}};
        s.state["ventas"].push_back(std::move(v));
        return Reply::json(answer, 201);
    });

    routeSales(s, "/api/ventas/historial", [&s](const Request&, const Json& body) {
        const qint64 sucursalId = whole(valueAt(body, "sucursal_id")).value_or(0);
        const qint64 dias = whole(valueAt(body, "dias")).value_or(1);
        const QString estado = text(valueAt(body, "estado"));
        const QString search = text(valueAt(body, "search")).trimmed();
        const QDateTime desde = QDateTime::currentDateTime().addDays(-qMax<qint64>(dias, 1));
        Json ventas = Json::array();
        const Json& all = s.state["ventas"];
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            const Json& v = *it;
            if (whole(v["IdSucursal"]).value_or(0) != sucursalId)
                continue;
            const QDateTime at = QDateTime::fromString(text(v["created_at"]), kStampFormat);
            if (at.isValid() && at < desde)
                continue;
            // "emitidas": every sale issued and paid, neither voided nor waiting for its cash.
            if (estado == QLatin1String("emitidas")) {
                if (text(v["estado"]) == QLatin1String("9") || text(v["estado"]) == QLatin1String("8"))
                    continue;
            } else if (!estado.isEmpty() && text(v["estado"]) != estado) {
                continue;
            }
            if (!search.isEmpty() && !text(v["Id"]).contains(search) && !text(v["folio"]).contains(search) &&
                !text(v["comprador"]).contains(search, Qt::CaseInsensitive))
                continue;
            ventas.push_back(historyOf(s, v));
        }
        return Reply::json({{"success", true}, {"ventas", std::move(ventas)}});
    });

    routeOnVenta(s, "/api/ventas/anular", [&s](const Json& body, qsizetype i) {
        if (text(s.state["ventas"][std::size_t(i)]["estado"]) == QLatin1String("9"))
            return refused(422, "La venta ya está anulada");
        const bool conFolio = !s.state["ventas"][std::size_t(i)]["folio"].is_null();
        const QString folio = conFolio ? issueFolio(s, 61) : QString();
        Json& v = s.state["ventas"][std::size_t(i)];
        v["estado"] = "9";
        v["dte_nc_motivo"] = valueAt(body, "motivo");
        Json notaCredito = nullptr;
        if (conFolio) {
            v["dte_nc_folio"] = folio.toStdString();
            v["dte_nc_link_pdf"] = pdfUrl(s, folio).toStdString();
            v["dte_estado"] = "anulado";
            notaCredito = {
                {"tipo_dte", 61}, {"folio", folio.toStdString()}, {"link_pdf", v["dte_nc_link_pdf"]}};
        }
        // A sale charged to an account gives its debt back.
        anularCargoDeVenta(s, whole(valueAt(body, "venta_id")).value_or(0));
        return Reply::json({{"success", true},
                            {"message", "Venta anulada correctamente"},
                            {"nota_credito", std::move(notaCredito)}});
    });

    routeOnVenta(s, "/api/ventas/confirmar-efectivo", [&s](const Json& body, qsizetype i) {
        Json& v = s.state["ventas"][std::size_t(i)];
        if (text(v["estado"]) != QLatin1String("8"))
            return refused(422, "La venta no tiene un pago en efectivo pendiente");
        v["estado"] = "7";
        if (!valueAt(body, "turno_id").is_null())
            v["turno_id"] = v["idTurno"] = body["turno_id"];
        return Reply::json({{"success", true},
                            {"message", "Pago en efectivo confirmado correctamente"},
                            {"folio_dte", v["folio"]},
                            {"link_pdf", v["dte_link_pdf"]}});
    });
}

} // namespace orvia::demo
