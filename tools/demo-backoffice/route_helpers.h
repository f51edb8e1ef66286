#pragma once

// The one set of request readers and replies of every demo route. Numbers arrive as JSON numbers
// or as text; every route reads them here, so all of them accept the same forms.

#include "demo_server.h"

#include <QDateTime>
#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace orvia::demo::routes {

// A sale's payment mean as the back office numbers it in "medio" and "medio_pago".
inline constexpr qint64 kMedioEfectivo = 1;
inline constexpr qint64 kMedioTarjeta = 2;
inline constexpr qint64 kMedioTransferencia = 3;
inline constexpr qint64 kMedioCredito = 4; // on the customer's account
inline constexpr qint64 kMedioCheque = 5;
inline constexpr qint64 kMedioCortesia = 6;

// The mean of a payment to a customer's account, in text ("medio_pago").
inline constexpr char16_t kAbonoEfectivo[] = u"efectivo";
inline constexpr char16_t kAbonoTarjeta[] = u"tarjeta";
inline constexpr char16_t kAbonoTransferencia[] = u"transferencia";

// {"success": false, "message": text} with the status.
inline Reply refused(int status, const char* text) {
    return Reply::json(Json{{"success", false}, {"message", text}}, status);
}
inline Reply refused(int status, const QString& text) {
    return Reply::json(Json{{"success", false}, {"message", text.toStdString()}}, status);
}

// The request body as an object; anything else reads as an empty one.
inline Json bodyOf(const Request& req) {
    Json b = req.json();
    return b.is_object() ? b : Json::object();
}

// The value under key, or null when obj is no object or lacks it.
inline Json valueAt(const Json& obj, const char* key) {
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? Json(nullptr) : *it;
}

// Text of a value: strings as they are, null as empty, other values as JSON text.
inline QString text(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return QString();
    return QString::fromStdString(v.dump());
}
inline QString textAt(const Json& obj, const char* key) {
    return text(valueAt(obj, key));
}

// A whole number from a JSON number without fraction or from text holding one ("12", " 12 ",
// "12.0"); none for anything else.
inline std::optional<qint64> whole(const Json& v) {
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())
                   ? std::optional<qint64>(qint64(v.get<std::uint64_t>()))
                   : std::nullopt;
    double d = 0;
    if (v.is_number_float()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        bool ok = false;
        const QString t = text(v).trimmed();
        const qint64 n = t.toLongLong(&ok);
        if (ok)
            return n;
        d = t.toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) >= 9.2e18)
        return std::nullopt;
    return qint64(d);
}
inline std::optional<qint64> wholeAt(const Json& obj, const char* key) {
    return whole(valueAt(obj, key));
}

// A finite amount from a JSON number or from text holding one; none for anything else.
inline std::optional<double> amount(const Json& v) {
    double d = 0;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        bool ok = false;
        d = text(v).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}
inline std::optional<double> amountAt(const Json& obj, const char* key) {
    return amount(valueAt(obj, key));
}

// Local time as the demo writes it in every record.
inline const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
inline std::string now() {
    return QDateTime::currentDateTime().toString(kStampFormat).toStdString();
}

// False when the request carries no known token; accepts all while no login is wired.
inline bool authorized(const DemoServer& s, const Request& req) {
    return !s.currentUser || !s.currentUser(req).is_null();
}

// Registers a route whose handler runs only for a logged-in request, with the request and its
// body; any other request is refused with the text given.
template <typename F>
void routeWithLogin(DemoServer& s, const QByteArray& method, const QString& path, F handler,
                    const char* refusal = "No autenticado.") {
    s.route(method, path, [&s, handler = std::move(handler), refusal](const Request& req) -> Reply {
        if (!authorized(s, req))
            return refused(401, refusal);
        return handler(req, bodyOf(req));
    });
}

} // namespace orvia::demo::routes
