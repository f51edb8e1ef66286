#pragma once

#include "data/models/cart_item_model.h"
#include "data/models/medio_pago.h"
#include "data/models/modo_impresion.h"
#include "data/models/tipo_dte.h"
#include "data/models/turno_model.h"
#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/printer_config.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvia {

class ReceiptBuilder;
struct PrintedQr;

// Deployment settings printed on tax documents.
struct PrinterDocumentSettings {
    // Scheme and host of the e-invoicing service's public lookup page.
    QString consultaDteBaseUrl = QStringLiteral("https://www.dtemite.cl");
    // The tax authority's web address, printed under the stamp.
    QString siiWebUrl = QStringLiteral("www.sii.cl");
};

// What a document takes besides its own values: the paper it goes on, the moment it is printed and
// the pictures already fetched and sized to that paper.
struct DocumentPage {
    PrinterConfig printer{}; // paper width and drawer switch; the test page also names the route
    QDateTime now{};         // printed where the document carries no date of its own
    EscPosProfile profile{}; // what the bitmap encoder may assume of the printer
    PrinterDocumentSettings settings{};
    QImage logo{};   // null: none
    QImage timbre{}; // the sale's tax stamp; null: a QR code takes its place
};

// The customer documents as ESC/POS byte lists, one whole document each, from their values and the
// page. Nothing here waits, downloads or sends. Every member of the argument structs has an
// initializer, so that a designated initializer may leave any of them out without a warning.
class CustomerDocuments {
public:
    CustomerDocuments() = delete;

    // A sale's ticket or tax document.
    struct VentaArgs {
        QString ciudad{};
        QString direccion{};
        std::optional<QString> folio{}; // absent for an internal ticket
        QList<CartItemModel> items{};
        std::optional<QString> logoUrl{};
        double iva = 0;  // 0 or less: derived from the total
        double neto = 0; // 0 or less: derived from the total
        double propina = 0;
        double total = 0; // VAT included, tip excluded
        MedioPago medioPago = MedioPago::Efectivo;
        QString cajero{};
        QString empresaNombre{};
        std::optional<QString> linkPdf{};
        QString empresaRut{};
        TipoDte tipoDte = TipoDte::Ticket;
        std::optional<qint64> ventaId{};
        std::optional<QString> codigoAutorizacion{};
        bool esAnulada = false;
        bool esReimpresion = false;
        std::optional<QString> fechaCustom{}; // printed instead of the current moment
        std::optional<QString> gateway{};
        QString modoImpresionDte = textoDe(ModoImpresion::TicketLocal); // as the answer gave it
        double montoPagado = 0;
        std::optional<QString> numeroOperacion{};
        std::optional<Json> receptorFactura{};
        std::optional<QString> tarjetaTipo{};
        std::optional<QString> ultimosDigitos{};
        double vuelto = 0;
    };

    // A table's pre-bill.
    struct PrecuentaArgs {
        QString ciudad{};
        QString direccion{};
        Json items = Json::array(); // maps with "cantidad", "nombre", "monto", "cambios", ...
        std::optional<QString> logoUrl{};
        std::optional<QString> cliente{};
        double propinaSugerida = 0;
        double total = 0;
        double totalConPropina = 0;
        QString empresaNombre{};
        QString mesaNumero{};
        QString empresaRut{};
    };

    // A closed shift's Z report.
    struct CierreZArgs {
        std::optional<QString> logoUrl{};
        QString cajero{};
        QString empresaNombre{};
        QString sucursal{};
        QString empresaRut{};
        TurnoModel turno{};
    };

    // The receipt of a payment into a customer's credit account.
    struct AbonoArgs {
        QString ciudad{};
        QString direccion{};
        QString medio{}; // "efectivo", "tarjeta" or "transferencia"
        QString cajero{};
        QString cliente{};
        double montoAbonado = 0;
        double saldoAnterior = 0;
        double saldoNuevo = 0;
        QString empresaNombre{};
        std::optional<QString> detalle{};
        std::optional<QString> clienteRut{};
    };

    // The printer test page.
    struct PruebaArgs {
        std::optional<QString> logoUrl{};
        QString empresaNombre{};
    };

    // The approval voucher of a payment taken by the BCI Pagos terminal.
    struct VoucherBciArgs {
        std::optional<QString> codigoAutorizacion{};
        std::optional<QString> folio{};
        std::optional<QString> numeroOperacion{};
        std::optional<QString> tarjetaTipo{};
        std::optional<QString> ultimosDigitos{};
        double monto = 0;
    };

    static QByteArray venta(const VentaArgs& v, const DocumentPage& page);
    static QByteArray precuenta(const PrecuentaArgs& a, const DocumentPage& page);
    static QByteArray cierreZ(const CierreZArgs& a, const DocumentPage& page);
    static QByteArray comprobanteAbono(const AbonoArgs& a, const DocumentPage& page);
    static QByteArray prueba(const PruebaArgs& a, const DocumentPage& page);
    static QByteArray voucherBci(const VoucherBciArgs& a, const DocumentPage& page);
    // Empty when the text has no printable line.
    static QByteArray voucherBancoEstado(const QString& voucher, const DocumentPage& page);

    // The lines of a card terminal's voucher text, normalised and wrapped to the paper.
    static QStringList formatVoucherLines(const QString& text, int width);

    // Whether a sale's document closes with the stamp cut out of its PDF, when that stamp is found.
    static bool wantsTimbre(const VentaArgs& v);

private:
    // The issuer's name in bold upper case, then its tax id, address and city where given, centred.
    static void appendIssuer(ReceiptBuilder& b, const QString& nombre, const QString& rut,
                             const QString& direccion, const QString& ciudad);
    static void appendLogo(ReceiptBuilder& b, const DocumentPage& page);
    // The code's picture, or the printer's own code of its text at nativeModule.
    static void appendQr(ReceiptBuilder& b, const PrintedQr& code, int nativeModule,
                         const DocumentPage& page);
};

} // namespace orvia
