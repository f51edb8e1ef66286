#include "data/services/print_document_support.h"

#include "core/utils/app_formatters.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace orvia::printdoc {

QCoro::Task<Download> httpGet(QString url, int timeoutMs) {
    Download out;
    // Only web addresses: a link from the server never reads a local file.
    const QUrl u(url);
    if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https"))) {
        out.error = QStringLiteral("dirección no válida: ") + url;
        co_return out;
    }
    QNetworkAccessManager nam;
    QNetworkRequest request{u};
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QNetworkReply* raw = reply.get();
    QObject::connect(&timer, &QTimer::timeout, raw, [raw, &timedOut] {
        timedOut = true;
        raw->abort();
    });
    timer.start(timeoutMs);
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    timer.stop();
    out.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) {
        out.error = QStringLiteral("tiempo de espera agotado (%1 ms)").arg(timeoutMs);
        out.status = 0;
    } else if (out.status == 0 || (raw->error() != QNetworkReply::NoError && int(raw->error()) < 200)) {
        // Below 200 the error is the connection's: a body cut short is no picture or document.
        out.error = raw->errorString();
        if (out.error.isEmpty())
            out.error = QStringLiteral("sin respuesta del servidor");
        out.status = 0;
    } else {
        out.body = raw->readAll();
    }
    co_return out;
}

QString textForm(const Json& value) {
    if (value.is_null())
        return {};
    return json::toText(value);
}

QString saleModifierText(const Json& entry) {
    if (!entry.is_object())
        return textForm(entry);
    const QString nombre = json::text(entry, {"nombre"});
    const QString cambio = json::text(entry, {"cambio"});
    double precio = 0;
    if (const Json* p = json::firstPresent(entry, {"precio"}))
        precio = json::parseDecimalText(json::toText(*p)).value_or(0.0);
    const QString nota =
        precio > 0 ? QStringLiteral(" (+") + AppFormatters::formatCurrency(precio) + u')' : QString();
    if (!nombre.isEmpty() && !cambio.isEmpty())
        return nombre + QStringLiteral(": ") + cambio + nota;
    if (!cambio.isEmpty())
        return cambio + nota;
    if (!nombre.isEmpty())
        return nombre + nota;
    QStringList pairs;
    for (const auto& [key, value] : entry.items())
        pairs.append(QString::fromStdString(key) + QStringLiteral(": ") + json::toText(value));
    return pairs.join(QStringLiteral(", "));
}

QString additionText(const Json& entry, bool withTitulo) {
    if (!entry.is_object())
        return textForm(entry);
    const Json* v =
        withTitulo ? json::firstPresent(entry, {"nombre", "titulo"}) : json::firstPresent(entry, {"nombre"});
    if (v)
        return json::toText(*v);
    QStringList values;
    for (const auto& [key, value] : entry.items())
        values.append(json::toText(value));
    return values.join(u' ');
}

} // namespace orvia::printdoc
