/*
 * Saves the picture as a temporary PNG and hands it to decoders run as child processes, taking
 * their standard output as the symbol's bytes. ZXingReader goes first; zbarimg is tried when that
 * is not installed or read nothing, and only for QR codes. What each run reported is gathered in
 * the diagnostics for the test's failure message.
 */
#include "qr_decoder.h"

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace orvia::test {

namespace {

std::optional<QByteArray> run(const QString& program, const QStringList& args, QString* diagnostics) {
    QProcess p;
    p.start(program, args);
    // Also false when the program could not be started. After a kill the second wait lets the
    // process end before its QProcess is destroyed.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        if (diagnostics)
            *diagnostics += program + QStringLiteral(": no terminó\n");
        return std::nullopt;
    }
    const QByteArray out = p.readAllStandardOutput();
    if (diagnostics)
        *diagnostics += program + QStringLiteral(" exit %1: %2\n")
                                      .arg(p.exitCode())
                                      .arg(QString::fromUtf8(p.readAllStandardError()));
    // An exit code of 0 with no output still counts as nothing read, which lets decode() go on to
    // the next decoder.
    if (p.exitCode() != 0 || out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace

bool QrDecoder::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("ZXingReader")).isEmpty() ||
           !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}

bool QrDecoder::zxingAvailable() {
    return !QStandardPaths::findExecutable(QStringLiteral("ZXingReader")).isEmpty();
}

std::optional<QByteArray> QrDecoder::decode(const QImage& image, QString* diagnostics,
                                            const QString& zxingFormat) {
    if (image.isNull())
        return std::nullopt;
    // Adds 20 pixels of white on each side before doubling: a 100x100 picture becomes 140x140,
    // then 280x280.
    QImage page(image.width() + 40, image.height() + 40, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before `page` is replaced, as an image must not be
        // reassigned while it is being painted on.
        QPainter painter(&page);
        painter.drawImage(20, 20, image);
    }
    // The fast transformation repeats pixels without blending them, so the edges of the modules
    // stay sharp.
    page = page.scaled(page.width() * 2, page.height() * 2, Qt::KeepAspectRatio, Qt::FastTransformation);
    // Has to outlive both runs, since its destructor removes the folder with the picture.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    if (!page.save(file, "PNG"))
        return std::nullopt;

    const QString zxing = QStandardPaths::findExecutable(QStringLiteral("ZXingReader"));
    if (!zxing.isEmpty()) {
        if (auto out = run(zxing, {QStringLiteral("-format"), zxingFormat, QStringLiteral("-bytes"), file},
                           diagnostics))
            return out;
    }
    if (zxingFormat != QLatin1String("QRCode"))
        return std::nullopt;
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (!zbar.isEmpty()) {
        if (auto out =
                run(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), file},
                    diagnostics)) {
            return out;
        }
    }
    return std::nullopt;
}

} // namespace orvia::test
