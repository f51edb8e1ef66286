#pragma once

// What the Z report screen shows of a closed shift, as plain data: its label and value rows and
// the box with the result of the count.

#include "data/models/turno_model.h"

#include <QColor>
#include <QList>
#include <QString>

namespace orvia {

struct ZRow {
    QString label;
    QString value;
    bool bold = false;
    QColor textColor;           // invalid: the dark text colour
    bool dividerBefore = false; // a line separates it from the row above
    bool framed = false;        // part of the framed block of net, VAT and consumption

    bool operator==(const ZRow&) const = default;
};

// The rows in the order they are shown; the optional ones (cheques, courtesies, other means, tips)
// only when the shift has them.
QList<ZRow> buildZRows(const TurnoModel& turno);

struct ZResultado {
    enum class Kind { Exacta, Sobrante, Faltante, SinDato };
    Kind kind = Kind::SinDato;
    QString label;
    QString value;
    QColor color;

    bool operator==(const ZResultado&) const = default;
};

// The result of the count: the server's difference, else declared minus expected cash; an answer
// with neither says the figure is missing rather than showing an exact count.
ZResultado buildZResultado(const TurnoModel& turno);

} // namespace orvia
