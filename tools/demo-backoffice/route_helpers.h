#pragma once

// Small readers and replies shared by the shift and account routes.

#include "demo_server.h"

#include <QDateTime>
#include <cmath>
#include <optional>
#include <string>

namespace orvia::demo::routes {

inline Reply refused(int status, const char* text) {
    return Reply::json(Json{{"success", false}, {"message", text}}, status);
}

// The request body as an object; anything else reads as an empty one.
inline Json bodyOf(const Request& req) {
    Json b = req.json();
    return b.is_object() ? b : Json::object();
}

// Whole number from a number or numeric text.
inline std::optional<qint64> whole(const Json& v) {
    if (v.is_number_integer() || v.is_number_unsigned())
        return v.get<qint64>();
    if (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>())
        return qint64(v.get<double>());
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

inline std::optional<qint64> wholeAt(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? std::nullopt : whole(*it);
}

// A finite amount from a number or numeric text.
inline std::optional<double> amount(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end())
        return std::nullopt;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

inline std::string now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// False when the request carries no known token; accepts all while no login is wired.
inline bool authorized(const DemoServer& s, const Request& req) {
    return !s.currentUser || !s.currentUser(req).is_null();
}

} // namespace orvia::demo::routes
