#include "core/config/app_config.h"

#include <QUrl>

namespace orvia {

namespace {
QString stripTrailingSlashes(QString url) {
    url = url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

bool baseUrlFromEnvironment() {
    return !qEnvironmentVariable("ORVIA_BASE_URL").trimmed().isEmpty();
}
} // namespace

AppConfig::AppConfig(const QString& baseUrl) : m_baseUrl(stripTrailingSlashes(baseUrl)) {}

// A file name from the catalogue cannot climb folders or add a query: it is one encoded segment.
QString AppConfig::pictureUrl(const QString& folder, const QString& nombre) const {
    if (nombre.isEmpty())
        return QString();
    return baseUrl() + folder + QString::fromLatin1(QUrl::toPercentEncoding(nombre));
}

QString AppConfig::defaultBaseUrl() {
    if (baseUrlFromEnvironment())
        return stripTrailingSlashes(qEnvironmentVariable("ORVIA_BASE_URL"));
    return stripTrailingSlashes(QStringLiteral(ORVIA_DEFAULT_BASE_URL));
}

void AppConfig::setBaseUrl(const QString& url) {
    m_baseUrl = stripTrailingSlashes(url);
}

bool AppConfig::isValidBaseUrl(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) &&
           !u.host().isEmpty();
}

QString AppConfig::startupBaseUrl(const std::optional<QString>& storedCustomUrl) {
    // A server named in the environment is this run's choice (a deployment, the demo on a fresh
    // port): an address stored by an earlier run must not send it elsewhere.
    if (!baseUrlFromEnvironment() && storedCustomUrl && isValidBaseUrl(*storedCustomUrl))
        return stripTrailingSlashes(*storedCustomUrl);
    return defaultBaseUrl();
}

QString AppConfig::getLogoUrl(const std::optional<QString>& nombre) const {
    return pictureUrl(QStringLiteral("/img/logos/"), nombre.value_or(QString()));
}

QString AppConfig::getBannerUrl(const std::optional<QString>& nombre) const {
    return pictureUrl(QStringLiteral("/img/banners/"), nombre.value_or(QString()));
}

QString AppConfig::getLeftBarBgUrl(const QString& nombre) const {
    return pictureUrl(QStringLiteral("/img/leftBars/"), nombre);
}

QString AppConfig::getProductoImagenUrl(const std::optional<QString>& nombre) const {
    return pictureUrl(QStringLiteral("/img/productos/"), nombre.value_or(QString()));
}

} // namespace orvia
