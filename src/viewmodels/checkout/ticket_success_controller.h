#pragma once

// The sale success dialog without its widgets: the summary rows it shows and the print procedure
// (the official PDF with the terminal's vouchers, else the local ticket and the voucher text).

#include "data/models/cart_item_model.h"
#include "data/models/medio_pago.h"
#include "data/models/venta_result_model.h"
#include "viewmodels/common/emisor.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace orvia {

class PrinterService;

// What the checkout hands the success dialog once the server accepted the sale.
struct TicketSuccessArgs {
    VentaResultModel venta;
    MedioPago medio = MedioPago::Efectivo;
    double montoPagado = 0;
    double vuelto = 0;
    double subtotal = 0; // 0 for a courtesy
    double neto = 0;
    double iva = 0;
    double propina = 0;
    // The cart's value; a courtesy shows it as what the house gave away.
    double valorConsumo = 0;
    QList<CartItemModel> items;
    std::optional<Json> receptor;
    std::optional<QString> gateway;
    std::optional<QString> numeroOperacion;
    std::optional<QString> codigoAutorizacion;
    std::optional<QString> ultimosDigitos;
    std::optional<QString> tarjetaTipo;
    std::optional<QString> voucher;
};

class TicketSuccessController : public QObject {
    Q_OBJECT
public:
    struct Fila {
        QString label;
        QString value;
        bool bold = false;
        QColor color;         // invalid: the default text colour
        bool divider = false; // a divider line instead of a row
    };

    TicketSuccessController(TicketSuccessArgs args, PrinterService* printer,
                            std::function<TicketIssuer()> issuer, QObject* parent = nullptr);

    const TicketSuccessArgs& args() const { return m_args; }
    bool esCortesia() const { return m_args.medio == MedioPago::Cortesia; }
    QString titulo() const;
    QString subtitulo() const;
    QString documento() const;
    QList<Fila> filas() const;
    bool muestraPdf() const;
    QString lineaImprimiendo() const;

    bool imprimiendo() const { return m_printing; }
    int impresiones() const { return m_prints; }

    // One print at a time; a press while printing does nothing. Answers whether the receipt (the
    // official PDF or the local ticket) was printed; nothing when the press was ignored.
    QCoro::Task<std::optional<bool>> imprimirTicket();
    // The automatic print when the printer is enabled with automatic printing on.
    bool imprimeSolo() const;

    static inline const QString kErrorImpresion =
        QStringLiteral("No se pudo imprimir el ticket. Verifique la impresora.");

signals:
    void changed();

private:
    TicketSuccessArgs m_args;
    PrinterService* m_printer;
    std::function<TicketIssuer()> m_issuer;
    bool m_printing = false;
    int m_prints = 0; // receipts printed; every one after the first is a copy
};

} // namespace orvia
