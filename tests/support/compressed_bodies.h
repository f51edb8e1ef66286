#pragma once

// Bodies as a server that compresses sends them: a gzip stream cut short, and a small stream that
// inflates to a great many zeros.

#include <QByteArray>
#include <QtGlobal>

namespace orvia::test {

// A gzip member's header: deflate, no name, no time.
inline QByteArray gzipHeader() {
    return QByteArray::fromHex("1f8b0800000000000003");
}

// text as a raw deflate stream (what follows a gzip header), without the checks that end a member.
inline QByteArray rawDeflate(const QByteArray& text) {
    // qCompress gives a 4-byte length, a 2-byte zlib header, the stream and a 4-byte checksum.
    const QByteArray zlib = qCompress(text, 9);
    return zlib.mid(6, zlib.size() - 10);
}

// A raw deflate stream of `count` zeros, in one block of the fixed codes: a zero, then copies of 258
// bytes one back (13 bits each), so that a gigabyte takes about 6 MB.
inline QByteArray deflatedZeros(qint64 count) {
    QByteArray out;
    out.reserve(qsizetype(count / 258 * 13 / 8 + 16));
    quint64 bits = 0;
    int held = 0;
    const auto put = [&](quint64 value, int n) { // least significant bit first
        bits |= value << held;
        held += n;
        while (held >= 8) {
            out.append(char(bits & 0xff));
            bits >>= 8;
            held -= 8;
        }
    };
    // Huffman codes go most significant bit first.
    const auto code = [&](quint32 value, int n) {
        quint32 reversed = 0;
        for (int i = 0; i < n; ++i)
            reversed |= ((value >> i) & 1u) << (n - 1 - i);
        put(reversed, n);
    };
    put(1, 1);     // the last block
    put(1, 2);     // of the fixed codes
    code(0x30, 8); // a zero
    qint64 left = count - 1;
    for (; left >= 258; left -= 258) {
        code(0xc5, 8); // length 258
        code(0, 5);    // distance 1
    }
    for (; left > 0; --left)
        code(0x30, 8);
    code(0, 7); // end of block
    if (held > 0)
        out.append(char(bits & 0xff));
    return out;
}

} // namespace orvia::test
