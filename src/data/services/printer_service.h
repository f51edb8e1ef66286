#pragma once

#include "data/services/bounded_download.h"
#include "data/services/customer_documents.h"
#include "data/services/document_pictures.h"
#include "data/services/escpos_bitmap_encoder.h"
#include "data/services/printer_config.h"
#include "data/services/tcp_raw_sender.h"
#include "data/services/windows_printer_service.h"
#include "platform/official_pdf_printer.h"
#include "platform/print_spooler.h"
#include "platform/usb_port.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orvia {

class StorageService;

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

// The terminal's one receipt printer: its settings, the routes by which a finished ESC/POS byte list
// reaches it (TCP, the spooler, USB), the drawer and the official PDF. It prints the customer documents
// that CustomerDocuments composes, with the pictures DocumentPictures fetches for them. Operations
// answer a flag and never raise.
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
    using VentaArgs = CustomerDocuments::VentaArgs;
    using PrecuentaArgs = CustomerDocuments::PrecuentaArgs;
    using CierreZArgs = CustomerDocuments::CierreZArgs;
    using AbonoArgs = CustomerDocuments::AbonoArgs;
    using PruebaArgs = CustomerDocuments::PruebaArgs;
    using VoucherBciArgs = CustomerDocuments::VoucherBciArgs;

    // The settings are kept in storage, which outlives the service. The routes to the operating
    // system come in as given (the root passes the system's ones); a null one is a route this
    // terminal lacks.
    PrinterService(StorageService* storage, std::shared_ptr<UsbPort> usb,
                   std::shared_ptr<OfficialPdfPrinter> pdf, std::shared_ptr<PrintSpooler> spooler,
                   QObject* parent = nullptr);
    ~PrinterService() override;

    // The settings in use: the stored ones once loaded, else the defaults.
    const PrinterConfig& config() const { return m_config; }
    const Timings& timings() const { return m_timings; }
    void setTimings(const Timings& timings);
    const PrinterDocumentSettings& documentSettings() const { return m_documentSettings; }
    void setDocumentSettings(const PrinterDocumentSettings& settings) { m_documentSettings = settings; }
    // The clock the documents print; the system's by default.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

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

    // Sends the document composed on a page of this moment's paper and clock, with the logo and the
    // stamp where their addresses are given; false when the service went away while they loaded or
    // the document is empty.
    QCoro::Task<bool> _print(std::optional<QString> logoUrl, std::optional<QString> timbreUrl,
                             std::function<QByteArray(const DocumentPage&)> compose);
    // The official PDF's GET with this service's limits; nothing when the service went away meanwhile.
    QCoro::Task<std::optional<BoundedDownload::Result>> _get(QString url);

    TcpRawSender::Timings tcpTimings() const;
    BoundedDownload::Limits downloadLimits() const;
    // Logos and tax documents are far smaller; anything larger is not one.
    static constexpr qint64 kMaxDownloadBytes = 16 * 1024 * 1024;

    PrinterConfig m_config;
    Timings m_timings;
    PrinterDocumentSettings m_documentSettings;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    StorageService* m_storage;
    std::shared_ptr<UsbPort> m_usb;
    std::shared_ptr<OfficialPdfPrinter> m_pdf;
    WindowsPrinterService m_spooler;
    QNetworkAccessManager* m_nam;
    DocumentPictures* m_pictures;   // a child, sharing m_nam
    QList<UsbDeviceInfo> m_devices; // of the last scan, reused by the USB route
    std::optional<EscPosProfile> m_profile;
};

} // namespace orvia
