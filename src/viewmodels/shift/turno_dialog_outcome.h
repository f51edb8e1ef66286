#pragma once

// What a shift dialog does once one of its actions is over: the notice it shows, whether it closes,
// and whether the opener's refresh runs after it closed. The controllers answer it, the dialogs
// carry it out.

#include <QColor>
#include <QString>
#include <optional>

namespace orvia {

struct TurnoDialogOutcome {
    enum class Kind {
        Ignored, // nothing to do: a second press while a request runs, no branch, no closed shift
        Refused, // a check before the request failed; nothing was sent
        Failed,  // the server (or the printer) said no; the dialog stays with what was typed
        Done,    // it went through
        Dropped, // the answer came after the dialog had closed: no notice, no refresh
    };

    Kind kind = Kind::Ignored;
    QString message; // empty: no notice
    QColor color;    // the notice's background; invalid: the ordinary dark notice
    int durationMs = 4000;
    bool close = false;   // the dialog closes
    bool refresh = false; // after closing, the opener's refresh runs (not awaited)

    static TurnoDialogOutcome of(Kind kind, QString message = {}, QColor color = {}) {
        TurnoDialogOutcome o;
        o.kind = kind;
        o.message = std::move(message);
        o.color = color;
        return o;
    }
    // The view model's error text, or the dialog's own when it has none.
    static QString errorOr(const std::optional<QString>& error, const QString& fallback) {
        return error && !error->isEmpty() ? *error : fallback;
    }
};

} // namespace orvia
