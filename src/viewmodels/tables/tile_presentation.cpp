/*
 * Turns a table and the current time into what its tile shows: state, colours, shape, badge and
 * bottom text. estadoOf() picks the state first, and of() derives the rest from it; MesasViewModel
 * counts tables with the same function, so tiles and counters agree.
 */
#include "viewmodels/tables/tile_presentation.h"

#include "core/utils/app_formatters.h"
#include "viewmodels/common/palette.h"

namespace orvia {

TilePresentation::Estado TilePresentation::estadoOf(const MesaModel& mesa) {
    // The order is the priority: a table that answers yes to more than one question takes the
    // first state.
    if (mesa.isPrecuenta())
        return Estado::Precuenta;
    if (mesa.isOcupada())
        return Estado::Ocupada;
    if (mesa.isReservada())
        return Estado::Reservada;
    // A state the terminal does not know is handled as taken when tapped (it opens the order
    // sheet), so it is drawn and counted as taken, never as free.
    return mesa.isDisponible() ? Estado::Libre : Estado::Ocupada;
}

// Minutes are not padded: 59 gives "59m", 60 gives "1h0m" and 125 gives "2h5m".
QString TilePresentation::elapsedText(qint64 minutes) {
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    return QString::number(minutes / 60) + QLatin1Char('h') + QString::number(minutes % 60) +
           QLatin1Char('m');
}

TilePresentation TilePresentation::of(const MesaModel& mesa, const QDateTime& now) {
    TilePresentation t;
    t.estado = estadoOf(mesa);
    switch (t.estado) {
    case Estado::Precuenta:
        t.label = QStringLiteral("PRE-CTA");
        t.background = Palette::Purple50;
        t.main = Palette::Purple600;
        t.dark = Palette::Purple700;
        break;
    case Estado::Ocupada:
        t.label = QStringLiteral("OCUPADA");
        t.background = Palette::Blue50;
        t.main = Palette::Blue600;
        t.dark = Palette::RoyalBlue;
        break;
    case Estado::Reservada:
        t.label = QStringLiteral("RESERVA");
        t.background = Palette::Amber50;
        t.main = Palette::Amber600;
        t.dark = Palette::Amber700;
        break;
    case Estado::Libre:
        t.label = QStringLiteral("LIBRE");
        t.background = Palette::White;
        t.main = Palette::Emerald500;
        t.dark = Palette::ForestGreen;
        break;
    }
    if (mesa.forma == QLatin1String("redonda"))
        t.forma = Forma::Redonda;
    else if (mesa.forma == QLatin1String("rectangular"))
        t.forma = Forma::Rectangular;
    // Size and chairs follow the shape alone, not the capacity: 135 by 92 with 8 chairs when
    // rectangular, otherwise 92 by 92 with 4.
    t.size = QSizeF(t.forma == Forma::Rectangular ? 135 : 92, 92);
    t.chairs = t.forma == Forma::Rectangular ? 8 : 4;

    const ComandaModel* comanda = mesa.comandaActiva.get();
    if (comanda && comanda->fechaApertura && comanda->fechaApertura->isValid()) {
        const qint64 secs = comanda->fechaApertura->secsTo(now);
        // An opening time ahead of this clock counts as zero minutes instead of a negative time;
        // 90 seconds give "1m".
        t.elapsed = elapsedText(secs > 0 ? secs / 60 : 0);
    }
    const bool enServicio = t.estado == Estado::Ocupada || t.estado == Estado::Precuenta;
    t.borderWidth = enServicio ? 2.0 : 1.4;
    // Diners of the order while in service, otherwise the seats. A taken table without order data
    // also falls back to its seats.
    t.personas = enServicio && comanda ? comanda->comensales : mesa.capacidad;
    // Only a taken table shows its time here, or its state when no valid opening time is known.
    if (t.estado == Estado::Precuenta)
        t.badge = QStringLiteral("PRE-CTA");
    else if (t.estado == Estado::Ocupada)
        t.badge = t.elapsed.isEmpty() ? QStringLiteral("OCUPADA") : t.elapsed;
    else
        t.badge = t.label;
    t.numero = mesa.numero.toUpper();
    if (enServicio) {
        // In service without order data the total is shown as zero, not left blank.
        t.bottom = AppFormatters::formatCurrency(comanda ? comanda->total : 0.0);
        t.bottomIsTotal = true;
    } else {
        t.bottom = t.forma == Forma::Redonda ? QStringLiteral("LIBRE") : QStringLiteral("DISPONIBLE");
    }
    return t;
}

} // namespace orvia
