#pragma once

// What a table's tile shows, worked out from the table and the current time alone.

#include "data/models/mesa_model.h"

#include <QColor>
#include <QDateTime>
#include <QSizeF>
#include <QString>

namespace orvia {

struct TilePresentation {
    enum class Estado { Precuenta, Ocupada, Reservada, Libre };
    enum class Forma { Cuadrada, Redonda, Rectangular };

    Estado estado = Estado::Libre;
    Forma forma = Forma::Cuadrada;
    QString label;     // "PRE-CTA", "OCUPADA", "RESERVA", "LIBRE"
    QColor background; // body fill
    QColor main;       // border, chairs, badge, total
    QColor dark;       // label text, round tiles' dot and people
    QString elapsed;   // "45m", "1h5m"; empty without an opened order
    qint64 personas = 0;
    QString badge;  // the state text of square and rectangular tiles
    QString numero; // upper case
    QString bottom; // "DISPONIBLE" / "LIBRE" or the order's total
    bool bottomIsTotal = false;
    int chairs = 4;
    QSizeF size; // the tile on the plan
    double borderWidth = 1.4;

    static TilePresentation of(const MesaModel& mesa, const QDateTime& now);
    // "45m" up to 59 minutes, then "1h5m".
    static QString elapsedText(qint64 minutes);
    static Estado estadoOf(const MesaModel& mesa);
};

} // namespace orvia
