#pragma once

#include "data/models/cart_item_model.h"
#include "data/models/turno_model.h"
#include "data/services/bounded_download.h"
#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/printer_config.h"
#include "data/services/storage_service.h"
#include "data/services/tcp_raw_sender.h"
#include "platform/official_pdf_printer.h"
#include "platform/print_spooler.h"
#include "platform/usb_port.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orvia {

class ReceiptBuilder;

// A USB device or installed printer offered as receipt printer. An installed printer has its name as
// identifier and product, both ids 0, one configuration and "Puerto: <port>" as manufacturer.
struct UsbDeviceInfo {
    QString identifier;
    int vendorId = 0;
    int productId = 0;
    int configurationCount = 0;
    std::optional<QString> manufacturerName;
    std::optional<QString> productName;

    bool isSpoolerPrinter() const { return vendorId == 0; }
    bool operator==(const UsbDeviceInfo&) const = default;
};

// Deployment settings printed on tax documents.
struct PrinterDocumentSettings {
    // Scheme and host of the e-invoicing service's public lookup page.
    QString consultaDteBaseUrl = QStringLiteral("https://www.dtemite.cl");
    // The tax authority's web address, printed under the stamp.
    QString siiWebUrl = QStringLiteral("www.sii.cl");
};

// The terminal's one receipt printer: its settings, the routes by which a finished ESC/POS byte list
// reaches it (TCP, the spooler, USB) and the customer documents. Operations answer a flag and never
// raise.
class PrinterService : public QObject {
    Q_OBJECT
public:
    struct Timings {
        int connectTimeoutMs = 3000;
        int writeTimeoutMs = 5000;
        int settleMs = 150;
        int downloadTimeoutMs = 4000;
        int pdfPrintTimeoutMs = 6000;
        int pdfFileKeepMs = 5000; // the printed PDF's temporary file is removed this long after the print
        int usbWriteTimeoutMs = 5000;
    };

    // The documents take their values in these structs. Inside a coroutine, build one as a named value
    // before awaiting the call: GCC 12 destroys a braced temporary of an awaited call twice.

    // A sale's ticket or tax document.
    struct VentaArgs {
        QString ciudad;
        QString direccion;
        std::optional<QString> folio; // absent for an internal ticket
        QList<CartItemModel> items;
        std::optional<QString> logoUrl;
        double iva = 0;  // 0 or less: derived from the total
        double neto = 0; // 0 or less: derived from the total
        double propina = 0;
        double total = 0; // VAT included, tip excluded
        int medioPago = 1;
        QString cajero;
        QString empresaNombre;
        std::optional<QString> linkPdf;
        QString empresaRut;
        int tipoDte = 0; // 39, 33, 41, 34, or 0 for an internal ticket
        std::optional<qint64> ventaId;
        std::optional<QString> codigoAutorizacion;
        bool esAnulada = false;
        bool esReimpresion = false;
        std::optional<QString> fechaCustom; // printed instead of the current moment
        std::optional<QString> gateway;
        QString modoImpresionDte = QStringLiteral("ticket_local");
        double montoPagado = 0;
        std::optional<QString> numeroOperacion;
        std::optional<Json> receptorFactura;
        std::optional<QString> tarjetaTipo;
        std::optional<QString> ultimosDigitos;
        double vuelto = 0;
    };

    // A table's pre-bill.
    struct PrecuentaArgs {
        QString ciudad;
        QString direccion;
        Json items = Json::array(); // maps with "cantidad", "nombre", "monto", "cambios", ...
        std::optional<QString> logoUrl;
        std::optional<QString> cliente;
        double propinaSugerida = 0;
        double total = 0;
        double totalConPropina = 0;
        QString empresaNombre;
        QString mesaNumero;
        QString empresaRut;
    };

    // A closed shift's Z report.
    struct CierreZArgs {
        std::optional<QString> logoUrl;
        QString cajero;
        QString empresaNombre;
        QString sucursal;
        QString empresaRut;
        TurnoModel turno;
    };

    // The receipt of a payment into a customer's credit account.
    struct AbonoArgs {
        QString ciudad;
        QString direccion;
        QString medio; // "efectivo", "tarjeta" or "transferencia"
        QString cajero;
        QString cliente;
        double montoAbonado = 0;
        double saldoAnterior = 0;
        double saldoNuevo = 0;
        QString empresaNombre;
        std::optional<QString> detalle;
        std::optional<QString> clienteRut;
    };

    // The printer test page.
    struct PruebaArgs {
        std::optional<QString> logoUrl;
        QString empresaNombre;
    };

    // The approval voucher of a payment taken by the BCI Pagos terminal.
    struct VoucherBciArgs {
        std::optional<QString> codigoAutorizacion;
        std::optional<QString> folio;
        std::optional<QString> numeroOperacion;
        std::optional<QString> tarjetaTipo;
        std::optional<QString> ultimosDigitos;
        double monto = 0;
    };

    // The operating system's spooler routes go through WindowsPrinterService; usb and pdf default to
    // the system's libusb and PDF printer.
    explicit PrinterService(QObject* parent = nullptr);
    PrinterService(std::shared_ptr<UsbPort> usb, std::shared_ptr<OfficialPdfPrinter> pdf,
                   QObject* parent = nullptr);
    ~PrinterService() override;

    PrinterConfig config;
    Timings timings;
    PrinterDocumentSettings documentSettings;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // ---- Settings and transports -----------------------------------------------------------
    QCoro::Task<> loadSettings();
    // Makes the record current, then stores it; false when the store could not be written.
    QCoro::Task<bool> saveSettings(PrinterConfig newConfig);

    QCoro::Task<bool> sendRawBytes(QByteArray bytes);
    QCoro::Task<QList<UsbDeviceInfo>> scanUsbDevices();
    QCoro::Task<bool> connectUsbDevice(UsbDeviceInfo device);
    QCoro::Task<bool> abrirGavetaDinero();

    // ---- Customer documents ----------------------------------------------------------------
    QCoro::Task<bool> imprimirVenta(VentaArgs args);
    // Downloads the tax document's official PDF and prints it on the chosen spooler printer.
    QCoro::Task<bool> imprimirPdfDtemite(QString linkPdf);
    QCoro::Task<bool> imprimirVoucherBancoEstado(QString voucher);
    QCoro::Task<bool> imprimirVoucherBci(VoucherBciArgs args);
    QCoro::Task<bool> imprimirPrecuenta(PrecuentaArgs args);
    QCoro::Task<bool> imprimirCierreZ(CierreZArgs args);
    QCoro::Task<bool> imprimirComprobanteAbono(AbonoArgs args);
    QCoro::Task<bool> imprimirPrueba(PruebaArgs args);

    // The lines of a card terminal's voucher text, normalised and wrapped to the paper.
    static QStringList formatVoucherLines(const QString& text, int width);
    // Black-on-white QR picture with a two-module quiet zone, or a null picture.
    static QImage generateQrImage(const QString& text, int moduleSize);

    static inline const QByteArray kDrawerPulse = QByteArray::fromHex("1B70003232"
                                                                      "1B70013232");

signals:
    void configChanged();

private:
    // One line of the printing log.
    static void _log(const QString& line);
    QCoro::Task<bool> _sendNetwork(QByteArray bytes);
    QCoro::Task<bool> _sendUsb(QByteArray bytes);
    // A printer built into the terminal would print here; this terminal has none.
    QCoro::Task<bool> _imprimirEnImin();
    // Where Microsoft Edge is installed (Windows), or nothing.
    static std::optional<QString> _findEdgeExecutable() { return OfficialPdfPrinter::findEdgeExecutable(); }
    // The bitmap encoder's printer profile, loaded on first use and kept.
    QCoro::Task<EscPosProfile> _getProfile();

    // The bounded GET with this service's limits; nothing when the service went away meanwhile.
    QCoro::Task<std::optional<BoundedDownload::Result>> _get(QString url);
    // The issuer's name in bold upper case, then its tax id, address and city where given, centred.
    static void _appendIssuer(ReceiptBuilder& b, const QString& nombre, const QString& rut,
                              const QString& direccion, const QString& ciudad);
    // The logo scaled to the paper's logo width, or a null picture.
    QCoro::Task<QImage> _loadImageBytesFromUrl(QString url);
    // Puts the logo into a document when there is one; false when the service went away while it
    // loaded.
    QCoro::Task<bool> _appendLogo(ReceiptBuilder& b, std::optional<QString> logoUrl);
    // The stamp scaled to the paper by a whole factor, dot for dot (see the definition).
    static QImage _scaleTimbre(const QImage& timbre, int maxWidth, int printableWidth, int maxHeight);
    // The stamp picture cut out of the tax document's PDF, or a null picture.
    QCoro::Task<QImage> _fetchTimbreFromPdf(QString url);
    // A QR code ready to print: a picture, or (null picture) the printer's own code of the text.
    struct QrCode {
        QString text;
        QImage picture;
    };
    // The first text, in order of preference, whose QR fits the paper, drawn with modules as large as
    // the paper allows up to maxModule; logs why a text gave way. Nothing when none fits.
    std::optional<QrCode> chooseQr(const QStringList& texts, int maxModule) const;
    QCoro::Task<> _appendQr(ReceiptBuilder& b, QrCode code, int nativeModule);

    TcpRawSender::Timings tcpTimings() const;
    BoundedDownload::Limits downloadLimits() const;
    // Logos and tax documents are far smaller; anything larger is not one.
    static constexpr qint64 kMaxDownloadBytes = 16 * 1024 * 1024;
    // Printed pictures stop at a few centimetres of paper, however tall the picture.
    static constexpr int kLogoMaxHeight = 320;
    static constexpr int kTimbreMaxHeight = 480;

    StorageService m_storage;
    std::shared_ptr<UsbPort> m_usb;
    std::shared_ptr<OfficialPdfPrinter> m_pdf;
    QNetworkAccessManager* m_nam;
    QList<UsbDeviceInfo> m_devices; // of the last scan, reused by the USB route
    std::optional<EscPosProfile> m_profile;
};

} // namespace orvia
