// Bytes from the card terminal's serial line: the frame reader never crashes, gives the same frames
// however the line splits them, keeps its buffer bounded, and every frame it gives is well formed;
// the sale answer reader takes any frame text.

#include "data/services/bancoestado_protocol.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <QList>

namespace orvia::fuzz {

namespace {

using P = BancoEstadoProtocol;
using Frame = BancoEstadoFrameReader::Frame;

void checkFrame(const Frame& f) {
    if (f.bytes.size() < 3 || f.bytes.front() != P::STX || f.bytes.at(f.bytes.size() - 2) != P::ETX)
        fail("a frame without STX, ETX and LRC");
    if (f.bytes.size() > BancoEstadoFrameReader::kMaxFrameBytes)
        fail("a frame above the size limit");
    const QByteArrayView frame(f.bytes);
    const QByteArrayView payload = frame.sliced(1, frame.size() - 3);
    if (payload.contains(P::STX) || payload.contains(P::ETX))
        fail("a frame holding another frame's STX or ETX");
    if (f.lrcOk != (P::calcularLrc(frame.first(frame.size() - 1)) == quint8(f.bytes.back())))
        fail("the LRC flag says otherwise than the LRC");
    if (f.text.startsWith(P::kRespuestaVenta)) {
        const BancoEstadoSaleResult r = P::parsearRespuesta0210(f.text);
        if (r.aprobada != (r.codigoRespuesta == QLatin1String("00")) || r.mensaje.isEmpty())
            fail("an answer whose approval does not follow its code");
        for (const auto* v : {&r.codigoAutorizacion, &r.numeroOperacion, &r.ultimos4, &r.tipoTarjeta})
            if (*v && (v->value().isEmpty() || v->value() != v->value().trimmed()))
                fail("an answer field that is blank or untrimmed");
    }
}

// Feeds the line to a reader whole, or split where the line's own bytes choose (so the fuzzer explores
// splits too), and hands on each frame as it comes.
template <typename OnFrame> void readLine(QByteArrayView bytes, bool split, OnFrame&& onFrame) {
    BancoEstadoFrameReader reader;
    const auto feed = [&](QByteArrayView chunk) {
        reader.append(chunk);
        while (std::optional<Frame> f = reader.next())
            onFrame(std::move(*f));
        if (reader.pendingBytes() > BancoEstadoFrameReader::kMaxFrameBytes + chunk.size() + 1)
            fail("the reader's buffer grows without bound");
    };
    if (!split) {
        feed(bytes);
        return;
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if ((quint8(bytes.at(i)) * 31u + quint32(i)) % 5u == 0) {
            feed(bytes.sliced(start, i + 1 - start));
            start = i + 1;
        }
    }
    feed(bytes.sliced(start));
}

} // namespace

void readSerialFrames(const QByteArray& bytes) {
    QList<Frame> whole;
    readLine(bytes, false, [&whole](Frame&& f) {
        checkFrame(f);
        whole.append(std::move(f));
    });
    // Split, the line gives the same frames: checked as they come against the whole read's.
    qsizetype seen = 0;
    readLine(bytes, true, [&](const Frame& f) {
        if (seen >= whole.size() || f.bytes != whole.at(seen).bytes || f.text != whole.at(seen).text ||
            f.lrcOk != whole.at(seen).lrcOk)
            fail("a split line gives other frames");
        ++seen;
    });
    if (seen != whole.size())
        fail("a split line gives other frames");

    // A payload framed by the terminal's own rule reads back as itself.
    QString printable;
    printable.reserve(256);
    for (const char c : bytes.first(std::min<qsizetype>(bytes.size(), 256)))
        if (c >= 0x20 && c < 0x7F)
            printable.append(QLatin1Char(c));
    BancoEstadoFrameReader echo;
    echo.append(P::construirPaquete(printable));
    const std::optional<Frame> back = echo.next();
    if (!back || !back->lrcOk || back->text != printable)
        fail("a framed payload does not read back");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readSerialFrames)
