/*
 * Walks an ESC/POS byte stream once and rebuilds the printed ticket as a list of lines, with
 * pictures, QR payloads, cuts and drawer pulses recorded beside it. The Parser holds the position,
 * the current style and whatever is still being gathered: a text line, a column picture or a
 * raster picture. At most one of these is pending at a time, because starting one, or adding a
 * marker, first closes the others, and that keeps the lines in paper order. Unknown or cut-short
 * commands become entries in the problem list instead of stopping the caller. The Document methods
 * then search or render the finished lines.
 */
#include "escpos_reader.h"

#include <QByteArrayView>
#include <algorithm>
#include <charconv>
#include <vector>

namespace orvia {

namespace {

using Reader = EscPosReader;

// Used for a single read: nothing resets the members between runs, and run() must be called once
// on a fresh object.
class Parser {
public:
    explicit Parser(const QByteArray& bytes) : m_in(bytes) {}

    // Dispatches on one byte at a time. Each branch has to move m_pos forward, or the loop would
    // not end; a truncated command does so by jumping to the end of the input.
    Reader::Document run() {
        while (m_pos < m_in.size()) {
            const uchar b = byteAt(m_pos);
            if (b == 0x0A) {
                ++m_pos;
                lineFeed();
            } else if (b == 0x1B) {
                escape();
            } else if (b == 0x1D) {
                groupSeparator();
            } else if (b == 0x1C) {
                fileSeparator();
            } else if (b >= 0x20 && b <= 0x7E) {
                printable(QChar(b));
                ++m_pos;
            } else {
                problemOf("byte no imprimible 0x", b);
                ++m_pos;
            }
        }
        // A stream may end without a last line feed, so what is still pending is closed here. Text
        // is flushed only when there is some, otherwise an empty line would appear at the end.
        finishColumn();
        finishRaster();
        if (!m_text.isEmpty())
            flushText();
        // With 100 bad bytes the list holds 64 detailed entries and then "y 36 problemas más".
        if (m_problems > kProblemsInDetail)
            m_doc.problems << QStringLiteral("y %1 problemas más").arg(m_problems - kProblemsInDetail);
        return m_doc;
    }

private:
    uchar byteAt(qsizetype i) const { return uchar(m_in.at(i)); }
    // True when n bytes remain, counted from the command's first byte and not from its arguments.
    // Handlers check it before reading, since byteAt() needs a valid index.
    bool have(qsizetype n) const { return m_pos + n <= m_in.size(); }

    // "<what>[<byte in hex>]<after> en <offset>", made in one piece: garbage can bring many.
    void problem(QLatin1StringView what, int byte = -1, QLatin1StringView after = {}) {
        // Used twice: first for the two hex digits, then for the decimal offset. The digits must
        // be appended to the text before to_chars overwrites them.
        char tail[40];
        char* end = tail;
        if (byte >= 0) {
            static constexpr char kHex[] = "0123456789abcdef";
            *end++ = kHex[(byte >> 4) & 0xF];
            *end++ = kHex[byte & 0xF];
        }
        const qsizetype hexDigits = end - tail;
        QString text;
        // The 24 leaves room for " en " and a 64-bit offset of up to 20 characters.
        text.reserve(what.size() + hexDigits + after.size() + 24);
        text.append(what);
        text.append(QLatin1StringView(tail, hexDigits));
        text.append(after);
        text.append(QLatin1StringView(" en "));
        end = std::to_chars(tail, tail + sizeof tail, qint64(m_pos)).ptr;
        text.append(QLatin1StringView(tail, end - tail));
        m_doc.problems << text;
    }
    // The first bytes and commands a printer would mangle are told what and where; past them only
    // their number is kept, so a stream of garbage costs no more to read than a ticket.
    static constexpr int kProblemsInDetail = 64;
    // The offset reported is the current m_pos, so callers report first and step over the bytes
    // afterwards. The count goes on past the limit, which is what the closing summary needs.
    void problemOf(const char* what, int byte = -1, const char* after = "") {
        if (++m_problems <= kProblemsInDetail)
            problem(QLatin1StringView(what), byte, QLatin1StringView(after));
    }

    // Calls problem() directly, so a cut-short command is told in full even after the detailed
    // limit is used up. The jump to the end makes run() leave its loop and close what is pending.
    void truncated(const char* what) {
        // Once a read at most: it ends there.
        const QByteArray text = QByteArray("comando ") + what + " incompleto";
        problem(QLatin1StringView(text));
        m_pos = m_in.size();
    }

    // The first character fixes the alignment and bold of the whole line. If bold is switched off
    // after "A" and "B" follows, the line "AB" is still recorded as bold.
    void printable(QChar c) {
        finishColumn();
        finishRaster();
        if (!m_lineStarted) {
            m_lineStarted = true;
            m_lineAlign = m_align;
            m_lineBold = m_bold;
        }
        m_text.append(c);
    }

    // Ends the current text line, and records an empty one if nothing was printed, so blank feeds
    // are kept. After a column picture, the first feed is taken by the last band; a second one
    // closes the picture and adds an empty line.
    void lineFeed() {
        if (m_columnOpen && m_afterBand) {
            // The line feed that ends a column band belongs to the picture.
            m_afterBand = false;
            return;
        }
        finishColumn();
        finishRaster();
        flushText();
    }

    // An empty line never had a first character, so it takes the style in force now instead of the
    // saved one.
    void flushText() {
        Reader::Line line;
        line.kind = Reader::Line::Kind::Text;
        line.text = m_text;
        line.align = m_lineStarted ? m_lineAlign : m_align;
        line.bold = m_lineStarted ? m_lineBold : m_bold;
        m_doc.lines << line;
        m_text.clear();
        m_lineStarted = false;
    }

    // Closes pending pictures and text first, so the marker comes after them in the list. QR
    // codes, cuts and drawer pulses pass through here.
    void addMarker(Reader::Line::Kind kind, const QString& text = {}) {
        finishColumn();
        finishRaster();
        if (!m_text.isEmpty())
            flushText();
        Reader::Line line;
        line.kind = kind;
        line.text = text;
        line.align = m_align;
        m_doc.lines << line;
    }

    // The argument may be the number or its ASCII digit, 1 or '1'. Any other value, 0 included,
    // means left.
    static Reader::Align alignOf(uchar n) {
        switch (n) {
        case 1:
        case '1':
            return Reader::Align::Center;
        case 2:
        case '2':
            return Reader::Align::Right;
        default:
            return Reader::Align::Left;
        }
    }

    void escape() {
        if (!have(2))
            return truncated("ESC");
        const uchar c = byteAt(m_pos + 1);
        switch (c) {
        // Puts alignment, bold and QR module size back to the values the members start with, so
        // the defaults here and there must match.
        case '@':
            m_pos += 2;
            ++m_doc.inits;
            m_align = Reader::Align::Left;
            m_bold = false;
            m_qrModule = 3;
            return;
        case 'a':
            if (!have(3))
                return truncated("ESC a");
            m_align = alignOf(byteAt(m_pos + 2));
            m_pos += 3;
            return;
        case 'E':
            if (!have(3))
                return truncated("ESC E");
            // The low bit alone counts, so both 1 and '1' (0x31) switch bold on, and 0 and '0'
            // (0x30) switch it off.
            m_bold = byteAt(m_pos + 2) & 0x01;
            m_pos += 3;
            return;
        case '!':
            if (!have(3))
                return truncated("ESC !");
            // Bit 3 is the emphasis bit of this combined mode byte. It sets bold outright: a value
            // without the bit also ends bold begun by ESC E.
            m_bold = byteAt(m_pos + 2) & 0x08;
            m_pos += 3;
            return;
        // These have no effect on the document, but their argument must be stepped over: the 24 of
        // ESC 3 24 would otherwise be reported as an unprintable byte. They also leave an open
        // column picture open, so line spacing can be set between bands.
        case 't':
        case '3':
        case 'J':
        case '-':
        case 'M':
        case 'G':
            if (!have(3))
                return truncated("ESC");
            m_pos += 3;
            return;
        case '2':
            m_pos += 2;
            return;
        case 'd': {
            if (!have(3))
                return truncated("ESC d");
            const int n = byteAt(m_pos + 2);
            m_pos += 3;
            // Goes through lineFeed() so the first feed ends a pending line: "A" and then ESC d 3
            // gives "A" and two empty lines. With n = 0 the text stays pending.
            for (int i = 0; i < n; ++i)
                lineFeed();
            return;
        }
        case 'p':
            if (!have(5))
                return truncated("ESC p");
            // The low bit of the argument picks the connector pin, 2 when clear and 5 when set,
            // which covers both 0/1 and '0'/'1'. The two timing bytes after it are skipped.
            addMarker(Reader::Line::Kind::Drawer, QString::number(byteAt(m_pos + 2) & 0x01 ? 5 : 2));
            m_doc.drawerPins << ((byteAt(m_pos + 2) & 0x01) ? 5 : 2);
            m_pos += 5;
            return;
        case '*':
            return columnBand();
        default:
            // The length of an unknown command can't be told, so two bytes are skipped and its
            // arguments, if any, are read as ordinary bytes.
            problemOf("comando ESC 0x", c, " desconocido");
            m_pos += 2;
            return;
        }
    }

    void fileSeparator() {
        if (!have(2))
            return truncated("FS");
        const uchar c = byteAt(m_pos + 1);
        if (c == '.' || c == '&') {
            m_pos += 2;
            return;
        }
        problemOf("comando FS 0x", c, " desconocido");
        m_pos += 2;
    }

    void groupSeparator() {
        if (!have(2))
            return truncated("GS");
        const uchar c = byteAt(m_pos + 1);
        switch (c) {
        case 'V': {
            if (!have(3))
                return truncated("GS V");
            const uchar m = byteAt(m_pos + 2);
            // Modes 65 and 66 carry one more byte, the feed before the cut. Without the longer
            // length that byte would be read as text or as a problem.
            const int len = (m == 65 || m == 66) ? 4 : 3;
            if (!have(len))
                return truncated("GS V");
            addMarker(Reader::Line::Kind::Cut);
            ++m_doc.cuts;
            m_pos += len;
            return;
        }
        case '(':
            return functionGroup();
        case 'v':
            return rasterBand();
        case '!':
        case 'B':
        case 'H':
        case 'h':
        case 'w':
            if (!have(3))
                return truncated("GS");
            m_pos += 3;
            return;
        case 'L':
        case 'W':
            if (!have(4))
                return truncated("GS");
            m_pos += 4;
            return;
        default:
            problemOf("comando GS 0x", c, " desconocido");
            m_pos += 2;
            return;
        }
    }

    // The two length bytes are little-endian and count what follows them, so any group can be
    // stepped over whole, known or not. Of these, the QR functions (group k, first body byte 0x31)
    // are acted on. Storing 10 characters has length 13: three header bytes and the data.
    void functionGroup() {
        if (!have(5))
            return truncated("GS (");
        const uchar fn = byteAt(m_pos + 2);
        const int len = byteAt(m_pos + 3) | (byteAt(m_pos + 4) << 8);
        if (!have(5 + len))
            return truncated("GS (");
        const QByteArrayView body = QByteArrayView(m_in).sliced(m_pos + 5, len);
        m_pos += 5 + len;
        if (fn != 'k' || body.size() < 2 || uchar(body.at(0)) != 0x31)
            return;
        const uchar f = uchar(body.at(1));
        if (f == 0x50 && body.size() >= 3) {
            // Stores the payload without printing; it is copied out of the view and stays until
            // replaced, so a second print command repeats it.
            m_qrData = body.sliced(3).toByteArray();
        } else if (f == 0x43 && body.size() >= 3) {
            m_qrModule = uchar(body.at(2));
        } else if (f == 0x51) {
            const QString payload = QString::fromUtf8(m_qrData);
            addMarker(Reader::Line::Kind::Qr, payload);
            // addMarker() has just appended the QR line, so last() is that line. Nothing may be
            // added between the two calls.
            m_doc.lines.last().moduleSize = m_qrModule;
            m_doc.qrCodes << payload;
        }
    }

    // Adds one ESC * band to the open column picture, or starts one. Modes 32 and 33 have 24 dots
    // to a column, three bytes; others are read as 8 dots, one byte. Width bytes 128 and 1 give
    // 128 + 256 = 384 columns, so a 24-dot band has 1152 bytes.
    void columnBand() {
        if (!have(5))
            return truncated("ESC *");
        const uchar mode = byteAt(m_pos + 2);
        const int n = byteAt(m_pos + 3) | (byteAt(m_pos + 4) << 8);
        const int perColumn = (mode == 32 || mode == 33) ? 3 : 1;
        if (!have(5 + qsizetype(n) * perColumn))
            return truncated("ESC *");
        const QByteArrayView data = QByteArrayView(m_in).sliced(m_pos + 5, qsizetype(n) * perColumn);
        m_pos += 5 + qsizetype(n) * perColumn;
        finishRaster();
        if (!m_text.isEmpty())
            flushText();
        // A band joins the picture if it has the same width and the previous band's line feed has
        // passed. Otherwise it begins a new picture.
        if (m_columnOpen && (m_columnWidth != n || !m_afterBandClosed()))
            finishColumn();
        if (!m_columnOpen) {
            m_columnOpen = true;
            m_columnWidth = n;
            m_columnData.clear();
            m_columnSlices.clear();
            m_columnHeight = 0;
            m_columnBands = 0;
            // The picture keeps the alignment of its first band. m_columnMaxBand is not reset here
            // because finishColumn() has already done it.
            m_columnAlign = m_align;
        }
        const int rows = perColumn * 8;
        // The dots are laid out once the picture is whole: a band is kept as it came.
        m_columnData.append(data);
        m_columnSlices.push_back(perColumn);
        m_columnHeight += rows;
        ++m_columnBands;
        m_columnMaxBand = std::max(m_columnMaxBand, rows);
        m_afterBand = true;
    }

    // A band may follow the previous one only once that one's line feed was seen.
    bool m_afterBandClosed() const { return !m_afterBand; }

    // Paints the gathered bands into one image and records it. It does nothing when no picture is
    // open, so callers need not ask first.
    void finishColumn() {
        if (!m_columnOpen)
            return;
        m_columnOpen = false;
        m_afterBand = false;
        QImage img(m_columnWidth, m_columnHeight, QImage::Format_RGB32);
        // A width of zero, or a size that can't be allocated, gives a null image. It is still
        // recorded, as a picture of 0x0.
        if (!img.isNull()) {
            img.fill(Qt::white);
            // Each band: a column's slices one after the other, the top dot in each slice's high bit.
            const uchar* band = reinterpret_cast<const uchar*>(m_columnData.constData());
            int top = 0;
            for (const int slices : m_columnSlices) {
                // Bytes run down a column before moving right. In a 24-dot band, bit 2 of slice 1
                // in the second band lands on row 24 + 8 + 2 = 34.
                for (int x = 0; x < m_columnWidth; ++x)
                    for (int slice = 0; slice < slices; ++slice)
                        if (const uchar b = band[x * slices + slice])
                            for (int bit = 0; bit < 8; ++bit)
                                if (b & (0x80 >> bit))
                                    reinterpret_cast<QRgb*>(img.scanLine(top + slice * 8 + bit))[x] = kDot;
                band += qsizetype(m_columnWidth) * slices;
                top += slices * 8;
            }
        }
        addPicture(Reader::Picture::Source::Column, img, m_columnBands, m_columnMaxBand, m_columnAlign);
        m_columnMaxBand = 0;
    }

    // Adds one GS v 0 band to the open raster, or starts one. The width is given in bytes and the
    // height in dots: x = 48 and y = 24 mean 384 dots across and 1152 bytes of data.
    void rasterBand() {
        if (!have(8))
            return truncated("GS v 0");
        if (byteAt(m_pos + 2) != '0') {
            problemOf("comando GS v desconocido");
            m_pos += 3;
            return;
        }
        const int x = byteAt(m_pos + 4) | (byteAt(m_pos + 5) << 8);
        const int y = byteAt(m_pos + 6) | (byteAt(m_pos + 7) << 8);
        // Widened before multiplying, since two 16-bit sizes can exceed an int.
        const qsizetype size = qsizetype(x) * y;
        if (!have(8 + size))
            return truncated("GS v 0");
        const QByteArrayView data = QByteArrayView(m_in).sliced(m_pos + 8, size);
        m_pos += 8 + size;
        finishColumn();
        if (!m_text.isEmpty())
            flushText();
        // Bands of equal width with no text, line feed, marker or column band between them are
        // joined into one picture; a change of width starts another.
        if (m_rasterOpen && m_rasterStride != x)
            finishRaster();
        if (!m_rasterOpen) {
            m_rasterOpen = true;
            m_rasterStride = x;
            m_rasterData.clear();
            m_rasterRows = 0;
            m_rasterBands = 0;
            m_rasterMaxBand = 0;
            m_rasterAlign = m_align;
        }
        m_rasterData.append(data);
        m_rasterRows += y;
        ++m_rasterBands;
        m_rasterMaxBand = std::max(m_rasterMaxBand, y);
    }

    // The raster counterpart of finishColumn(), likewise harmless to call when nothing is open.
    // Rows follow one another across bands, so no band limits are needed to paint them.
    void finishRaster() {
        if (!m_rasterOpen)
            return;
        m_rasterOpen = false;
        QImage img(m_rasterStride * 8, m_rasterRows, QImage::Format_RGB32);
        if (!img.isNull()) {
            img.fill(Qt::white);
            // A row is stride bytes, the leftmost dot in each byte's high bit.
            const uchar* row = reinterpret_cast<const uchar*>(m_rasterData.constData());
            for (int y = 0; y < m_rasterRows; ++y, row += m_rasterStride) {
                QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int byte = 0; byte < m_rasterStride; ++byte)
                    if (const uchar b = row[byte])
                        for (int bit = 0; bit < 8; ++bit)
                            if (b & (0x80 >> bit))
                                line[byte * 8 + bit] = kDot;
            }
        }
        addPicture(Reader::Picture::Source::Raster, img, m_rasterBands, m_rasterMaxBand, m_rasterAlign);
    }

    // Stores the image and adds a line pointing to it. The index is taken after the append, hence
    // size() - 1.
    void addPicture(Reader::Picture::Source source, const QImage& img, int bands, int maxBand,
                    Reader::Align align) {
        Reader::Picture pic;
        pic.source = source;
        pic.image = img;
        pic.bands = bands;
        pic.maxBandRows = maxBand;
        pic.align = align;
        m_doc.images << pic;
        Reader::Line line;
        line.kind = Reader::Line::Kind::Image;
        line.text = QStringLiteral("%1x%2").arg(img.width()).arg(img.height());
        line.align = align;
        line.image = int(m_doc.images.size()) - 1;
        m_doc.lines << line;
    }

    static constexpr QRgb kDot = 0xFF000000; // qRgb(0, 0, 0)

    // A reference, not a copy: the input must outlive the Parser, which holds in read() because
    // the Parser is a temporary there.
    const QByteArray& m_in;
    qsizetype m_pos = 0;
    qsizetype m_problems = 0;
    Reader::Document m_doc;

    Reader::Align m_align = Reader::Align::Left;
    bool m_bold = false;
    QString m_text;
    bool m_lineStarted = false;
    Reader::Align m_lineAlign = Reader::Align::Left;
    bool m_lineBold = false;
    QByteArray m_qrData;
    int m_qrModule = 3; // what a printer uses until told otherwise

    bool m_columnOpen = false;
    // True from a band until its line feed arrives or the picture is closed.
    bool m_afterBand = false;
    int m_columnWidth = 0;
    int m_columnBands = 0;
    int m_columnMaxBand = 0;
    Reader::Align m_columnAlign = Reader::Align::Left;
    QByteArray m_columnData;         // the bands' bytes, one after the other
    std::vector<int> m_columnSlices; // per band, the bytes of a column (1 or 3)
    int m_columnHeight = 0;

    bool m_rasterOpen = false;
    int m_rasterStride = 0;
    int m_rasterRows = 0;
    int m_rasterBands = 0;
    int m_rasterMaxBand = 0;
    Reader::Align m_rasterAlign = Reader::Align::Left;
    QByteArray m_rasterData;
};

} // namespace

EscPosReader::Document EscPosReader::read(const QByteArray& bytes) {
    return Parser(bytes).run();
}

QStringList EscPosReader::Document::texts() const {
    QStringList out;
    for (const Line& l : lines)
        if (l.kind == Line::Kind::Text)
            out << l.text;
    return out;
}

QStringList EscPosReader::Document::nonEmptyTexts() const {
    QStringList out;
    for (const Line& l : lines)
        if (l.kind == Line::Kind::Text && !l.text.trimmed().isEmpty())
            out << l.text;
    return out;
}

// The pointer goes into this document's lines, so it is valid while the document lives and its
// list is unchanged. Null when nothing matches.
const EscPosReader::Line* EscPosReader::Document::findLine(const QString& text, bool contains) const {
    for (const Line& l : lines)
        if (l.kind == Line::Kind::Text && (contains ? l.text.contains(text) : l.text == text))
            return &l;
    return nullptr;
}

// Counts text lines alone, so the result indexes texts() and not lines, where pictures and markers
// also take a place.
int EscPosReader::Document::indexOf(const QString& text, bool contains) const {
    int i = 0;
    for (const Line& l : lines) {
        if (l.kind != Line::Kind::Text)
            continue;
        if (contains ? l.text.contains(text) : l.text == text)
            return i;
        ++i;
    }
    return -1;
}

QString EscPosReader::Document::toText(int width) const {
    if (lines.isEmpty())
        return QStringLiteral("\n");
    // Written straight into one text: a document of many lines costs its size.
    qsizetype size = 0;
    // An upper estimate per line: its text, full padding and 20 characters for the brackets, label
    // and line end. A negative width counts as 0.
    for (const Line& l : lines)
        size += l.text.size() + std::max(width, 0) + 20;
    QString out;
    out.reserve(size);
    const auto note = [&out](QLatin1StringView open, const QString& text) {
        out.append(open);
        out.append(text);
        out.append(QLatin1Char(']'));
    };
    for (const Line& l : lines) {
        switch (l.kind) {
        case Line::Kind::Text: {
            // Padding goes on the left only, and lines as wide as width or wider stay as they are.
            // A centred line of 5 in a width of 42 gets 37 / 2 = 18 spaces.
            const qsizetype n = l.text.size();
            if (n > 0 && n < width && l.align == Align::Center)
                out.resize(out.size() + (width - n) / 2, QLatin1Char(' '));
            else if (n > 0 && n < width && l.align == Align::Right)
                out.resize(out.size() + (width - n), QLatin1Char(' '));
            out.append(l.text);
            break;
        }
        case Line::Kind::Image:
            note(QLatin1StringView("[imagen "), l.text);
            break;
        case Line::Kind::Qr:
            note(QLatin1StringView("[QR: "), l.text);
            break;
        case Line::Kind::Cut:
            if (width > 0)
                out.resize(out.size() + width, QLatin1Char('~'));
            break;
        case Line::Kind::Drawer:
            note(QLatin1StringView("[gaveta, pin "), l.text);
            break;
        }
        out.append(QLatin1Char('\n'));
    }
    return out;
}

} // namespace orvia
