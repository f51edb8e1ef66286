/*
 * Collects the bytes of each connection until the sender finishes, then parses them as one job and
 * saves it as text, picture and raw bytes. The socket handlers share a map of unfinished jobs, and
 * an entry's presence there means the job is still open. Rendering keeps no state: it lays the
 * parsed lines out as pieces, measures their total height, then paints them in the same order.
 */
#include "printer_standin.h"

#include "data/services/qr_image.h"
#include "escpos_reader.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QTcpSocket>

namespace orvia {

// Any column count under 42 gets the narrow paper. Problems found while drawing are appended to
// *notes, after whatever the caller already put there; null drops them.
QImage EscPosPaper::render(const QByteArray& job, int columns, QStringList* notes) {
    const EscPosReader::Document doc = EscPosReader::read(job);
    const int paper = columns < 42 ? 384 : 576;
    const int margin = 8;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    int pixelSize = 28;
    // Takes the largest size, from 28 down, at which a full row fits between the margins: 42
    // columns share 576 - 16 = 560 dots, about 13 each, and 32 columns share 368, or 11.5 each.
    for (; pixelSize > 8; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).horizontalAdvance(QString(columns, QLatin1Char('M'))) <= paper - 2 * margin)
            break;
    }
    QFont bold = font;
    bold.setBold(true);
    const int lineHeight = QFontMetrics(font).height();
    const auto note = [notes](const QString& text) {
        if (notes)
            notes->append(text);
    };
    // Only reports. The image keeps its size and is clipped by the edge of the paper when painted.
    const auto checkWidth = [&](const QImage& image, const QString& what) {
        if (image.width() > paper)
            note(QStringLiteral("%1 de %2 puntos, más ancha que el papel (%3 puntos): la impresora la corta")
                     .arg(what)
                     .arg(image.width())
                     .arg(paper));
    };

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
            // The test comes last so that an empty line still yields one piece and keeps its
            // height on the paper. At 42 columns, 100 characters become pieces of 42, 42 and 16.
            do {
                pieces << Piece{rest.left(columns), {}, line.align, line.bold, false};
                rest = rest.mid(columns);
            } while (!rest.isEmpty());
            break;
        }
        case EscPosReader::Line::Kind::Image:
            checkWidth(doc.images.at(line.image).image, QStringLiteral("Imagen"));
            pieces << Piece{{}, doc.images.at(line.image).image, line.align, false, false};
            break;
        case EscPosReader::Line::Kind::Qr: {
            // The printer clamps the module size as the command set allows.
            const int module = std::clamp(line.moduleSize, 1, 16);
            QString why;
            const QImage qr = QrImage::render(line.text, module, &why);
            if (qr.isNull()) {
                // A failed code leaves a visible text piece in its place, so the picture shows
                // where it belonged and the note says why.
                note(QStringLiteral("Código QR de la impresora imposible de dibujar: ") + why);
                pieces << Piece{
                    QStringLiteral("[QR no impreso]"), {}, EscPosReader::Align::Center, false, false};
            } else {
                checkWidth(qr, QStringLiteral("Código QR de la impresora"));
                pieces << Piece{{}, qr, line.align, false, false};
            }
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
    // Must add up exactly what the painting loop below advances: an image's own height, one line
    // height for text or a cut. A new kind of piece needs both loops changed, or the end of the
    // paper is lost.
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
            // On 576-dot paper a 200-dot image starts at 188 when centred and at 368 when aligned
            // right. The floor of 0 makes a too-wide image lose only its right side.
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
            // Text is drawn with the same pen, so the grey dashes must not outlast the cut line.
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

// Binds the loopback address only, so other machines cannot connect. False means the port could
// not be taken.
bool PrinterStandIn::listen() {
    return m_server.listen(QHostAddress::LocalHost, m_port);
}

void PrinterStandIn::onConnection() {
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_pending.insert(socket, {});
        // Limits what Qt holds unread per socket, so the size check in take runs long before a
        // huge job has piled up in memory.
        socket->setReadBufferSize(64 * 1024);
        auto take = [this, socket] {
            auto it = m_pending.find(socket);
            if (it == m_pending.end())
                return;
            // Counts the waiting bytes before reading them, so the stored job never passes the
            // limit; a job of exactly kMaxJobBytes is accepted.
            if (it->size() + socket->bytesAvailable() > kMaxJobBytes) {
                // The entry goes before abort(), which can emit disconnected and run done at once:
                // done then finds nothing and returns, so a refused job is never saved.
                m_pending.erase(it);
                socket->abort();
                socket->deleteLater();
                emit jobRefused(QStringLiteral("%1: trabajo de más de %2 bytes descartado")
                                    .arg(m_name)
                                    .arg(kMaxJobBytes));
                return;
            }
            *it += socket->readAll();
        };
        // Both the end of the sender's data and the disconnection lead here, often one after the
        // other. The first call removes the entry and the second returns early, so a job is saved
        // once.
        auto done = [this, socket, take] {
            if (!m_pending.contains(socket))
                return;
            // Picks up bytes that arrived with the close. If they push the job over the limit,
            // take has already dropped the entry, so the job below comes out empty and is not
            // saved.
            if (socket->isOpen())
                take();
            const QByteArray job = m_pending.take(socket);
            socket->disconnectFromHost();
            socket->deleteLater();
            // A connection that sent nothing, such as a probe of the port, leaves no files and
            // uses no number.
            if (!job.isEmpty())
                save(job);
        };
        connect(socket, &QTcpSocket::readyRead, this, take);
        connect(socket, &QTcpSocket::readChannelFinished, this, done);
        connect(socket, &QTcpSocket::disconnected, this, done);
    }
}

namespace {

// A file appears whole under its name or not at all.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // After a failed open or a short write commit() is not reached, and QSaveFile discards its
    // temporary file when destroyed.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

void PrinterStandIn::save(const QByteArray& job) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The three files share this base. The counter runs per printer from 001 and keeps jobs saved
    // within the same second apart.
    const QString base = m_output.filePath(
        QStringLiteral("%1-%2-%3").arg(stamp, m_name).arg(++m_count, 3, 10, QLatin1Char('0')));
    const EscPosReader::Document doc = EscPosReader::read(job);
    QStringList notes = doc.problems;
    // Starts from the parser's problems and lets the renderer add its own, so it must run before
    // the notes are written into the text.
    const QImage paper = EscPosPaper::render(job, m_columns, &notes);

    QString text = doc.toText(m_columns);
    for (const QString& n : std::as_const(notes))
        text += QStringLiteral("[aviso] ") + n + u'\n';
    QByteArray png;
    QBuffer buffer(&png);
    // Encoded in memory first so that the picture goes through writeWhole like the other two
    // files.
    buffer.open(QIODevice::WriteOnly);
    paper.save(&buffer, "PNG");
    writeWhole(base + QStringLiteral(".txt"), text.toUtf8());
    writeWhole(base + QStringLiteral(".png"), png);
    writeWhole(base + QStringLiteral(".bin"), job);
    emit jobSaved(base);
}

} // namespace orvia
