#include "data/services/bancoestado_protocol.h"

#include <QByteArrayView>
#include <QVarLengthArray>
#include <algorithm>
#include <cstring>

namespace orvia {

namespace {

// The answer's fields as views of its text: an answer has some twenty, held without an allocation.
using Fields = QVarLengthArray<QStringView, 32>;

Fields splitFields(QStringView text) {
    Fields fields;
    qsizetype from = 0;
    for (qsizetype bar; (bar = text.indexOf(u'|', from)) >= 0; from = bar + 1)
        fields.append(text.sliced(from, bar - from));
    fields.append(text.sliced(from));
    return fields;
}

// "CR" or "DB" in either case once trimmed. No other character upper-cases to one of these letters,
// and upper-casing never shortens a text, so two ASCII letters are all there is to compare.
bool isCardType(QStringView field) {
    const QStringView t = field.trimmed();
    if (t.size() != 2)
        return false;
    const auto upper = [](QChar c) {
        return c >= u'a' && c <= u'z' ? char16_t(c.unicode() - 0x20) : c.unicode();
    };
    const char16_t a = upper(t[0]);
    const char16_t b = upper(t[1]);
    return (a == u'C' && b == u'R') || (a == u'D' && b == u'B');
}

QStringView fieldAt(const Fields& fields, qsizetype index) {
    return index < fields.size() ? fields.at(index) : QStringView();
}

std::optional<QString> nonEmpty(const Fields& fields, qsizetype index) {
    if (index < 0 || index >= fields.size())
        return std::nullopt;
    const QStringView t = fields.at(index).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t.toString());
}

// Told apart before decoding, so a payload that is no UTF-8 is decoded once, as Latin-1.
QString decodePayload(QByteArrayView payload) {
    return payload.isValidUtf8() ? QString::fromUtf8(payload) : QString::fromLatin1(payload);
}

// 6 to 8 (or exactly 6) ASCII digits once trimmed.
bool digitsOnly(QStringView text, qsizetype least, qsizetype most) {
    const QStringView t = text.trimmed();
    if (t.size() < least || t.size() > most)
        return false;
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Line breaks as "\n" (a "\r\n" or a lone "\r" is one) and the other control characters dropped, in
// one pass over the answer.
QString normalizedAnswer(const QString& answer) {
    QString text(answer.size(), Qt::Uninitialized);
    QChar* out = text.data();
    const QChar* in = answer.constData();
    const qsizetype n = answer.size();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i].unicode();
        if (c >= 0x20 && c != 0x7F) {
            out[kept++] = in[i];
        } else if (c == u'\n') {
            out[kept++] = u'\n';
        } else if (c == u'\r') {
            if (i + 1 < n && in[i + 1] == u'\n')
                continue;
            out[kept++] = u'\n';
        }
    }
    text.truncate(kept);
    return text;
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

quint8 BancoEstadoProtocol::calcularLrc(QByteArrayView bytes) {
    const char* p = bytes.data() + (!bytes.isEmpty() && bytes.at(0) == STX ? 1 : 0);
    const char* const end = bytes.data() + bytes.size();
    // Eight bytes a step, folded into one at the end: every frame's LRC is taken once more when it is read.
    quint64 wide = 0;
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        wide ^= word;
    }
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    quint8 lrc = quint8(wide);
    for (; p < end; ++p)
        lrc ^= quint8(*p);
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
    return digitsOnly(text, 6, 8);
}

bool BancoEstadoProtocol::_looksLikeTime(const QString& text) {
    return digitsOnly(text, 6, 6);
}

std::optional<QString> BancoEstadoProtocol::_nonEmptyField(const QStringList& fields, qsizetype index) {
    if (index < 0 || index >= fields.size())
        return std::nullopt;
    const QString t = fields.at(index).trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

BancoEstadoSaleResult BancoEstadoProtocol::parsearRespuesta0210(const QString& respuesta) {
    // The fields are views of the one normalized text: an answer of many fields makes no text per field.
    const QString text = normalizedAnswer(respuesta);
    const Fields fields = splitFields(text);

    BancoEstadoSaleResult r;
    r.codigoRespuesta = fields.size() >= 2 ? fields.at(1).trimmed().toString() : QStringLiteral("99");
    r.aprobada = r.codigoRespuesta == QLatin1String("00");
    r.mensaje = _obtenerMensajeRespuesta(r.codigoRespuesta);
    r.codigoAutorizacion = nonEmpty(fields, 5);

    // Some firmware puts two more fields before the card data. The card type or the date and time
    // where the standard layout has them settle it; only then are they looked for two places on.
    const auto isDate = [](QStringView f) { return digitsOnly(f, 6, 8); };
    const auto isTime = [](QStringView f) { return digitsOnly(f, 6, 6); };
    const bool standardDateTime = fields.size() >= 15 && isDate(fields.at(13)) && isTime(fields.at(14));
    const bool shifted = !isCardType(fieldAt(fields, 9)) && !standardDateTime && fields.size() >= 18 &&
                         (isCardType(fields.at(11)) || (isDate(fields.at(15)) && isTime(fields.at(16))));
    const qsizetype shift = shifted ? 2 : 0;
    r.ultimos4 = nonEmpty(fields, 7 + shift);
    r.numeroOperacion = nonEmpty(fields, 8 + shift);
    r.tipoTarjeta = nonEmpty(fields, 9 + shift);

    // The voucher is the fields from its first to its last not blank one, with the '|' between them:
    // the text that spans them. No "\r" is left: the line breaks at either end are "\n".
    const qsizetype voucherStart = 15 + shift;
    qsizetype last = fields.size() - 1;
    while (last >= voucherStart && fields.at(last).trimmed().isEmpty())
        --last;
    if (last >= voucherStart) {
        const QChar* begin = fields.at(voucherStart).data();
        const QChar* end = fields.at(last).data() + fields.at(last).size();
        while (begin < end && *begin == u'\n')
            ++begin;
        while (end > begin && end[-1] == u'\n')
            --end;
        const QStringView voucher(begin, end);
        if (!voucher.trimmed().isEmpty())
            r.voucher = voucher.toString();
    }
    return r;
}

void BancoEstadoFrameReader::append(QByteArrayView bytes) {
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
            // Noise only. The buffer keeps its memory for the next bytes, unless a burst made it large.
            if (m_buffer.capacity() > 2 * kMaxFrameBytes)
                m_buffer.clear();
            else
                m_buffer.truncate(0);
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
            P::calcularLrc(QByteArrayView(m_buffer).sliced(start, etx + 1 - start)) != quint8(P::STX)) {
            skipTo(etx + 1);
            continue;
        }
        const bool oversized = (start == m_pos && m_oversized) || etx + 2 - start > kMaxFrameBytes;
        Frame f;
        // A copy even of the whole buffer: one shared with the frame would be copied at the next append.
        if (!oversized)
            f.bytes = m_buffer.sliced(start, etx + 2 - start);
        skipTo(etx + 2);
        if (oversized)
            continue;
        const QByteArrayView frame(f.bytes);
        f.lrcOk = P::calcularLrc(frame.first(frame.size() - 1)) == quint8(f.bytes.back());
        f.text = decodePayload(frame.sliced(1, frame.size() - 3));
        return f;
    }
}

} // namespace orvia
