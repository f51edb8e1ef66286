// Construction, the settings, the choice of route for a finished document and the drawer pulse.

#include "data/services/printer_service.h"

#include "data/services/storage_service.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QPointer>

namespace orvia {

// Keeps the receipt printer's settings in memory and steers finished bytes to the network or USB
// sender. The constructor starts loading the stored record, and both loading and saving announce
// the change through configChanged. The drawer pulse and the composed documents pass through
// sendRawBytes, which refuses them while the printer is disabled and takes the route from a copy
// of m_config.
PrinterService::PrinterService(StorageService* storage, std::shared_ptr<UsbPort> usb,
                               std::shared_ptr<OfficialPdfPrinter> pdf, std::shared_ptr<PrintSpooler> spooler,
                               QObject* parent)
    : QObject(parent), m_storage(storage), m_usb(std::move(usb)), m_pdf(std::move(pdf)),
      m_spooler(std::move(spooler)), m_nam(new QNetworkAccessManager(this)),
      m_pictures(new DocumentPictures(m_nam, this)) {
    m_pictures->setDownloadLimits(downloadLimits());
    // The defaults hold until the stored values are read.
    loadSettings();
}

PrinterService::~PrinterService() = default;

// DocumentPictures is handed its limits by a call, so a new download timeout must be pushed to it
// here as well.
void PrinterService::setTimings(const Timings& timings) {
    m_timings = timings;
    m_pictures->setDownloadLimits(downloadLimits());
}

void PrinterService::_log(const QString& line) {
    qDebug().noquote() << line;
}

QCoro::Task<> PrinterService::loadSettings() {
    m_config = co_await m_storage->getPrinterConfig();
    emit configChanged();
}

QCoro::Task<bool> PrinterService::saveSettings(PrinterConfig newConfig) {
    // The new record is in use before the write starts and stays in use when storing fails; false
    // then means only that it was not stored.
    m_config = newConfig;
    emit configChanged();
    try {
        co_await m_storage->savePrinterConfig(newConfig);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("No se pudo guardar la configuración de la impresora: ") +
                                  QString::fromUtf8(e.what());
        co_return false;
    }
    co_return true;
}

TcpRawSender::Timings PrinterService::tcpTimings() const {
    return TcpRawSender::Timings{m_timings.connectTimeoutMs, m_timings.writeTimeoutMs, m_timings.settleMs};
}

BoundedDownload::Limits PrinterService::downloadLimits() const {
    return BoundedDownload::Limits{m_timings.downloadTimeoutMs, kMaxDownloadBytes};
}

QCoro::Task<bool> PrinterService::sendRawBytes(QByteArray bytes) {
    // A copy, so the route is chosen from one state of the settings even if saveSettings replaces
    // m_config across an await.
    const PrinterConfig c = m_config;
    if (!c.enabled) {
        qDebug().noquote() << QStringLiteral("Impresora deshabilitada en la configuración");
        co_return false;
    }
    if (c.isUsb()) {
        if (c.usbDeviceId.isEmpty())
            co_await _imprimirEnImin();
        co_return co_await _sendUsb(bytes);
    }
    co_return co_await _sendNetwork(bytes);
}

QCoro::Task<bool> PrinterService::abrirGavetaDinero() {
    const PrinterConfig c = m_config;
    if (!c.enabled || (c.isUsb() && c.usbDeviceId.isEmpty()))
        co_await _imprimirEnImin();
    co_return co_await sendRawBytes(kDrawerPulse);
}

QCoro::Task<bool> PrinterService::_imprimirEnImin() {
    co_return false;
}

QCoro::Task<EscPosProfile> PrinterService::_getProfile() {
    // standard() runs on the first call only; later calls copy the kept profile.
    if (!m_profile)
        m_profile = EscPosProfile::standard();
    // A copy: the member handed to co_return as it stands would be moved out.
    co_return EscPosProfile(*m_profile);
}

} // namespace orvia
