#pragma once

#include "core/utils/json_reader.h"
#include "data/models/venta_por_confirmar.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvia {

// A payment a terminal took, or may have taken, that no stored sale holds: the session ended while
// the terminal was charging or before the sale was posted. It is kept on disk until the cashier has
// read, at the counter, what happened and what to do.
struct PagoPendienteModel {
    // Ninguno: a sale whose outcome is unknown, paid without a terminal.
    enum class Terminal { Nube, Serial, Maquina, Ninguno };
    enum class Estado {
        EnCurso,    // the terminal had not answered yet
        Aprobado,   // approved, and the terminal cannot undo it from here
        PorAnular,  // a cloud charge, cancelled with the next login
        Anulado,    // cancelled on the terminal, or the machine gave the money back
        SinCobro,   // the terminal took no money
        Dudoso,     // a cancel the peer did not confirm, or a sale post whose outcome is unknown
        Registrado, // the sale was stored after all
    };

    QString id;
    Terminal terminal = Terminal::Nube;
    QString gateway;
    double monto = 0;
    qint64 sucursalId = 0;
    std::optional<QString> traceId;    // the back office's charge
    std::optional<QString> terminalId; // the cloud terminal the server chose
    std::optional<QString> operacion;  // the machine's operation id, the card terminal's number
    std::optional<QString> codigoAutorizacion;
    double aDevolver = 0; // cash machine: the cash the customer must get back
    QString origen;       // "Mostrador", "Mesa 4"
    QDateTime creado;
    Estado estado = Estado::EnCurso;
    QStringList acciones; // what was done, oldest first, each with its time
    // The sale post whose outcome is unknown: posted again with its key before anything is
    // cancelled. Gone once the server has answered it.
    std::optional<VentaPorConfirmar> venta;
    // The sale being made as it stood when last written (its key, state, request, approval, form
    // and the cart lines or table order it froze), so a restart or a new login takes it up again.
    // An object; none in records written before it was kept.
    std::optional<Json> enCurso;

    // Adds a step to what was done, stamped with the local time.
    void anotar(const QString& accion, const QDateTime& cuando = QDateTime::currentDateTime());

    // "Tarjeta (Transbank) · $ 18.000 · Mostrador · 16/12/2026 14:52"
    QString titulo() const;
    // The latest state in words, and what the cashier must do now.
    QString queHacer() const;

    Json toJson() const;
    // None for anything that is not a record of this kind (no id, an unknown terminal or state).
    static std::optional<PagoPendienteModel> fromJson(const Json& value);
    // The list as stored; elements that are not records are dropped.
    static QList<PagoPendienteModel> listFromJson(const Json& value);
};

} // namespace orvia
