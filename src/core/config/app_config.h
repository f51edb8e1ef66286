#pragma once

#include <QString>
#include <optional>

namespace orvia {

// The server's base URL and every endpoint built from it. Accessors read the current base URL at
// each call, so a change applies to the next request.
class AppConfig {
public:
    AppConfig() = delete;

    static QString baseUrl();
    // Stores the address without trailing "/" so no URL gets a doubled "/".
    static void setBaseUrl(const QString& url);
    // The build's default, replaced by ORVIA_BASE_URL when set.
    static QString defaultBaseUrl();
    // A stored address applies only when it is a valid http(s) URL.
    static bool isValidBaseUrl(const QString& url);
    // Start-up: ORVIA_BASE_URL when set; otherwise a valid stored "custom_base_url", else the build's
    // default.
    static void applyStartupBaseUrl(const std::optional<QString>& storedCustomUrl);

    static QString loginUrl() { return baseUrl() + QStringLiteral("/api/login"); }
    static QString dispositivosRegistrarUrl() {
        return baseUrl() + QStringLiteral("/api/dispositivos/registrar");
    }
    static QString dispositivosHeartbeatUrl() {
        return baseUrl() + QStringLiteral("/api/dispositivos/heartbeat");
    }
    static QString dispositivosPrinterTestResultUrl() {
        return baseUrl() + QStringLiteral("/api/dispositivos/printer-test-result");
    }
    static QString refreshCatalogUrl() {
        return baseUrl() + QStringLiteral("/api/refreshProductosPorSucursal");
    }
    static QString storeVentaUrl() { return baseUrl() + QStringLiteral("/api/storeVenta2"); }
    static QString ventasHistorialUrl() { return baseUrl() + QStringLiteral("/api/ventas/historial"); }
    static QString ventasAnularUrl() { return baseUrl() + QStringLiteral("/api/ventas/anular"); }
    static QString ventasConfirmarEfectivoUrl() {
        return baseUrl() + QStringLiteral("/api/ventas/confirmar-efectivo");
    }
    static QString cajaActivaUrl() { return baseUrl() + QStringLiteral("/api/caja/turno-activo"); }
    static QString cajaAperturaUrl() { return baseUrl() + QStringLiteral("/api/caja/apertura"); }
    static QString cajaCierreUrl() { return baseUrl() + QStringLiteral("/api/caja/cierre"); }
    static QString cajaMovimientoUrl() { return baseUrl() + QStringLiteral("/api/caja/movimiento"); }
    static QString cuentasCorrientesUrl() { return baseUrl() + QStringLiteral("/api/cuentas-corrientes"); }
    static QString cuentasCorrientesRapidoUrl() {
        return baseUrl() + QStringLiteral("/api/cuentas-corrientes/rapido");
    }
    static QString cuentasCorrientesAbonoUrl() {
        return baseUrl() + QStringLiteral("/api/cuentas-corrientes/abono");
    }
    static QString pagosDisponiblesUrl() { return baseUrl() + QStringLiteral("/api/v1/pagos/disponibles"); }
    static QString pagosIniciarUrl() { return baseUrl() + QStringLiteral("/api/v1/pagos/iniciar"); }
    static QString pagosEstadoUrl() { return baseUrl() + QStringLiteral("/api/v1/pagos/estado"); }
    static QString pagosCancelarUrl() { return baseUrl() + QStringLiteral("/api/v1/pagos/cancelar"); }
    static QString pagosBancoEstadoConfirmarUrl() {
        return baseUrl() + QStringLiteral("/api/v1/pagos/bancoestado/confirmar");
    }
    static QString pagosProsegurConfirmarUrl() {
        return baseUrl() + QStringLiteral("/api/v1/pagos/prosegur/confirmar");
    }

    // Picture addresses: the name is sent as one path segment ("a b/c.png" -> "a%20b%2Fc.png");
    // an absent or empty name gives the empty text.
    static QString getLogoUrl(const std::optional<QString>& nombre);
    static QString getBannerUrl(const std::optional<QString>& nombre);
    static QString getLeftBarBgUrl(const QString& nombre);
    static QString getProductoImagenUrl(const std::optional<QString>& nombre);
};

} // namespace orvia
