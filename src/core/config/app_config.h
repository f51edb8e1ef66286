#pragma once

#include "core/config/endpoints.h"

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

    // The address of an endpoint on this server.
    QString url(const Endpoint& endpoint) const {
        return baseUrl() + QLatin1String(endpoint.path.data(), qsizetype(endpoint.path.size()));
    }

    QString loginUrl() const { return url(endpoints::kLogin); }
    QString dispositivosRegistrarUrl() const { return url(endpoints::kDispositivosRegistrar); }
    QString dispositivosHeartbeatUrl() const { return url(endpoints::kDispositivosHeartbeat); }
    QString dispositivosPrinterTestResultUrl() const {
        return url(endpoints::kDispositivosPrinterTestResult);
    }
    QString refreshCatalogUrl() const { return url(endpoints::kRefreshCatalogo); }
    QString storeVentaUrl() const { return url(endpoints::kStoreVenta); }
    QString ventasHistorialUrl() const { return url(endpoints::kVentasHistorial); }
    QString ventasAnularUrl() const { return url(endpoints::kVentasAnular); }
    QString ventasConfirmarEfectivoUrl() const { return url(endpoints::kVentasConfirmarEfectivo); }
    QString cajaActivaUrl() const { return url(endpoints::kCajaActiva); }
    QString cajaAperturaUrl() const { return url(endpoints::kCajaApertura); }
    QString cajaCierreUrl() const { return url(endpoints::kCajaCierre); }
    QString cajaMovimientoUrl() const { return url(endpoints::kCajaMovimiento); }
    QString cuentasCorrientesUrl() const { return url(endpoints::kCuentasCorrientes); }
    QString cuentasCorrientesRapidoUrl() const { return url(endpoints::kCuentasCorrientesRapido); }
    QString cuentasCorrientesAbonoUrl() const { return url(endpoints::kCuentasCorrientesAbono); }
    QString pagosDisponiblesUrl() const { return url(endpoints::kPagosDisponibles); }
    QString pagosIniciarUrl() const { return url(endpoints::kPagosIniciar); }
    QString pagosEstadoUrl() const { return url(endpoints::kPagosEstado); }
    QString pagosCancelarUrl() const { return url(endpoints::kPagosCancelar); }
    QString pagosBancoEstadoConfirmarUrl() const { return url(endpoints::kPagosBancoEstadoConfirmar); }
    QString pagosProsegurConfirmarUrl() const { return url(endpoints::kPagosProsegurConfirmar); }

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
