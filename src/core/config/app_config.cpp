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

QString& currentBaseUrl() {
    static QString url = AppConfig::defaultBaseUrl();
    return url;
}

// A file name from the catalogue cannot climb folders or add a query: it is one encoded segment.
QString pictureUrl(const QString& folder, const QString& nombre) {
    if (nombre.isEmpty())
        return QString();
    return AppConfig::baseUrl() + folder + QString::fromLatin1(QUrl::toPercentEncoding(nombre));
}

bool baseUrlFromEnvironment() {
    return !qEnvironmentVariable("ORVIA_BASE_URL").trimmed().isEmpty();
}
} // namespace

QString AppConfig::defaultBaseUrl() {
    if (baseUrlFromEnvironment())
        return stripTrailingSlashes(qEnvironmentVariable("ORVIA_BASE_URL"));
    return stripTrailingSlashes(QStringLiteral(ORVIA_DEFAULT_BASE_URL));
}

QString AppConfig::baseUrl() {
    return currentBaseUrl();
}

void AppConfig::setBaseUrl(const QString& url) {
    currentBaseUrl() = stripTrailingSlashes(url);
}

bool AppConfig::isValidBaseUrl(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) &&
           !u.host().isEmpty();
}

void AppConfig::applyStartupBaseUrl(const std::optional<QString>& storedCustomUrl) {
    setBaseUrl(defaultBaseUrl());
    // A server named in the environment is this run's choice (a deployment, the demo on a fresh
    // port): an address stored by an earlier run must not send it elsewhere.
    if (!baseUrlFromEnvironment() && storedCustomUrl && isValidBaseUrl(*storedCustomUrl))
        setBaseUrl(*storedCustomUrl);
}

QString AppConfig::getLogoUrl(const std::optional<QString>& nombre) {
    return pictureUrl(QStringLiteral("/img/logos/"), nombre.value_or(QString()));
}

QString AppConfig::getBannerUrl(const std::optional<QString>& nombre) {
    return pictureUrl(QStringLiteral("/img/banners/"), nombre.value_or(QString()));
}

QString AppConfig::getLeftBarBgUrl(const QString& nombre) {
    return pictureUrl(QStringLiteral("/img/leftBars/"), nombre);
}

QString AppConfig::getProductoImagenUrl(const std::optional<QString>& nombre) {
    return pictureUrl(QStringLiteral("/img/productos/"), nombre.value_or(QString()));
}

} // namespace orvia
