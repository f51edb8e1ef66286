#pragma once

#include "data/services/bounded_download.h"
#include "data/services/printer_config.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QNetworkAccessManager;

namespace orvia {

// A QR code ready to print: a picture, or (null picture) the printer's own code of the text.
struct PrintedQr {
    QString text;
    QImage picture;
};

// The pictures of the customer documents, sized to the paper: the issuer's logo and the tax stamp,
// both downloaded within bounds, and the QR codes. The downloads answer a null picture on any failure
// and never raise.
class DocumentPictures : public QObject {
    Q_OBJECT
public:
    // The manager carries the downloads; nothing is fetched once it is gone.
    explicit DocumentPictures(QNetworkAccessManager* manager, QObject* parent = nullptr);

    void setDownloadLimits(BoundedDownload::Limits limits) { m_limits = limits; }

    // The logo scaled to the paper's logo width, or a null picture. The last one decoded is kept and
    // printed again, not fetched, until the address or the paper's logo width changes.
    QCoro::Task<QImage> loadImageBytesFromUrl(QString url, PrinterConfig paper);
    // The stamp cut out of the tax document's PDF and scaled to the paper, or a null picture.
    QCoro::Task<QImage> fetchTimbreFromPdf(QString url, PrinterConfig paper);

    // The stamp picture inside a PDF's bytes (from the first JPEG start marker to the last end marker
    // after it), or a null picture.
    static QImage timbreFromPdf(const QByteArray& pdf);
    // The stamp scaled to the paper by a whole factor, dot for dot (see the definition).
    static QImage scaleTimbre(const QImage& timbre, int maxWidth, int printableWidth, int maxHeight);
    // The first text, in order of preference, whose QR fits the printable width, drawn with modules as
    // large as the paper allows up to maxModule; logs why a text gave way. Nothing when none fits.
    static std::optional<PrintedQr> chooseQr(const QStringList& texts, int maxModule, int printableDots);
    // Black-on-white QR picture with a two-module quiet zone, or a null picture.
    static QImage generateQrImage(const QString& text, int moduleSize);

    // Printed pictures stop at a few centimetres of paper, however tall the picture.
    static constexpr int kLogoMaxHeight = 320;
    static constexpr int kTimbreMaxHeight = 480;
    // A stamp is a few hundred modules a side: anything beyond this is no stamp, and is refused before
    // it is decoded on the screen's loop.
    static constexpr qint64 kTimbreMaxPixels = 4'000'000;

private:
    // The bounded GET; nothing when this object went away meanwhile.
    QCoro::Task<std::optional<BoundedDownload::Result>> get(QString url);

    QPointer<QNetworkAccessManager> m_manager;
    BoundedDownload::Limits m_limits;
    struct KeptLogo {
        QString url;
        int width = 0;
        QImage picture;
    };
    KeptLogo m_logo;
};

} // namespace orvia
