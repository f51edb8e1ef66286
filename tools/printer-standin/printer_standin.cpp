#include "printer_standin.h"

#include "data/services/qr_image.h"
#include "escpos_reader.h"

#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QTcpSocket>
#include <QTextStream>

namespace orvia {

QImage EscPosPaper::render(const QByteArray& job, int columns) {
    const EscPosReader::Document doc = EscPosReader::read(job);
    const int paper = columns < 42 ? 384 : 576;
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
        case EscPosReader::Line::Kind::Image:
            pieces << Piece{{}, doc.images.at(line.image).image, line.align, false, false};
            break;
        case EscPosReader::Line::Kind::Qr:
            pieces << Piece{{}, QrImage::render(line.text, 5), line.align, false, false};
            break;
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
    return out;
}

PrinterStandIn::PrinterStandIn(QString name, quint16 port, QDir output, int columns, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_port(port), m_output(std::move(output)),
      m_columns(columns) {
    connect(&m_server, &QTcpServer::newConnection, this, &PrinterStandIn::onConnection);
}

bool PrinterStandIn::listen() {
    return m_server.listen(QHostAddress::LocalHost, m_port);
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
    QFile text(base + QStringLiteral(".txt"));
    if (text.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream out(&text);
        out << doc.toText(m_columns);
        for (const QString& p : doc.problems)
            out << "[aviso] " << p << '\n';
    }
    EscPosPaper::render(job, m_columns).save(base + QStringLiteral(".png"), "PNG");
    QFile raw(base + QStringLiteral(".bin"));
    if (raw.open(QIODevice::WriteOnly | QIODevice::Truncate))
        raw.write(job);
    emit jobSaved(base);
}

} // namespace orvia
