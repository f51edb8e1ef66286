#pragma once

#include "data/models/cart_item_model.h"
#include "data/models/turno_model.h"
#include "data/services/bounded_download.h"
#include "data/services/escpos_bitmap_encoder.h"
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

// The receipt printer's settings, kept under the "printer_" preference keys.
struct PrinterConfig {
    QString connectionType = QStringLiteral("usb"); // "usb", anything else is a network printer
    QString ip = QStringLiteral("192.168.1.100");
    int port = 9100;
    QString usbDeviceId;   // a spooler printer's name, or a USB device's bus address in decimal
    QString usbDeviceName; // shown to people
    int paperWidth = 80;   // 58 or 80 mm
    bool autoDrawer = true;
    bool autoPrint = true;
    bool enabled = true;

    bool isUsb() const { return connectionType == QLatin1String("usb"); }
    // Characters per line of customer documents.
    int columns() const { return paperWidth == 58 ? 32 : 42; }
    bool operator==(const PrinterConfig&) const = default;
};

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

// Named options of the sale document.
struct VentaOpciones {
    std::optional<QString> codigoAutorizacion;
    bool esAnulada = false;
    bool esReimpresion = false;
    std::optional<QString> fechaCustom;
    std::optional<QString> gateway;
    QString modoImpresionDte = QStringLiteral("ticket_local");
    double montoPagado = 0;
    std::optional<QString> numeroOperacion;
    std::optional<Json> receptorFactura;
    std::optional<QString> tarjetaTipo;
    std::optional<QString> ultimosDigitos;
    double vuelto = 0;
};

// Deployment settings printed on tax documents.
struct PrinterDocumentSettings {
    // Scheme and host of the e-invoicing service's public lookup page.
    QString consultaDteBaseUrl = QStringLiteral("https://www.dtemite.cl");
    // The tax authority's web address, printed under the stamp.
    QString siiWebUrl = QStringLiteral("www.sii.cl");
};

// The terminal's one receipt printer: its settings and the routes by which a finished ESC/POS byte
// list reaches it (TCP, the spooler, USB). Operations answer a flag and never raise.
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

    // The operating system's spooler routes go through WindowsPrinterService; usb and pdf default to
    // the system's libusb and PDF printer.
    explicit PrinterService(QObject* parent = nullptr);
    PrinterService(std::shared_ptr<UsbPort> usb, std::shared_ptr<OfficialPdfPrinter> pdf,
                   QObject* parent = nullptr);
    ~PrinterService() override;

    PrinterConfig config;
    Timings timings;

    QCoro::Task<> loadSettings();
    // Makes the record current, then writes the nine keys; false when the store could not be written.
    QCoro::Task<bool> saveSettings(PrinterConfig newConfig);

    QCoro::Task<bool> sendRawBytes(QByteArray bytes);
    QCoro::Task<QList<UsbDeviceInfo>> scanUsbDevices();
    QCoro::Task<bool> connectUsbDevice(UsbDeviceInfo device);
    QCoro::Task<bool> abrirGavetaDinero();
    // Downloads the tax document's official PDF and prints it on the chosen spooler printer.
    QCoro::Task<bool> imprimirPdfDtemite(QString linkPdf);

    // The list of the last scan.
    const QList<UsbDeviceInfo>& devices() const { return m_devices; }

    QCoro::Task<bool> _sendNetwork(QByteArray bytes);
    QCoro::Task<bool> _sendUsb(QByteArray bytes);
    // A printer built into the terminal would print here; this terminal has none.
    QCoro::Task<bool> _imprimirEnImin();
    // Where Microsoft Edge is installed (Windows), or nothing.
    static std::optional<QString> _findEdgeExecutable() { return OfficialPdfPrinter::findEdgeExecutable(); }
    // The bitmap encoder's printer profile, loaded on first use and kept.
    QCoro::Task<EscPosProfile> _getProfile();

    // ---- Customer documents ----------------------------------------------------------------
    QCoro::Task<bool> imprimirVenta(QString ciudad, QString direccion, std::optional<QString> folio,
                                    QList<CartItemModel> items, std::optional<QString> logoUrl, double iva,
                                    double neto, double propina, double total, int medioPago, QString cajero,
                                    QString empresaNombre, std::optional<QString> linkPdf, QString empresaRut,
                                    int tipoDte, std::optional<qint64> ventaId, VentaOpciones opciones = {});

    QCoro::Task<bool> imprimirVoucherBancoEstado(QString voucher);
    static QStringList formatVoucherLines(const QString& text, int width);
    QCoro::Task<bool> imprimirVoucherBci(std::optional<QString> codigoAutorizacion,
                                         std::optional<QString> folio, std::optional<QString> numeroOperacion,
                                         std::optional<QString> tarjetaTipo,
                                         std::optional<QString> ultimosDigitos, double monto);

    QCoro::Task<bool> imprimirPrecuenta(QString ciudad, QString direccion, Json items,
                                        std::optional<QString> logoUrl, std::optional<QString> cliente,
                                        double propinaSugerida, double total, double totalConPropina,
                                        QString empresaNombre, QString mesaNumero, QString empresaRut);

    QCoro::Task<bool> imprimirCierreZ(std::optional<QString> logoUrl, QString cajero, QString empresaNombre,
                                      QString sucursal, QString empresaRut, TurnoModel turno);

    QCoro::Task<bool> imprimirComprobanteAbono(QString ciudad, QString direccion, QString medio,
                                               QString cajero, QString cliente, double montoAbonado,
                                               double saldoAnterior, double saldoNuevo, QString empresaNombre,
                                               std::optional<QString> detalle,
                                               std::optional<QString> clienteRut);

    QCoro::Task<bool> imprimirPrueba(std::optional<QString> logoUrl, QString empresaNombre);

    // The logo scaled to the paper's logo width, or a null picture.
    QCoro::Task<QImage> _loadImageBytesFromUrl(QString url);
    // Puts the logo into a document when there is one; false when the service went away while it
    // loaded.
    QCoro::Task<bool> _appendLogo(ReceiptBuilder& b, std::optional<QString> logoUrl);
    // The QR as a picture, or as the printer's own code when no picture can be drawn.
    QCoro::Task<> _appendQr(ReceiptBuilder& b, QString text, int moduleSize, int fallbackModuleSize);
    // The stamp picture cut out of the tax document's PDF, or a null picture.
    QCoro::Task<QImage> _fetchTimbreFromPdf(QString url);
    // Black-on-white QR picture with a two-module quiet zone, or a null picture.
    static QImage generateQrImage(const QString& text, int moduleSize);
    PrinterDocumentSettings documentSettings;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    // The spooler printer a RAW job goes to when none is configured.
    static std::optional<WindowsPrinterInfo> chooseRawPrinter(const QList<WindowsPrinterInfo>& printers);
    // The spooler printer the official PDF goes to when none is configured.
    static std::optional<WindowsPrinterInfo> choosePdfPrinter(const QList<WindowsPrinterInfo>& printers);
    // The display name connectUsbDevice stores for a device.
    static QString displayNameFor(const UsbDeviceInfo& device);

    static inline const QByteArray kDrawerPulse = QByteArray::fromHex("1B70003232"
                                                                      "1B70013232");

signals:
    void configChanged();

private:
    TcpRawSender::Timings tcpTimings() const;
    BoundedDownload::Limits downloadLimits() const;
    // Logos and tax documents are far smaller; anything larger is not one.
    static constexpr qint64 kMaxDownloadBytes = 16 * 1024 * 1024;

    StorageService m_storage;
    std::shared_ptr<UsbPort> m_usb;
    std::shared_ptr<OfficialPdfPrinter> m_pdf;
    QNetworkAccessManager* m_nam;
    QList<UsbDeviceInfo> m_devices;
    std::optional<EscPosProfile> m_profile;
};

} // namespace orvia
