#pragma once

// Pieces shared by the customer documents of PrinterService: downloads with a total time limit
// and the texts of a line's modifiers and additions.

#include "core/utils/json_reader.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace orvia::printdoc {

struct Download {
    int status = 0; // HTTP status, 0 when no answer came
    QByteArray body;
    QString error; // set on time-out and network failures
    bool failed() const { return !error.isEmpty(); }
};

// GET of an http(s) address with a limit on the whole transfer; never throws.
QCoro::Task<Download> httpGet(QString url, int timeoutMs);

// Text form of a value inside a line's customisation; null gives an empty text.
QString textForm(const Json& value);

// A sale line's modifier: "nombre: cambio (+$ 500)", or the map's pairs, or the value's text.
QString saleModifierText(const Json& entry);
// An addition: the map's "nombre", else "titulo" (when withTitulo), else its values joined by blanks.
QString additionText(const Json& entry, bool withTitulo);

} // namespace orvia::printdoc
