/*
 * Translates a closed shift into display data without changing it or asking any service.
 * buildZRows() lists takings, tips, the framed tax block, cash movements and the cash count in
 * that order, and buildZResultado() classifies the difference. Both share the same money helpers,
 * so a missing count figure reads the same in the rows and in the result box.
 */
#include "viewmodels/shift/cierre_z_rows.h"

#include "core/utils/app_formatters.h"
#include "viewmodels/common/palette.h"

namespace orvia {

namespace {

const QString kSinDatoServidor = QStringLiteral("Sin dato del servidor");

QString optionalMoney(std::optional<double> amount) {
    return AppFormatters::formatCurrency(amount);
}

// Tests whether there is a figure, not its size: a stored 0 is formatted as money, and only an
// absent value gives the missing text.
QString moneyOrMissing(std::optional<double> amount) {
    return amount ? optionalMoney(amount) : kSinDatoServidor;
}

// The default colour is an invalid QColor, which ZRow reads as the ordinary text colour.
ZRow row(const QString& label, const QString& value, bool bold = false, QColor color = {}) {
    ZRow r;
    r.label = label;
    r.value = value;
    r.bold = bold;
    r.textColor = color;
    return r;
}

} // namespace

QList<ZRow> buildZRows(const TurnoModel& t) {
    QList<ZRow> rows;
    rows << row(QStringLiteral("Fondo Inicial Apertura:"), optionalMoney(t.montoApertura))
         << row(QStringLiteral("Ventas en Efectivo:"), optionalMoney(t.totalVentasEfectivo))
         << row(QStringLiteral("Ventas con Tarjetas / Débito:"), optionalMoney(t.totalVentasTarjeta))
         << row(QStringLiteral("Ventas con Transferencias:"), optionalMoney(t.totalVentasTransferencia));
    // Either figure is enough: two cheques with a total of 0 still give a row labelled "(2)".
    if (t.totalVentasCheque > 0 || t.cantidadCheques > 0)
        rows << row(QStringLiteral("Ventas con Cheques (") + QString::number(t.cantidadCheques) +
                        QStringLiteral("):"),
                    optionalMoney(t.totalVentasCheque));
    if (t.totalVentasCortesia > 0 || t.cantidadCortesias > 0)
        rows << row(QStringLiteral("Cortesías de la Casa (") + QString::number(t.cantidadCortesias) +
                        QStringLiteral("):"),
                    optionalMoney(t.totalVentasCortesia) + QStringLiteral(" (Gratis)"));
    // There is no count to go by here, so the amount alone decides.
    if (t.totalVentasOtros > 0)
        rows << row(QStringLiteral("Otros Medios:"), optionalMoney(t.totalVentasOtros));

    // The cash and card split appears only under a positive total; within the block either line
    // may be 0. Only the heading row carries the divider, which keeps the three together.
    if (t.totalPropinas > 0) {
        ZRow propinas = row(QStringLiteral("Propinas Recaudadas:"), optionalMoney(t.totalPropinas), true);
        propinas.dividerBefore = true;
        rows << propinas
             << row(QStringLiteral("  • Propinas Efectivo:"), optionalMoney(t.totalPropinasEfectivo))
             << row(QStringLiteral("  • Propinas Tarjeta:"), optionalMoney(t.totalPropinasTarjeta));
    }

    // Net, VAT and consumption are added one after the other with framed set; a row put between
    // them without the flag would interrupt the block.
    ZRow neto = row(QStringLiteral("Subtotal Neto:"), optionalMoney(t.totalNeto));
    neto.dividerBefore = true;
    neto.framed = true;
    ZRow iva = row(QStringLiteral("I.V.A. (19%):"), optionalMoney(t.totalIva), true);
    iva.framed = true;
    // Not floored: a shift whose tips exceed its takings shows it.
    ZRow consumo =
        row(QStringLiteral("Ventas Consumo (Neto + IVA):"),
            optionalMoney(t.totalConsumo > 0 ? t.totalConsumo : t.totalVentas - t.totalPropinas), true);
    consumo.framed = true;
    rows << neto << iva << consumo;

    // The signs of the two cash movement rows are plain text put before the amount; the figures
    // themselves are not negated.
    rows << row(QStringLiteral("Total Recaudado (Con Propina):"), optionalMoney(t.totalVentas), true)
         << row(QStringLiteral("Total Retiros de Caja Chica:"),
                QStringLiteral("- ") + optionalMoney(t.totalRetirosExtra), false, Palette::RedDark)
         << row(QStringLiteral("Total Ingresos de Caja Chica:"),
                QStringLiteral("+ ") + optionalMoney(t.totalIngresosExtra), false, Palette::Green700);

    // A figure the server did not give is said to be missing, never shown as $0.
    ZRow esperado =
        row(QStringLiteral("Efectivo Esperado en Gaveta:"), moneyOrMissing(t.montoCierreSistema), true);
    esperado.dividerBefore = true;
    rows << esperado
         << row(QStringLiteral("Efectivo Declarado:"), moneyOrMissing(t.montoCierreDeclarado), true);
    return rows;
}

ZResultado buildZResultado(const TurnoModel& t) {
    ZResultado r;
    const std::optional<double> diferencia = t.diferenciaCierre();
    // Handled first because the comparisons below need a value; treating a missing difference as 0
    // would report an exact count.
    if (!diferencia) {
        r.kind = ZResultado::Kind::SinDato;
        r.label = QStringLiteral("DIFERENCIA NO INFORMADA:");
        r.value = kSinDatoServidor;
        r.color = Palette::DeepOrange;
        return r;
    }
    // The value keeps its sign, so a shortage of 1500 is formatted from -1500 beside its label.
    r.value = optionalMoney(*diferencia);
    // There is no tolerance: any difference above 0, even 0.5, counts as a surplus.
    if (*diferencia > 0) {
        r.kind = ZResultado::Kind::Sobrante;
        r.label = QStringLiteral("SOBRANTE:");
        r.color = Palette::Blue700;
    } else if (*diferencia < 0) {
        r.kind = ZResultado::Kind::Faltante;
        r.label = QStringLiteral("FALTANTE:");
        r.color = Palette::RedDark;
    } else {
        r.kind = ZResultado::Kind::Exacta;
        r.label = QStringLiteral("CUADRATURA EXACTA");
        r.color = Palette::Green700;
    }
    return r;
}

} // namespace orvia
