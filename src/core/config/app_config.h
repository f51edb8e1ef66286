#pragma once

#include <QString>
#include <optional>

namespace orvia {

// The server's base URL and every endpoint built from it. The root owns the one address the terminal
// talks to and hands it to the REST client; accessors read the current base URL at each call, so a
// change applies to the next request.
class AppConfig {
public:
    explicit AppConfig(const QString& baseUrl = defaultBaseUrl());
    AppConfig(const AppConfig&) = delete;
    AppConfig& operator=(const AppConfig&) = delete;

    QString baseUrl() const { return m_baseUrl; }
    // Stores the address without trailing "/" so no URL gets a doubled "/".
    void setBaseUrl(const QString& url);
    // The build's default, replaced by ORVIA_BASE_URL when set.
    static QString defaultBaseUrl();
    // A stored address applies only when it is a valid http(s) URL.
    static bool isValidBaseUrl(const QString& url);
    // The address a start uses: ORVIA_BASE_URL when set; otherwise a valid stored "custom_base_url",
    // else the build's default.
    static QString startupBaseUrl(const std::optional<QString>& storedCustomUrl);

    QString loginUrl() const { return baseUrl() + QStringLiteral("/api/login"); }
    QString dispositivosRegistrarUrl() const {
        return baseUrl() + QStringLiteral("/api/dispositivos/registrar");
    }
    QString dispositivosHeartbeatUrl() const {
        return baseUrl() + QStringLiteral("/api/dispositivos/heartbeat");
    }
    QString dispositivosPrinterTestResultUrl() const {
        return baseUrl() + QStringLiteral("/api/dispositivos/printer-test-result");
    }
    QString refreshCatalogUrl() const {
        return baseUrl() + QStringLiteral("/api/refreshProductosPorSucursal");
    }
    QString storeVentaUrl() const { return baseUrl() + QStringLiteral("/api/storeVenta2"); }
    QString ventasHistorialUrl() const { return baseUrl() + QStringLiteral("/api/ventas/historial"); }
    QString ventasAnularUrl() const { return baseUrl() + QStringLiteral("/api/ventas/anular"); }
    QString ventasConfirmarEfectivoUrl() const {
        return baseUrl() + QStringLiteral("/api/ventas/confirmar-efectivo");
    }
    QString cajaActivaUrl() const { return baseUrl() + QStringLiteral("/api/caja/turno-activo"); }
    QString cajaAperturaUrl() const { return baseUrl() + QStringLiteral("/api/caja/apertura"); }
    QString cajaCierreUrl() const { return baseUrl() + QStringLiteral("/api/caja/cierre"); }
    QString cajaMovimientoUrl() const { return baseUrl() + QStringLiteral("/api/caja/movimiento"); }
    QString cuentasCorrientesUrl() const { return baseUrl() + QStringLiteral("/api/cuentas-corrientes"); }
    QString cuentasCorrientesRapidoUrl() const {
        return baseUrl() + QStringLiteral("/api/cuentas-corrientes/rapido");
    }
    QString cuentasCorrientesAbonoUrl() const {
        return baseUrl() + QStringLiteral("/api/cuentas-corrientes/abono");
    }
    QString pagosDisponiblesUrl() const { return baseUrl() + QStringLiteral("/api/v1/pagos/disponibles"); }
    QString pagosIniciarUrl() const { return baseUrl() + QStringLiteral("/api/v1/pagos/iniciar"); }
    QString pagosEstadoUrl() const { return baseUrl() + QStringLiteral("/api/v1/pagos/estado"); }
    QString pagosCancelarUrl() const { return baseUrl() + QStringLiteral("/api/v1/pagos/cancelar"); }
    QString pagosBancoEstadoConfirmarUrl() const {
        return baseUrl() + QStringLiteral("/api/v1/pagos/bancoestado/confirmar");
    }
    QString pagosProsegurConfirmarUrl() const {
        return baseUrl() + QStringLiteral("/api/v1/pagos/prosegur/confirmar");
    }

    // Picture addresses: the name is sent as one path segment ("a b/c.png" -> "a%20b%2Fc.png");
    // an absent or empty name gives the empty text.
    QString getLogoUrl(const std::optional<QString>& nombre) const;
    QString getBannerUrl(const std::optional<QString>& nombre) const;
    QString getLeftBarBgUrl(const QString& nombre) const;
    QString getProductoImagenUrl(const std::optional<QString>& nombre) const;

private:
    QString pictureUrl(const QString& folder, const QString& nombre) const;

    QString m_baseUrl;
};

} // namespace orvia
