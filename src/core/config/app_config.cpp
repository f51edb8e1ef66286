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

// A picture name from the server is one path segment: "/", "?", "#", blanks and accents are escaped
// so a name can neither reach another folder nor cut the address short.
QString pictureUrl(const QString& folder, const QString& nombre) {
    // "." and ".." alone would be read as the folder itself or its parent.
    const bool dotsOnly = nombre == QLatin1String(".") || nombre == QLatin1String("..");
    return AppConfig::baseUrl() + folder +
           QString::fromLatin1(QUrl::toPercentEncoding(nombre, {}, dotsOnly ? "." : ""));
}

QString& currentBaseUrl() {
    static QString url = AppConfig::defaultBaseUrl();
    return url;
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
    if (!nombre || nombre->isEmpty())
        return QString();
    return pictureUrl(QStringLiteral("/img/logos/"), *nombre);
}

QString AppConfig::getBannerUrl(const std::optional<QString>& nombre) {
    if (!nombre || nombre->isEmpty())
        return QString();
    return pictureUrl(QStringLiteral("/img/banners/"), *nombre);
}

QString AppConfig::getLeftBarBgUrl(const QString& nombre) {
    if (nombre.isEmpty())
        return QString();
    return pictureUrl(QStringLiteral("/img/leftBars/"), nombre);
}

QString AppConfig::getProductImageUrl(const std::optional<QString>& nombre) {
    if (!nombre || nombre->isEmpty())
        return QString();
    return pictureUrl(QStringLiteral("/img/productos/"), *nombre);
}

} // namespace orvia
