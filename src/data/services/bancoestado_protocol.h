#pragma once

// The BancoEstado card terminal's serial protocol without the port: frames (STX, ASCII payload, ETX,
// LRC), the frame reader over whatever the line delivers, and the sale answer ("0210") decoded into
// a result. Plain code, so the frame reader can be fuzzed on its own.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvia {

// The terminal's answer to one sale.
struct BancoEstadoSaleResult {
    bool aprobada = false;   // exactly when codigoRespuesta is "00"
    QString codigoRespuesta; // "99" when the answer has fewer than 2 fields
    QString mensaje;         // Spanish text for the code
    std::optional<QString> codigoAutorizacion;
    std::optional<QString> numeroOperacion;
    std::optional<QString> ultimos4;
    std::optional<QString> tipoTarjeta; // as the terminal sends it ("CR" or "DB" in practice)
    std::optional<QString> voucher;     // line breaks kept
};

class BancoEstadoProtocol {
public:
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr char ACK = 0x06;
    static inline const QString kSondeo = QStringLiteral("0100");
    static inline const QString kRespuestaVenta = QStringLiteral("0210");

    // STX, the payload as ASCII, ETX, then the LRC of all of it.
    static QByteArray construirPaquete(const QString& payload);
    // Exclusive-or of every byte, from the second when the first is STX.
    static quint8 calcularLrc(QByteArrayView bytes);
    // The sale request's payload: "0200|<pesos>|<ticket>|||1|".
    static QString solicitudVenta(qint64 monto, const QString& ticket);

    static BancoEstadoSaleResult parsearRespuesta0210(const QString& respuesta);
    static QString _obtenerMensajeRespuesta(const QString& codigo);
    static bool _looksLikeDate(const QString& text); // 6 to 8 digits
    static bool _looksLikeTime(const QString& text); // exactly 6 digits
    static std::optional<QString> _nonEmptyField(const QStringList& fields, qsizetype index);
};

// Takes frames out of the bytes the terminal sends, in any split: noise before STX is dropped, a
// frame starts at the last STX before its ETX and ends with the LRC byte after it; an STX after the
// ETX that is not the frame's LRC begins the next frame (the LRC was lost). The buffer stays bounded
// whatever comes: a frame longer than kMaxFrameBytes is noise.
class BancoEstadoFrameReader {
public:
    struct Frame {
        QByteArray bytes; // STX ... ETX LRC
        QString text;     // the payload, as UTF-8 when it is valid, else as Latin-1
        bool lrcOk = false;
    };

    static constexpr qsizetype kMaxFrameBytes = 16 * 1024;

    // What was read is dropped here, once per append: the frames are read at an offset, so a buffer
    // of many frames costs its size, not its square.
    void append(QByteArrayView bytes);
    // The next complete frame, or nothing until more bytes come.
    std::optional<Frame> next();
    qsizetype pendingBytes() const { return m_buffer.size() - m_pos; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;      // the bytes before it are read
    qsizetype m_scanned = 0;  // no ETX lies between m_pos and here; m_pos is the last STX before here
    bool m_oversized = false; // the frame begun at m_pos has outgrown the limit
};

} // namespace orvia

// A frame is its two texts and a flag: a list of frames grows by moving their bytes.
Q_DECLARE_TYPEINFO(orvia::BancoEstadoFrameReader::Frame, Q_RELOCATABLE_TYPE);
