#include "printer_standin.h"

#include "escpos_reader.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTextStream>
#include <cerrno>
#include <cstring>
#include <memory>
#include <qrencode.h>

namespace orvia {

namespace {

QString shortened(const QString& text) {
    return text.size() <= 60 ? text : text.left(59) + QChar(0x2026);
}

// The symbol a printer draws for GS ( k: modules of moduleSize dots, no quiet zone of its own (the
// paper around it is white). A null picture when the printer could not draw it, with the reason.
QImage nativeQr(const EscPosReader::Line& line, QString* why) {
    const QByteArray data = line.text.toUtf8();
    if (data.isEmpty()) {
        *why = QStringLiteral("QR sin datos");
        return {};
    }
    QRecLevel level = QR_ECLEVEL_L;
    switch (line.qrErrorLevel) {
    case 'M':
        level = QR_ECLEVEL_M;
        break;
    case 'Q':
        level = QR_ECLEVEL_Q;
        break;
    case 'H':
        level = QR_ECLEVEL_H;
        break;
    default:
        break;
    }
    errno = 0;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char*>(data.constData()), 0,
                          level),
        &QRcode_free);
    if (!code) {
        *why = errno == ERANGE
                   ? QStringLiteral(
                         "QR que la impresora no puede dibujar: %1 bytes no caben en un QR de nivel %2")
                         .arg(data.size())
                         .arg(QLatin1Char(line.qrErrorLevel))
                   : QStringLiteral("QR que la impresora no puede dibujar: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno ? errno : EINVAL)));
        return {};
    }
    const int n = code->width;
    const int dots = line.qrModuleSize;
    QImage img(n * dots, n * dots, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (code->data[r * n + c] & 0x01)
                painter.fillRect(c * dots, r * dots, dots, dots, Qt::black);
    return img;
}

} // namespace

EscPosPaper::Paper EscPosPaper::render(const QByteArray& job, int columns) {
    const EscPosReader::Document doc = EscPosReader::read(job);
    const int paper = paperDots(columns);
    QStringList notices;
    const int margin = 8;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    int pixelSize = 28;
    for (; pixelSize > 8; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).horizontalAdvance(QString(columns, QLatin1Char('M'))) <= paper - 2 * margin)
            break;
    }
    QFont bold = font;
    bold.setBold(true);
    const int lineHeight = QFontMetrics(font).height();

    // Lay out first: text lines wrap at the column count as the printer would.
    struct Piece {
        QString text;
        QImage image;
        EscPosReader::Align align = EscPosReader::Align::Left;
        bool bold = false;
        bool cut = false;
    };
    QList<Piece> pieces;
    for (const EscPosReader::Line& line : doc.lines) {
        switch (line.kind) {
        case EscPosReader::Line::Kind::Text: {
            QString rest = line.text;
            do {
                pieces << Piece{rest.left(columns), {}, line.align, line.bold, false};
                rest = rest.mid(columns);
            } while (!rest.isEmpty());
            break;
        }
        case EscPosReader::Line::Kind::Image: {
            const QImage& image = doc.images.at(line.image).image;
            if (image.width() > paper)
                notices << QStringLiteral("imagen de %1x%2 puntos más ancha que el papel (%3 puntos)")
                               .arg(image.width())
                               .arg(image.height())
                               .arg(paper);
            pieces << Piece{{}, image, line.align, false, false};
            break;
        }
        case EscPosReader::Line::Kind::Qr: {
            QString why;
            const QImage symbol = nativeQr(line, &why);
            if (symbol.isNull()) {
                notices << QStringLiteral("%1: %2").arg(why, shortened(line.text));
                break;
            }
            if (symbol.width() > paper)
                notices << QStringLiteral(
                               "QR de %1 puntos (módulo de %2) más ancho que el papel (%3 puntos): %4")
                               .arg(symbol.width())
                               .arg(line.qrModuleSize)
                               .arg(paper)
                               .arg(shortened(line.text));
            pieces << Piece{{}, symbol, line.align, false, false};
            break;
        }
        case EscPosReader::Line::Kind::Cut:
            pieces << Piece{{}, {}, line.align, false, true};
            break;
        case EscPosReader::Line::Kind::Drawer:
            pieces << Piece{QStringLiteral("[gaveta, pin %1]").arg(line.text),
                            {},
                            EscPosReader::Align::Center,
                            false,
                            false};
            break;
        }
    }
    int height = margin;
    for (const Piece& p : pieces)
        height += !p.image.isNull() ? p.image.height() : lineHeight;
    QImage out(paper, std::max(height + margin, 2 * margin), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setPen(Qt::black);
    int y = margin;
    for (const Piece& p : pieces) {
        if (!p.image.isNull()) {
            int x = margin;
            if (p.align == EscPosReader::Align::Center)
                x = std::max(0, (paper - p.image.width()) / 2);
            else if (p.align == EscPosReader::Align::Right)
                x = std::max(0, paper - margin - p.image.width());
            painter.drawImage(x, y, p.image);
            y += p.image.height();
            continue;
        }
        if (p.cut) {
            painter.setPen(QPen(Qt::gray, 2, Qt::DashLine));
            painter.drawLine(0, y + lineHeight / 2, paper, y + lineHeight / 2);
            painter.setPen(Qt::black);
            y += lineHeight;
            continue;
        }
        painter.setFont(p.bold ? bold : font);
        Qt::Alignment a = Qt::AlignLeft;
        if (p.align == EscPosReader::Align::Center)
            a = Qt::AlignHCenter;
        else if (p.align == EscPosReader::Align::Right)
            a = Qt::AlignRight;
        painter.drawText(QRect(margin, y, paper - 2 * margin, lineHeight), int(a | Qt::AlignVCenter), p.text);
        y += lineHeight;
    }
    return {out, notices};
}

PrinterStandIn::PrinterStandIn(QString name, quint16 port, QDir output, int columns, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_port(port), m_output(std::move(output)),
      m_columns(columns) {
    connect(&m_server, &QTcpServer::newConnection, this, &PrinterStandIn::onConnection);
}

bool PrinterStandIn::listen() {
    if (!m_server.listen(QHostAddress::LocalHost, m_port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void PrinterStandIn::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_pending.insert(socket, {});
        auto take = [this, socket] { m_pending[socket] += socket->readAll(); };
        auto done = [this, socket, take] {
            if (!m_pending.contains(socket))
                return;
            if (socket->isOpen())
                take();
            const QByteArray job = m_pending.take(socket);
            socket->disconnectFromHost();
            socket->deleteLater();
            if (!job.isEmpty())
                save(job);
        };
        connect(socket, &QTcpSocket::readyRead, this, take);
        connect(socket, &QTcpSocket::readChannelFinished, this, done);
        connect(socket, &QTcpSocket::disconnected, this, done);
    }
}

void PrinterStandIn::save(const QByteArray& job) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = m_output.filePath(
        QStringLiteral("%1-%2-%3").arg(stamp, m_name).arg(++m_count, 3, 10, QLatin1Char('0')));
    const EscPosReader::Document doc = EscPosReader::read(job);
    const EscPosPaper::Paper paper = EscPosPaper::render(job, m_columns);

    // Each file appears under its name whole or not at all: whoever watches the folder never reads
    // half a picture.
    QSaveFile raw(base + QStringLiteral(".bin"));
    if (raw.open(QIODevice::WriteOnly)) {
        raw.write(job);
        raw.commit();
    }
    QSaveFile text(base + QStringLiteral(".txt"));
    if (text.open(QIODevice::WriteOnly)) {
        QTextStream out(&text);
        out << doc.toText(m_columns);
        for (const QString& p : doc.problems)
            out << "[aviso] " << p << '\n';
        for (const QString& n : paper.notices)
            out << "[aviso] " << n << '\n';
        out.flush();
        text.commit();
    }
    QSaveFile picture(base + QStringLiteral(".png"));
    if (picture.open(QIODevice::WriteOnly)) {
        if (paper.image.save(&picture, "PNG"))
            picture.commit();
        else
            picture.cancelWriting();
    }
    emit jobSaved(base);
}

} // namespace orvia
