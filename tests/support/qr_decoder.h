#pragma once

// Decodes a QR symbol in a picture with an outside decoder (ZXingReader, else zbarimg), so printed
// rasters are checked by a program that shares nothing with ours.

#include "support/missing_tool.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace orvia::test {

class QrDecoder {
public:
    // True when one of the decoders is installed.
    static bool available();
    // True when ZXingReader, the one decoder that also reads PDF417, is installed.
    static bool zxingAvailable();
    // The symbol's bytes exactly as encoded; nothing when no symbol was found. The picture is
    // given a white margin and scaled up a little first, as a phone camera would see the paper.
    // zxingFormat names the symbology for ZXingReader; zbarimg stands in for QR codes only.
    static std::optional<QByteArray> decode(const QImage& image, QString* diagnostics = nullptr,
                                            const QString& zxingFormat = QStringLiteral("QRCode"));
};

} // namespace orvia::test

// The QR symbol printed as this picture reads back as the expected text; without a decoder the test
// skips (fails under CI).
#define QCOMPARE_PRINTED_QR(image, expected)                                                                 \
    do {                                                                                                     \
        if (!orvia::test::QrDecoder::available())                                                            \
            ORVIA_MISSING_TOOL(                                                                              \
                "Ni ZXingReader ni zbarimg están instalados: no se puede leer el código QR impreso.");       \
        QString diag_;                                                                                       \
        const std::optional<QByteArray> read_ = orvia::test::QrDecoder::decode((image), &diag_);             \
        QVERIFY2(read_, qPrintable(diag_));                                                                  \
        QCOMPARE(QString::fromUtf8(*read_), QString(expected));                                              \
    } while (false)
