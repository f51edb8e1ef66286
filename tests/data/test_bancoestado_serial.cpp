// The BancoEstado card terminal's protocol: frames and their reader as tables, the sale answer's two
// layouts as a table of captured answers, then whole sales against a terminal on a pseudo-terminal.

#include "data/services/bancoestado_serial_service.h"
#include "platform/serial_link.h"
#include "support/fake_serial_terminal.h"
#include "support/test_env.h"
#include "wait_for.h"

#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <optional>
#include <qcoro/qcorotask.h>
#include <unistd.h>

using namespace orvia;
using namespace orvia::test;

using Step = PtyCardTerminal::Step;
using Steps = QList<Step>;
// Lets a whole terminal script be a column in the test tables, added with addColumn<Steps> and
// read back with QFETCH(Steps, ...). The macro has to stay at global scope, so it stands before
// the unnamed namespace.
Q_DECLARE_METATYPE(Steps)

namespace {

using P = BancoEstadoProtocol;

// QByteArray::fromHex skips characters that are not hex digits, so a typing slip in a literal
// gives shorter or shifted bytes instead of an error.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

QString optText(const std::optional<QString>& v) {
    return v.value_or(QStringLiteral("<none>"));
}

// What one sale left behind. After a return result is set and errorKind is empty; after a
// BancoEstadoError it is the other way round. The progress texts in estados are filled in both
// cases.
struct Outcome {
    std::optional<BancoEstadoSaleResult> result;
    std::optional<BancoEstadoError::Kind> errorKind;
    QString errorText;
    QStringList estados;
};

// Runs one sale and turns its exception into data, so that tests can compare failures like values.
// Both parameters are taken by value because a coroutine outlives the call that starts it: copies
// live in its frame, while a reference could dangle after the first suspension. An onEstado set by
// the caller is overwritten here, and an exception of another type passes through.
QCoro::Task<Outcome> sale(BancoEstadoSerialService::Venta venta, BancoEstadoSerialService::Timings t) {
    Outcome out;
    // The list is shared with the callback, so a copy of the callback that lives longer than this
    // coroutine would still append to valid memory.
    auto estados = std::make_shared<QStringList>();
    venta.onEstado = [estados](const QString& s) { estados->append(s); };
    try {
        out.result = co_await BancoEstadoSerialService::procesarVenta(venta, t);
    } catch (const BancoEstadoError& e) {
        out.errorKind = e.kind();
        out.errorText = e.message();
    }
    // Copied after the try block so that a failed sale also reports how far it got; portErrors()
    // counts on this.
    out.estados = *estados;
    co_return out;
}

// Quick waits; the sale's own two minutes only where a test shortens them itself.
BancoEstadoSerialService::Timings quick() {
    BancoEstadoSerialService::Timings t;
    // Short enough that a missing ACK costs little. It is too short to rely on an ACK arriving in
    // time, so a test that needs the ACK to count has to raise it, as probe() does.
    t.probeWaitMs = slowedMs(20);
    t.probeRetryWaitMs = slowedMs(20);
    // Only an upper limit: the scripted answers are due within about 100 ms, so a sale that gets
    // this far has missed its answer. silenceUntilTimeout() lowers it to 300 ms.
    t.saleTimeoutMs = 20000;
    return t;
}

// The default amount matches the 1500 that answerFrame() puts into its answers. The port name is
// passed on untouched, including blanks around it, which portErrors() needs.
BancoEstadoSerialService::Venta venta(const QString& puerto, qint64 monto = 1500,
                                      const QString& ticket = QStringLiteral("TICK42")) {
    BancoEstadoSerialService::Venta v;
    v.puerto = puerto;
    v.baudRate = 115200;
    v.monto = monto;
    v.ticket = ticket;
    return v;
}

// Builds a complete framed answer whose amount stays at 1500 whatever the sale asked for; probe()
// asks for 1501 and still expects a result. With goodLrc false the content stays readable but the
// check byte is wrong, as if damaged on the line.
QByteArray answerFrame(const QString& codigo = QStringLiteral("00"),
                       const QString& auth = QStringLiteral("A1B2C3"), bool goodLrc = true) {
    PtyCardTerminal::Answer a;
    a.codigo = codigo;
    a.autorizacion = auth;
    a.monto = 1500;
    return PtyCardTerminal::frame(PtyCardTerminal::answerPayload(a), goodLrc);
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which then runs once
// per row. The slots up to codeTexts() call the protocol and the frame reader directly, without a
// device. Most of the later ones open a PtyCardTerminal of their own, load its script before
// starting the sale, run sale() to its end through waitFor and then compare the Outcome with what
// the terminal recorded, so no state passes from one test to the next.
class BancoEstadoSerialTest : public QObject {
    Q_OBJECT
private slots:
    void frames_data() {
        QTest::addColumn<QByteArray>("built");
        QTest::addColumn<QByteArray>("expected");
        // Worked check byte: 30 ^ 31 ^ 30 ^ 30 gives 01, and the closing ETX 03 makes it 02. The
        // leading STX is left out of the sum.
        QTest::newRow("probe") << P::construirPaquete(P::kSondeo) << hex("02303130300302");
        // The two 0x02 in the XOR cancel out, leaving the LRC of the body. The STX is a literal of
        // its own because a hex escape takes every hex digit after it: "\x020200" would be read as
        // one oversized character.
        QTest::newRow("sale request")
            << P::construirPaquete(P::solicitudVenta(1501, QStringLiteral("TICK42")))
            << QByteArray("\x02"
                          "0200|1501|TICK42|||1|\x03")
                   .append(char(0x02 ^ 0x02 ^ P::calcularLrc(QByteArray("0200|1501|TICK42|||1|\x03"))));
        // Without a leading STX the first byte counts too.
        QTest::newRow("lrc without stx") << QByteArray(1, char(P::calcularLrc(hex("4103")))) << hex("42");
        // 41 ^ 03 is 42. Had the leading 02 been counted, the result would be 40, so this row and
        // the one before it pin down that only a leading STX is skipped.
        QTest::newRow("lrc with stx") << QByteArray(1, char(P::calcularLrc(hex("024103")))) << hex("42");
        // An XOR over nothing is 0, and the row expects that single zero byte, not an empty array.
        QTest::newRow("lrc of nothing") << QByteArray(1, char(P::calcularLrc({}))) << hex("00");
    }
    void frames() {
        QFETCH(QByteArray, built);
        QFETCH(QByteArray, expected);
        // Compared as spaced hex so that a failure prints readable bytes, control characters
        // included.
        QCOMPARE(built.toHex(' '), expected.toHex(' '));
    }

    void frameReader_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("frames"); // text, "!" in front when the LRC is wrong
        // Bytes the reader still holds after the last chunk: 0 when everything was consumed or
        // dropped, more when a frame has begun but not ended.
        QTest::addColumn<qsizetype>("left");
        const QByteArray ans = P::construirPaquete(QStringLiteral("0210|00|x"));
        const QByteArray other = P::construirPaquete(QStringLiteral("0300|EVT"));
        QByteArray bad = ans;
        // XOR with a non-zero value is certain to change the byte. Here the LRC 0x78 becomes 0x69,
        // which is also not an STX; an STX in that place would mean a lost LRC instead of a wrong
        // one.
        bad.back() = char(bad.back() ^ 0x11);

        QTest::newRow("one frame") << QList<QByteArray>{ans} << QStringList{"0210|00|x"} << qsizetype(0);
        // The noise holds an ETX before any STX, which must not be taken for the end of a frame.
        QTest::newRow("noise before stx")
            << QList<QByteArray>{QByteArray("\x06zz\x03q") + ans} << QStringList{"0210|00|x"} << qsizetype(0);
        // The stray 02 41 opens a frame that never ends. The next STX has to start over, or the
        // text would come out with the rubbish in front.
        QTest::newRow("an earlier stx is noise")
            << QList<QByteArray>{hex("0241") + ans} << QStringList{"0210|00|x"} << qsizetype(0);
        // The first chunk ends exactly at the ETX. The reader has to keep it and wait, since the
        // frame can't be judged without the byte that follows.
        QTest::newRow("etx waits for its lrc")
            << QList<QByteArray>{ans.chopped(1), ans.right(1)} << QStringList{"0210|00|x"} << qsizetype(0);
        // Twelve appends of one byte each, so the reader is asked for a frame in every partial
        // state there is.
        QTest::newRow("byte by byte") <<
            [&] {
                QList<QByteArray> c;
                for (char b : ans)
                    c.append(QByteArray(1, b));
                return c;
            }() << QStringList{"0210|00|x"}
                                      << qsizetype(0);
        QTest::newRow("two frames in one read")
            << QList<QByteArray>{other + ans} << QStringList{"0300|EVT", "0210|00|x"} << qsizetype(0);
        // A damaged frame is still handed out, marked as bad, and the good frame right behind it
        // must survive. Whether to ignore the bad one is left to the caller.
        QTest::newRow("wrong lrc is flagged")
            << QList<QByteArray>{bad + ans} << QStringList{"!0210|00|x", "0210|00|x"} << qsizetype(0);
        // An STX where the LRC belongs: the LRC was lost and the frame comes again.
        QTest::newRow("lost lrc, then the resend")
            << QList<QByteArray>{ans.chopped(1) + ans} << QStringList{"0210|00|x"} << qsizetype(0);
        // The second chunk is a lone STX that lands where the LRC was due. It must stay in the
        // buffer as the start of the resend; if it were used up as a wrong LRC, the rest would
        // have no beginning.
        QTest::newRow("lost lrc, the resend in pieces")
            << QList<QByteArray>{ans.chopped(1), ans.left(1), ans.mid(1)} << QStringList{"0210|00|x"}
            << qsizetype(0);
        // The frame without its LRC vanishes without even a flagged entry, whatever its text, so
        // only the second frame is listed.
        QTest::newRow("lost lrc, another frame next")
            << QList<QByteArray>{other.chopped(1) + ans} << QStringList{"0210|00|x"} << qsizetype(0);
        // Without an STX nothing here can become part of a frame, so the buffer has to end up
        // empty.
        QTest::newRow("noise alone is dropped")
            << QList<QByteArray>{QByteArray("abc\x03\x06")} << QStringList{} << qsizetype(0);
        // STX plus "021" makes the four bytes that must still be pending.
        QTest::newRow("a frame begun stays")
            << QList<QByteArray>{ans.left(4)} << QStringList{} << qsizetype(4);
        // F1 opens a multi-byte sequence in UTF-8, but 'a' can't continue one, so the text has to
        // be read as Latin-1. The literal is split because 'a' is a hex digit and would otherwise
        // join the escape.
        QTest::newRow("latin-1 when not utf-8")
            << QList<QByteArray>{P::construirPaquete(QString::fromLatin1("0210|00|Pe\xf1"
                                                                         "a"))}
            << QStringList{QString::fromUtf8("0210|00|Peña")} << qsizetype(0);
        // Assembled by hand so that ñ travels as the two UTF-8 bytes C3 B1, with the LRC taken
        // over those bytes. Reading them as Latin-1 would give "PeÃ±a".
        QTest::newRow("utf-8 when valid")
            << QList<QByteArray>{QByteArray("\x02") + QByteArray("0210|00|Peña") + QByteArray("\x03") +
                                 QByteArray(1, char(P::calcularLrc(QByteArray("0210|00|Peña\x03"))))}
            << QStringList{QString::fromUtf8("0210|00|Peña")} << qsizetype(0);
        // A frame far beyond any answer is noise, in one read or in many, and the next one is read.
        const QByteArray huge =
            QByteArray("\x02") + QByteArray(BancoEstadoFrameReader::kMaxFrameBytes + 10, 'a') + "\x03\x07";
        // The oversized frame is complete, with ETX and a check byte, yet it must not show up even
        // as a flagged one, and dropping it must not take the good frame along.
        QTest::newRow("oversized in one read")
            << QList<QByteArray>{huge + ans} << QStringList{"0210|00|x"} << qsizetype(0);
        // The pieces add up to the same bytes whatever the limit is, since mid() beyond the end
        // gives an empty array. Once the start has been dropped, the rest has no STX and counts as
        // noise until the next frame.
        QTest::newRow("oversized in pieces")
            << QList<QByteArray>{huge.left(9000), huge.mid(9000, 9000), huge.mid(18000) + ans}
            << QStringList{"0210|00|x"} << qsizetype(0);
    }
    void frameReader() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, frames);
        QFETCH(qsizetype, left);
        // One reader per row: what it buffers between chunks is the very thing under test.
        BancoEstadoFrameReader reader;
        QStringList got;
        for (const QByteArray& c : chunks) {
            reader.append(c);
            // Drained after every append, because one read can complete several frames or none.
            // The loop ends when next() has no complete frame left.
            while (auto f = reader.next()) {
                got.append((f->lrcOk ? QString() : QStringLiteral("!")) + f->text);
                // The bytes run from STX to LRC, which puts the ETX second to last. This holds for
                // frames with a wrong LRC too.
                QCOMPARE(f->bytes.front(), P::STX);
                QCOMPARE(f->bytes.at(f->bytes.size() - 2), P::ETX);
            }
        }
        QCOMPARE(got, frames);
        QCOMPARE(reader.pendingBytes(), left);
        QVERIFY(reader.pendingBytes() <= BancoEstadoFrameReader::kMaxFrameBytes);
    }

    // Sale answers as terminals send them.
    void answer0210_data() {
        // Fields are counted from 0 at "0210". The code is field 1 and the authorization field 5
        // in both layouts. In the standard one the last four digits, operation and card type are
        // fields 7, 8 and 9 and the voucher starts at 15; in the shifted one they are 9, 10 and 11
        // and the voucher starts at 17.
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("aprobada");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("autorizacion");
        QTest::addColumn<QString>("ultimos4");
        QTest::addColumn<QString>("operacion");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("voucher");
        const QString none = QStringLiteral("<none>");

        // The voucher runs from field 15 to the end and its non-empty fields are joined again with
        // "|", since the text may itself hold that character. The CR LF inside becomes a plain
        // line feed.
        QTest::newRow("standard, approved") << "0210|00|UN20|0001||A1B2C3|1500|4242|000101|DB|01|||20260115|"
                                               "134501|BANCOESTADO\r\nTOTAL $1.500|"
                                               "GRACIAS||"
                                            << true << "00"
                                            << "Aprobada / Pago realizado con éxito"
                                            << "A1B2C3"
                                            << "4242"
                                            << "000101"
                                            << "DB"
                                            << "BANCOESTADO\nTOTAL $1.500|GRACIAS";
        // The card type " db " is accepted as a mark whatever its case, then reported trimmed but
        // otherwise as sent.
        QTest::newRow("shifted: 20 fields, digits in 9, lower-case mark in 11, no date in 13")
            << "0210|00|UN20|0001||778899|2500|X|Y|1234|000202| db |a|b|c|d|e|VOUCHER 1|VOUCHER 2|" << true
            << "00"
            << "Aprobada / Pago realizado con éxito"
            << "778899"
            << "1234"
            << "000202"
            << "db"
            << "VOUCHER 1|VOUCHER 2";
        // Only 18 fields and no known card type in field 11, so the date and time at 15 and 16 are
        // what gives the shifted layout away.
        QTest::newRow("shifted: date and time at 15 and 16")
            << "0210|00|UN20|0001||778899|2500|X|Y|5678|000303|XX|a|b|c|20260115|134501|LINEA" << true << "00"
            << "Aprobada / Pago realizado con éxito"
            << "778899"
            << "5678"
            << "000303"
            << "XX"
            << "LINEA";
        // Read as shifted, this answer would report "CR" as the last four digits and lose V1 and
        // V2 from the voucher.
        QTest::newRow("card type in 9 keeps the standard layout though 11 says DB")
            << "0210|00|UN20|0001||111111|900|9999|000404|CR|01|DB|x|y|z|V1|V2|V3|V4" << true << "00"
            << "Aprobada / Pago realizado con éxito"
            << "111111"
            << "9999"
            << "000404"
            << "CR"
            << "V1|V2|V3|V4";
        // Field 11 says DB, but the date at 13 outweighs it. Field 9 is empty, so the card type is
        // reported as absent and not borrowed from field 11.
        QTest::newRow("date and time at 13 and 14 keep the standard layout")
            << "0210|00|UN20|0001||222222|900|8888|000505|||DB||20260115|134501|V1|V2|V3|V4" << true << "00"
            << "Aprobada / Pago realizado con éxito"
            << "222222"
            << "8888"
            << "000505" << none << "V1|V2|V3|V4";
        // The empty field 5 gives no authorization, and with only ten fields there is no voucher.
        // The card fields are still read although the sale was declined.
        QTest::newRow("declined, expired card") << "0210|33|UN20|0001|||1500|4242|000606|CR" << false << "33"
                                                << "Tarjeta expirada" << none << "4242"
                                                << "000606"
                                                << "CR" << none;
        // An answer may stop after the code: fields that are not there become absent values, not
        // errors.
        QTest::newRow("unknown code")
            << "0210|51" << false << "51"
            << "Operación rechazada (Código: 51)" << none << none << none << none << none;
        // With no code at all the parser supplies "99", so a bare answer counts as declined, never
        // as approved.
        QTest::newRow("no fields") << "0210" << false << "99"
                                   << "Operación rechazada (Código: 99)" << none << none << none << none
                                   << none;
        // CR LF and a lone CR both end up as a line feed, the line ends around the text are
        // trimmed, and fields that are blank or empty leave no trailing "|" behind.
        QTest::newRow("voucher of two lines, a blank and an empty field")
            << "0210|00|UN20|0001||333333|900|7777|000707|DB||||||\r\nLINEA 1\rLINEA 2\r\n|   ||" << true
            << "00"
            << "Aprobada / Pago realizado con éxito"
            << "333333"
            << "7777"
            << "000707"
            << "DB"
            << "LINEA 1\nLINEA 2";
        // The code arrives as 0, 01, 0 and must still read "00", or an approved sale would look
        // declined. Fields 2 to 4 hold only blanks and control characters but keep their places,
        // so the authorization stays in field 5. The literal is split where a hex digit follows an
        // escape.
        QTest::newRow("control characters are dropped") << QString::fromLatin1("0210|0\x01"
                                                                               "0| |\x7f|\t|AB\x1b"
                                                                               "CD")
                                                        << true << "00"
                                                        << "Aprobada / Pago realizado con éxito"
                                                        << "ABCD" << none << none << none << none;
    }
    void answer0210() {
        QFETCH(QString, payload);
        // The parser gets the bare text, as the frame reader delivers it: no STX, ETX or LRC.
        const BancoEstadoSaleResult r = P::parsearRespuesta0210(payload);
        QTEST(r.aprobada, "aprobada");
        QTEST(r.codigoRespuesta, "codigo");
        QTEST(r.mensaje, "mensaje");
        QTEST(optText(r.codigoAutorizacion), "autorizacion");
        QTEST(optText(r.ultimos4), "ultimos4");
        QTEST(optText(r.numeroOperacion), "operacion");
        QTEST(optText(r.tipoTarjeta), "tipo");
        QTEST(optText(r.voucher), "voucher");
    }

    void codeTexts_data() {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("00") << "00"
                            << "Aprobada / Pago realizado con éxito";
        QTest::newRow("01") << "01"
                            << "Contacte al emisor de la tarjeta (Refer to Issuer)";
        QTest::newRow("02") << "02"
                            << "Transacción rechazada / Inválida";
        QTest::newRow("03") << "03"
                            << "Comercio inválido";
        QTest::newRow("04") << "04"
                            << "Retener tarjeta";
        QTest::newRow("31") << "31"
                            << "Banco emisor no soportado";
        QTest::newRow("33") << "33"
                            << "Tarjeta expirada";
        // A code outside the list is quoted in the text, so the cashier can still pass it on. It
        // need not be a number.
        QTest::newRow("other") << "X7"
                               << "Operación rechazada (Código: X7)";
    }
    void codeTexts() {
        QFETCH(QString, codigo);
        QTEST(P::_obtenerMensajeRespuesta(codigo), "texto");
    }

    // Without an ACK the probe goes once more; either way the sale request follows.
    void probe_data() {
        QTest::addColumn<bool>("ackProbe");
        QTest::addColumn<QByteArray>("probes");
        QTest::newRow("acknowledged") << true << hex("02303130300302");
        // The same seven bytes twice with nothing between them: the repeat is a full new frame.
        QTest::newRow("not acknowledged") << false << hex("0230313030030202303130300302");
    }
    void probe() {
        QFETCH(bool, ackProbe);
        QFETCH(QByteArray, probes);
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        terminal.ackProbe = ackProbe;
        terminal.script = {{.delayMs = 0, .bytes = answerFrame()}};
        // The ACK must be in before the till looks for it, however busy the machine.
        BancoEstadoSerialService::Timings t = quick();
        if (ackProbe)
            t.probeWaitMs = slowedMs(1500);
        const Outcome out = orvia::test::waitFor(sale(venta(terminal.devicePath(), 1501), t));
        // Holds for both rows: a terminal that never acknowledges the probe can still complete the
        // sale.
        QVERIFY(out.result);
        QCOMPARE(terminal.bytesBeforeSale().toHex(' '), probes.toHex(' '));
        // Only the last frame is compared, because the probe shows up among the till's frames as
        // well.
        QCOMPARE(terminal.framesFromTill().last(), QStringLiteral("0200|1501|TICK42|||1|"));
    }

    // The sale request as bytes on the line, and the progress the cashier sees.
    void saleRequest() {
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        terminal.script = {{.delayMs = 0, .bytes = answerFrame()}};
        const Outcome out = orvia::test::waitFor(sale(venta(terminal.devicePath(), 23990), quick()));
        QVERIFY(out.result);
        const QByteArray body("0200|23990|TICK42|||1|\x03");
        QByteArray expected = QByteArray("\x02") + body;
        expected.append(char(P::calcularLrc(body)));
        // Searched for within the stream, since the probe comes before the request and an ACK may
        // come after it.
        QVERIFY2(terminal.received().contains(expected), terminal.received().toHex(' ').constData());
        // The whole list is compared, so the order of the messages and their number count too. The
        // amount appears without a thousands separator.
        QCOMPARE(out.estados, (QStringList{
                                  "Conectando al terminal POS BancoEstado (" + terminal.devicePath() + ")...",
                                  "Enviando solicitud de cobro al POS (23990 CLP)...",
                                  "Por favor acerque o inserte su tarjeta en el lector BancoEstado UN20...",
                                  "Esperando lectura de tarjeta y digitación de PIN...",
                              }));
    }

    // What the terminal sends after the sale request, and what the till makes of it.
    void answers_data() {
        QTest::addColumn<Steps>("script");
        QTest::addColumn<QString>("autorizacion");
        QTest::addColumn<int>("acks"); // ACKs the till wrote after the sale request
        const QByteArray ans = answerFrame(QStringLiteral("00"), QStringLiteral("GOOD01"));
        const QByteArray event = PtyCardTerminal::frame(QStringLiteral("0300|LEYENDO"));

        QTest::newRow("answer at once") << Steps{{.delayMs = 0, .bytes = ans}} << "GOOD01" << 1;
        QTest::newRow("noise before stx")
            << Steps{{.delayMs = 0, .bytes = QByteArray("\x41\x42\x02\x41") + ans}} << "GOOD01" << 1;
        // Every intact frame is acknowledged, which makes two ACKs here, but only the 0210 ends
        // the sale; the event must not be taken for the answer.
        QTest::newRow("another frame first, in the same write")
            << Steps{{.delayMs = 0, .bytes = event + ans}} << "GOOD01" << 2;
        // The four pieces give back the answer exactly as long as it is longer than 27 bytes; in a
        // shorter one the last byte would be sent twice. The pauses make separate reads likely.
        QTest::newRow("split in pieces, the lrc alone")
            << Steps{{.delayMs = 0, .bytes = ans.left(7)},
                     {.delayMs = 30, .bytes = ans.mid(7, 20)},
                     {.delayMs = 30, .bytes = ans.mid(27).chopped(1)},
                     {.delayMs = 30, .bytes = ans.right(1)}}
            << "GOOD01" << 1;
        // The damaged copy is neither acknowledged nor read; the terminal's resend is.
        QTest::newRow("wrong lrc, then the resend")
            << Steps{{.delayMs = 0,
                      .bytes = answerFrame(QStringLiteral("00"), QStringLiteral("BAD999"), false)},
                     {.delayMs = 40, .bytes = ans}}
            << "GOOD01" << 1;
        // Its LRC byte lost on the line, the answer comes again: the resend is read.
        QTest::newRow("lrc lost, then the resend")
            << Steps{{.delayMs = 0, .bytes = ans.chopped(1)}, {.delayMs = 40, .bytes = ans}} << "GOOD01" << 1;
        QTest::newRow("shifted layout")
            << Steps{{.delayMs = 0,
                      .bytes = PtyCardTerminal::frame(
                          "0210|00|UN20|0001||SHIFT1|2500|X|Y|1234|000202|DB|a|b|c|d|e|VOUCHER|")}}
            << "SHIFT1" << 1;
    }
    void answers() {
        QFETCH(Steps, script);
        QFETCH(int, acks);
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        terminal.script = script;
        const Outcome out = orvia::test::waitFor(sale(venta(terminal.devicePath()), quick()));
        // The error text becomes the failure message, so a failing row says why the sale broke
        // off.
        QVERIFY2(out.result, qPrintable(out.errorText));
        QVERIFY(out.result->aprobada);
        QTEST(optText(out.result->codigoAutorizacion), "autorizacion");
        // The last ACK goes out before the port closes.
        QTRY_COMPARE(terminal.acksSinceSale(), acks);
        // The check above stops at the first match, so a surplus ACK arriving a moment later would
        // go unnoticed. The pause gives it time to show up before the count is compared again.
        QTest::qWait(50);
        QCOMPARE(terminal.acksSinceSale(), acks);
    }

    // A refusal by the bank comes back as a normal result with aprobada false. Exceptions are kept
    // for sales without a usable answer, such as a timeout or a lost line.
    void declinedIsAnAnswer() {
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        terminal.script = {{.delayMs = 0, .bytes = answerFrame(QStringLiteral("33"))}};
        const Outcome out = orvia::test::waitFor(sale(venta(terminal.devicePath()), quick()));
        QVERIFY(out.result);
        QVERIFY(!out.result->aprobada);
        QCOMPARE(out.result->mensaje, QStringLiteral("Tarjeta expirada"));
    }

    // Silence, or only damaged frames, until the time runs out; the port is free again afterwards.
    void silenceUntilTimeout_data() {
        QTest::addColumn<Steps>("script");
        QTest::newRow("nothing") << Steps{};
        // A damaged answer neither ends the wait nor counts as a refusal; the sale goes on
        // listening for a resend until its time is up.
        QTest::newRow("only a damaged answer")
            << Steps{{.delayMs = 0, .bytes = answerFrame(QStringLiteral("00"), "X", false)}};
    }
    void silenceUntilTimeout() {
        QFETCH(Steps, script);
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        terminal.script = script;
        auto t = quick();
        t.saleTimeoutMs = 300;
        const Outcome out = orvia::test::waitFor(sale(venta(terminal.devicePath()), t));
        QVERIFY(!out.result);
        QCOMPARE(out.errorKind, BancoEstadoError::Kind::Timeout);
        // The text is fixed: it says 2 min although this test waits only 300 ms.
        QCOMPARE(
            out.errorText,
            QStringLiteral("Tiempo de espera agotado (2 min). No se completó la transacción en el UN20."));
        QCOMPARE(terminal.acksSinceSale(), 0);
        // Opening the port again shows that the failed sale let go of it; a port still held can't
        // be opened, as the second half of portErrors() shows.
        auto link = SerialLink::createSystem();
        QString reason;
        QVERIFY2(link->open(terminal.devicePath(), 115200, &reason), qPrintable(reason));
    }

    void portErrors() {
        // The message repeats the name as the settings wrote it.
        const Outcome missing =
            orvia::test::waitFor(sale(venta(QStringLiteral(" /dev/orvia-sin-puerto ")), quick()));
        QCOMPARE(missing.errorKind, BancoEstadoError::Kind::Port);
        QCOMPARE(missing.errorText,
                 QStringLiteral("No se pudo abrir el puerto  /dev/orvia-sin-puerto . Verifique "
                                "que el cable esté conectado y que no esté en uso por otra "
                                "aplicación."));
        // Just the "connecting" message: the sale stops before it announces any charge.
        QCOMPARE(missing.estados.size(), 1);

        // A port another sale holds.
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        // Has to stay in scope until the sale is over, since its open handle is what makes the
        // port busy.
        auto holder = SerialLink::createSystem();
        QVERIFY(holder->open(terminal.devicePath(), 115200, nullptr));
        const Outcome busy = orvia::test::waitFor(sale(venta(terminal.devicePath()), quick()));
        QCOMPARE(busy.errorKind, BancoEstadoError::Kind::Port);
        QVERIFY(terminal.framesFromTill().isEmpty());
    }

    void lineHangsUp() {
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        // Connected before the sale starts so the signal can't be missed. The short delay lets the
        // sale get from sending to waiting, so the line drops while an answer is due. The script
        // is empty, so no answer can come first.
        connect(&terminal, &PtyCardTerminal::saleRequested, &terminal,
                [&] { QTimer::singleShot(20, &terminal, [&] { terminal.hangUp(); }); });
        const Outcome out = orvia::test::waitFor(sale(venta(terminal.devicePath()), quick()));
        QCOMPARE(out.errorKind, BancoEstadoError::Kind::LinkLost);
        QCOMPARE(out.errorText, "Se perdió la conexión con el terminal en el puerto " +
                                    terminal.devicePath() + ". Verifique el cable.");
    }

    // Stopped before the request: the terminal is never asked to charge.
    void cancelledBeforeRequest() {
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        auto v = venta(terminal.devicePath());
        bool sent = false;
        // Cancelled from the first time it is asked. The probe still goes out, as the last line
        // expects, because it charges nothing.
        v.cancelada = [] { return true; };
        v.onSolicitudEnviada = [&] { sent = true; };
        const Outcome out = orvia::test::waitFor(sale(v, quick()));
        QCOMPARE(out.errorKind, BancoEstadoError::Kind::Cancelled);
        QVERIFY(!sent);
        // Gives bytes still on their way time to reach the terminal, or a request sent by mistake
        // could be missed.
        QTest::qWait(30);
        QCOMPARE(terminal.framesFromTill(), QStringList{"0100"});
    }

    void portNames() {
        // Blanks around the name are removed for opening, while the error message keeps them, as
        // portErrors() checks.
        QCOMPARE(SerialLink::deviceName(QStringLiteral(" /dev/ttyUSB1 ")), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(SerialLink::deviceName(QStringLiteral("/dev/serial/by-id/Nexgo")),
                 QStringLiteral("/dev/serial/by-id/Nexgo"));
    }

    // Only serial ports are opened, whatever name the server's settings carry.
    void onlySerialPortNames_data() {
        // Both naming rules are passed in explicitly, so every row checks both of them on whatever
        // system the tests run.
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("onWindows");
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("COM3") << "COM3" << true << false;
        QTest::newRow("COM256") << "COM256" << true << false;
        // Three digits pass in the row above; a fourth one is refused.
        QTest::newRow("four digits") << "COM1000" << false << false;
        QTest::newRow("no digits") << "COM" << false << false;
        QTest::newRow("network share") << R"(\\HOST\SHARE\X)" << false << false;
        // Windows itself accepts this spelling for COM3, but only the bare name is allowed.
        QTest::newRow("device namespace") << R"(\\.\COM3)" << false << false;
        QTest::newRow("a way out") << R"(COM3\..\..\x)" << false << false;
        QTest::newRow("with a colon") << "COM3:" << false << false;
        QTest::newRow("printer port") << "LPT1" << false << false;
        QTest::newRow("file") << R"(C:\Windows\win.ini)" << false << false;
        QTest::newRow("USB adapter") << "/dev/ttyUSB0" << false << true;
        QTest::newRow("built-in port") << "/dev/ttyS1" << false << true;
        QTest::newRow("pseudo-terminal") << "/dev/pts/7" << false << true;
        QTest::newRow("by id") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0" << false << true;
        QTest::newRow("pseudo-terminal master") << "/dev/pts/ptmx" << false << false;
        QTest::newRow("disk") << "/dev/sda" << false << false;
        QTest::newRow("other file") << "/etc/passwd" << false << false;
        // Starts like a tty name but leads to a disk, so comparing the beginning of the path is
        // not enough.
        QTest::newRow("up from tty") << "/dev/tty/../sda" << false << false;
        QTest::newRow("up from by-id") << "/dev/serial/by-id/../../sda" << false << false;
        QTest::newRow("by-id folder's parent") << "/dev/serial/by-id/.." << false << false;
        // The file name alone proves nothing; the path has to start in /dev.
        QTest::newRow("tty name elsewhere") << "/tmp/ttyUSB0" << false << false;
        QTest::newRow("relative") << "dev/ttyUSB0" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void onlySerialPortNames() {
        QFETCH(QString, device);
        QFETCH(bool, onWindows);
        QFETCH(bool, elsewhere);
        QCOMPARE(SerialLink::isSerialPortName(device, SerialLink::Naming::Windows), onWindows);
        QCOMPARE(SerialLink::isSerialPortName(device, SerialLink::Naming::Unix), elsewhere);
    }

    // A name that is no serial port is refused as a port that does not open, even when it leads to
    // the terminal: the terminal gets nothing.
    void nameThatIsNoPortIsNotOpened() {
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("terminal"));
        // The link does lead to a working terminal, so a refusal can only come from the name and
        // not from a device that fails to open.
        QVERIFY(QFile::link(terminal.devicePath(), link));
        const Outcome out = orvia::test::waitFor(sale(venta(link), quick()));
        QCOMPARE(out.errorKind, BancoEstadoError::Kind::Port);
        QCOMPARE(out.errorText, BancoEstadoSerialService::mensajePuerto(link));
        QVERIFY(terminal.framesFromTill().isEmpty());
    }

    // The stand-in takes apart everything one read brings: hundreds of frames with ACKs, noise and
    // frames with a bad LRC between them, all kept in order, none lost or taken twice.
    void standInReadsManyFramesOfOneWrite() {
        PtyCardTerminal terminal;
        QVERIFY(terminal.open());
        // Plays the till with a plain descriptor. O_NOCTTY keeps the pseudo-terminal from becoming
        // the test process's controlling terminal.
        const int tillSide = ::open(terminal.devicePath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
        QVERIFY(tillSide >= 0);
        QByteArray line;
        QStringList expected;
        // Each round adds an ACK and a good frame; 23 rounds also add a bad frame and 16 some
        // noise. That comes to 2609 bytes in all.
        for (int i = 0; i < 200; ++i) {
            line += '\x06';
            if (i % 9 == 0)
                line += PtyCardTerminal::frame(QStringLiteral("9001|%1").arg(i), false);
            if (i % 13 == 0)
                line += "ruido";
            // Only the 9000 frames are expected; a 9001 in the result would mean a bad LRC was let
            // through.
            expected << QStringLiteral("9000|%1").arg(i);
            line += PtyCardTerminal::frame(expected.last());
        }
        // Below what the pseudo-terminal holds unread, so one write puts all of it there at once.
        QVERIFY(line.size() < 4000);
        const ssize_t written = ::write(tillSide, line.constData(), size_t(line.size()));
        ::close(tillSide);
        // A partial write would cut the stream short and make the counts below meaningless.
        QCOMPARE(written, ssize_t(line.size()));
        // Waits on the number first, as the frames come in through the event loop; the comparison
        // after it then checks content and order.
        QTRY_COMPARE(terminal.framesFromTill().size(), expected.size());
        QCOMPARE(terminal.framesFromTill(), expected);
        QCOMPARE(terminal.acksFromTill(), 200);
        // The raw record keeps everything, including the noise and the bad frames that the frame
        // list leaves out.
        QCOMPARE(terminal.received(), line);
    }
};

// Runs the slots under a QCoreApplication, which gives the timers and serial links an event loop
// without needing a display.
QTEST_GUILESS_MAIN(BancoEstadoSerialTest)
#include "test_bancoestado_serial.moc"
