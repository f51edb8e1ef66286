#include "data/services/bancoestado_protocol.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace orvia {

namespace {

bool isCardType(const QString& field) {
    const QString t = field.trimmed().toUpper();
    return t == QLatin1String("CR") || t == QLatin1String("DB");
}

QString fieldAt(const QStringList& fields, qsizetype index) {
    return index < fields.size() ? fields.at(index) : QString();
}

QString decodePayload(const QByteArray& payload) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(payload);
    return utf8.hasError() ? QString::fromLatin1(payload) : text;
}

} // namespace

QByteArray BancoEstadoProtocol::construirPaquete(const QString& payload) {
    QByteArray frame;
    frame.reserve(payload.size() + 3);
    frame.append(STX);
    frame.append(payload.toLatin1());
    frame.append(ETX);
    frame.append(char(calcularLrc(frame)));
    return frame;
}

quint8 BancoEstadoProtocol::calcularLrc(const QByteArray& bytes) {
    quint8 lrc = 0;
    const qsizetype from = !bytes.isEmpty() && bytes.at(0) == STX ? 1 : 0;
    for (qsizetype i = from; i < bytes.size(); ++i)
        lrc ^= quint8(bytes.at(i));
    return lrc;
}

QString BancoEstadoProtocol::solicitudVenta(qint64 monto, const QString& ticket) {
    return QStringLiteral("0200|%1|%2|||1|").arg(monto).arg(ticket);
}

QString BancoEstadoProtocol::_obtenerMensajeRespuesta(const QString& codigo) {
    if (codigo == QLatin1String("00"))
        return QStringLiteral("Aprobada / Pago realizado con éxito");
    if (codigo == QLatin1String("01"))
        return QStringLiteral("Contacte al emisor de la tarjeta (Refer to Issuer)");
    if (codigo == QLatin1String("02"))
        return QStringLiteral("Transacción rechazada / Inválida");
    if (codigo == QLatin1String("03"))
        return QStringLiteral("Comercio inválido");
    if (codigo == QLatin1String("04"))
        return QStringLiteral("Retener tarjeta");
    if (codigo == QLatin1String("31"))
        return QStringLiteral("Banco emisor no soportado");
    if (codigo == QLatin1String("33"))
        return QStringLiteral("Tarjeta expirada");
    return QStringLiteral("Operación rechazada (Código: %1)").arg(codigo);
}

bool BancoEstadoProtocol::_looksLikeDate(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{6,8}$"));
    return re.match(text.trimmed()).hasMatch();
}

bool BancoEstadoProtocol::_looksLikeTime(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[0-9]{6}$"));
    return re.match(text.trimmed()).hasMatch();
}

std::optional<QString> BancoEstadoProtocol::_nonEmptyField(const QStringList& fields, qsizetype index) {
    if (index < 0 || index >= fields.size())
        return std::nullopt;
    const QString t = fields.at(index).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

BancoEstadoSaleResult BancoEstadoProtocol::parsearRespuesta0210(const QString& respuesta) {
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x09\\x0B-\\x1F\\x7F]"));
    static const QRegularExpression outerBreaks(QStringLiteral("^[\\r\\n]+|[\\r\\n]+$"));

    QString text = respuesta;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.remove(controls);
    const QStringList fields = text.split(QLatin1Char('|'));

    BancoEstadoSaleResult r;
    r.codigoRespuesta = fields.size() >= 2 ? fields.at(1).trimmed() : QStringLiteral("99");
    r.aprobada = r.codigoRespuesta == QLatin1String("00");
    r.mensaje = _obtenerMensajeRespuesta(r.codigoRespuesta);
    r.codigoAutorizacion = _nonEmptyField(fields, 5);

    // Some firmware puts two more fields before the card data. The card type or the date and time
    // where the standard layout has them settle it; only then are they looked for two places on.
    const bool standardDateTime =
        fields.size() >= 15 && _looksLikeDate(fields.at(13)) && _looksLikeTime(fields.at(14));
    const bool shifted =
        !isCardType(fieldAt(fields, 9)) && !standardDateTime && fields.size() >= 18 &&
        (isCardType(fields.at(11)) || (_looksLikeDate(fields.at(15)) && _looksLikeTime(fields.at(16))));
    const qsizetype shift = shifted ? 2 : 0;
    r.ultimos4 = _nonEmptyField(fields, 7 + shift);
    r.numeroOperacion = _nonEmptyField(fields, 8 + shift);
    r.tipoTarjeta = _nonEmptyField(fields, 9 + shift);

    const qsizetype voucherStart = 15 + shift;
    if (voucherStart < fields.size()) {
        QStringList lines = fields.mid(voucherStart);
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        QString voucher = lines.join(QLatin1Char('|'));
        voucher.remove(outerBreaks);
        if (!voucher.trimmed().isEmpty())
            r.voucher = voucher;
    }
    return r;
}

void BancoEstadoFrameReader::append(const QByteArray& bytes) {
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_scanned -= m_pos;
        m_pos = 0;
    }
    m_buffer.append(bytes);
}

std::optional<BancoEstadoFrameReader::Frame> BancoEstadoFrameReader::next() {
    using P = BancoEstadoProtocol;
    const auto skipTo = [this](qsizetype at) {
        m_pos = at;
        m_scanned = std::max(m_scanned, at);
        m_oversized = false;
    };
    for (;;) {
        const qsizetype stx = m_buffer.indexOf(P::STX, m_pos);
        if (stx < 0) {
            m_buffer.clear(); // noise only
            m_pos = m_scanned = 0;
            m_oversized = false;
            return std::nullopt;
        }
        if (stx > m_pos)
            skipTo(stx);
        const qsizetype etx = m_buffer.indexOf(P::ETX, std::max(m_scanned, m_pos));
        if (etx < 0) {
            // Only the last STX can begin the frame; what lies before it is noise. Before m_scanned
            // that is m_pos already: only the new bytes are looked at.
            const qsizetype from = std::max(m_scanned, m_pos);
            const qsizetype last = QByteArrayView(m_buffer).sliced(from).lastIndexOf(P::STX);
            if (last >= 0 && from + last > m_pos)
                skipTo(from + last);
            if (m_buffer.size() - m_pos > kMaxFrameBytes) {
                m_buffer.truncate(m_pos + 1); // keep the STX: its ETX and LRC still end the noise
                m_oversized = true;
            }
            m_scanned = m_buffer.size();
            return std::nullopt;
        }
        m_scanned = etx;
        if (etx + 1 >= m_buffer.size())
            return std::nullopt; // the LRC has not come yet
        const qsizetype start = m_buffer.lastIndexOf(P::STX, etx);
        // An STX where the LRC belongs, and no LRC of this frame: the LRC was lost and the terminal
        // sends the frame again. The copy without its LRC is dropped; the resend is read.
        if (m_buffer.at(etx + 1) == P::STX &&
            P::calcularLrc(m_buffer.mid(start, etx + 1 - start)) != quint8(P::STX)) {
            skipTo(etx + 1);
            continue;
        }
        const bool oversized = (start == m_pos && m_oversized) || etx + 2 - start > kMaxFrameBytes;
        Frame f;
        if (!oversized)
            f.bytes = m_buffer.mid(start, etx + 2 - start);
        skipTo(etx + 2);
        if (oversized)
            continue;
        f.lrcOk = P::calcularLrc(f.bytes.first(f.bytes.size() - 1)) == quint8(f.bytes.back());
        f.text = decodePayload(f.bytes.mid(1, f.bytes.size() - 3));
        return f;
    }
}

} // namespace orvia
