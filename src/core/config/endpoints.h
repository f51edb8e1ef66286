#pragma once

// Every back-office endpoint the till calls, each named once with the size class of its answer beside
// it. The address, the REST client's caps and the repositories all read them here, so a path renamed
// keeps its cap.

#include <array>
#include <cstdint>
#include <string_view>

namespace orvia {

// How large an endpoint's answer may be; ApiService::AnswerCaps gives the bytes of each class.
enum class AnswerSize : std::uint8_t {
    Small,     // the heartbeat and every other call
    Month,     // the month's lists: the sales history, the accounts, the floor plan
    Catalogue, // the whole catalogue
};

struct Endpoint {
    std::string_view path; // from the base URL, with its leading "/"
    AnswerSize answer = AnswerSize::Small;
};

namespace endpoints {

inline constexpr Endpoint kLogin{"/api/login"};
inline constexpr Endpoint kSucursales{"/api/sucursales"};
inline constexpr Endpoint kDispositivosRegistrar{"/api/dispositivos/registrar"};
inline constexpr Endpoint kDispositivosHeartbeat{"/api/dispositivos/heartbeat"};
inline constexpr Endpoint kDispositivosPrinterTestResult{"/api/dispositivos/printer-test-result"};
inline constexpr Endpoint kRefreshCatalogo{"/api/refreshProductosPorSucursal", AnswerSize::Catalogue};
inline constexpr Endpoint kStoreVenta{"/api/storeVenta2"};
inline constexpr Endpoint kVentasHistorial{"/api/ventas/historial", AnswerSize::Month};
inline constexpr Endpoint kVentasAnular{"/api/ventas/anular"};
inline constexpr Endpoint kVentasConfirmarEfectivo{"/api/ventas/confirmar-efectivo"};
inline constexpr Endpoint kCajaActiva{"/api/caja/turno-activo"};
inline constexpr Endpoint kCajaApertura{"/api/caja/apertura"};
inline constexpr Endpoint kCajaCierre{"/api/caja/cierre"};
inline constexpr Endpoint kCajaMovimiento{"/api/caja/movimiento"};
inline constexpr Endpoint kCuentasCorrientes{"/api/cuentas-corrientes", AnswerSize::Month};
inline constexpr Endpoint kCuentasCorrientesRapido{"/api/cuentas-corrientes/rapido"};
inline constexpr Endpoint kCuentasCorrientesAbono{"/api/cuentas-corrientes/abono"};
inline constexpr Endpoint kPagosDisponibles{"/api/v1/pagos/disponibles"};
inline constexpr Endpoint kPagosIniciar{"/api/v1/pagos/iniciar"};
inline constexpr Endpoint kPagosEstado{"/api/v1/pagos/estado"};
inline constexpr Endpoint kPagosCancelar{"/api/v1/pagos/cancelar"};
inline constexpr Endpoint kPagosBancoEstadoConfirmar{"/api/v1/pagos/bancoestado/confirmar"};
inline constexpr Endpoint kPagosProsegurConfirmar{"/api/v1/pagos/prosegur/confirmar"};
inline constexpr Endpoint kMesasMapa{"/api/mesas/mapa", AnswerSize::Month};
inline constexpr Endpoint kListaMozos{"/api/auth/lista-mozos"};
inline constexpr Endpoint kValidatePin{"/api/auth/validate-pin"};
inline constexpr Endpoint kGuardarMesa{"/api/mesas/guardar-mesa"};
inline constexpr Endpoint kEliminarMesa{"/api/mesas/eliminar-mesa"};
inline constexpr Endpoint kGuardarZona{"/api/mesas/guardar-zona"};
inline constexpr Endpoint kEliminarZona{"/api/mesas/eliminar-zona"};
inline constexpr Endpoint kComandaAbrir{"/api/mesas/comanda/abrir"};
inline constexpr Endpoint kComandaAgregarItems{"/api/mesas/comanda/agregar-items"};
inline constexpr Endpoint kComandaEliminarItem{"/api/mesas/comanda/eliminar-item"};
inline constexpr Endpoint kComandaModificarItem{"/api/mesas/comanda/modificar-item"};
inline constexpr Endpoint kComandaMarcarImpresos{"/api/mesas/comanda/marcar-impresos"};
inline constexpr Endpoint kComandaPrecuenta{"/api/mesas/comanda/precuenta"};
inline constexpr Endpoint kComandaCobrar{"/api/mesas/comanda/cobrar"};
inline constexpr Endpoint kComandaSepararItems{"/api/mesas/comanda/separar-items"};
inline constexpr Endpoint kMesasLiberar{"/api/mesas/liberar"};
inline constexpr Endpoint kMesasUnir{"/api/mesas/unir"};
inline constexpr Endpoint kMesasCambiar{"/api/mesas/cambiar-mesa"};

// Every endpoint above: the REST client finds a call's answer size here.
inline constexpr std::array kAll{
    kLogin,
    kSucursales,
    kDispositivosRegistrar,
    kDispositivosHeartbeat,
    kDispositivosPrinterTestResult,
    kRefreshCatalogo,
    kStoreVenta,
    kVentasHistorial,
    kVentasAnular,
    kVentasConfirmarEfectivo,
    kCajaActiva,
    kCajaApertura,
    kCajaCierre,
    kCajaMovimiento,
    kCuentasCorrientes,
    kCuentasCorrientesRapido,
    kCuentasCorrientesAbono,
    kPagosDisponibles,
    kPagosIniciar,
    kPagosEstado,
    kPagosCancelar,
    kPagosBancoEstadoConfirmar,
    kPagosProsegurConfirmar,
    kMesasMapa,
    kListaMozos,
    kValidatePin,
    kGuardarMesa,
    kEliminarMesa,
    kGuardarZona,
    kEliminarZona,
    kComandaAbrir,
    kComandaAgregarItems,
    kComandaEliminarItem,
    kComandaModificarItem,
    kComandaMarcarImpresos,
    kComandaPrecuenta,
    kComandaCobrar,
    kComandaSepararItems,
    kMesasLiberar,
    kMesasUnir,
    kMesasCambiar,
};

// A path named twice would give one of its calls the other's cap.
constexpr bool pathsDistinct() {
    for (std::size_t i = 0; i < kAll.size(); ++i)
        for (std::size_t j = i + 1; j < kAll.size(); ++j)
            if (kAll[i].path == kAll[j].path)
                return false;
    return true;
}
static_assert(pathsDistinct(), "an endpoint's path is named twice");

// The endpoint a URL path ends in (the longest such), or nullptr.
constexpr const Endpoint* endpointOf(std::string_view path) {
    const Endpoint* found = nullptr;
    for (const Endpoint& e : kAll)
        if (path.ends_with(e.path) && (!found || e.path.size() > found->path.size()))
            found = &e;
    return found;
}

} // namespace endpoints
} // namespace orvia
