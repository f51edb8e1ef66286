#include "data/services/receipt_builder.h"

#include "core/utils/app_formatters.h"

#include <cmath>

namespace orvia {

namespace {

QByteArray seq(std::initializer_list<int> values) {
    QByteArray out;
    out.reserve(int(values.size()));
    for (int v : values)
        out.append(char(v));
    return out;
}

QString padRight(const QString& text, int size) {
    return text.leftJustified(size, QLatin1Char(' '));
}
QString padLeft(const QString& text, int size) {
    return text.rightJustified(size, QLatin1Char(' '));
}

} // namespace

void ReceiptBuilder::init() {
    bytes.append(seq({escpos::ESC, 0x40}));
    bytes.append(seq({escpos::FS, 0x2E}));
    bytes.append(seq({escpos::ESC, 0x74, 0x00}));
    alignLeft();
}

void ReceiptBuilder::alignLeft() {
    bytes.append(seq({escpos::ESC, 0x61, 0x00}));
}

void ReceiptBuilder::alignCenter() {
    bytes.append(seq({escpos::ESC, 0x61, 0x01}));
}

void ReceiptBuilder::setBold(bool on) {
    bytes.append(seq({escpos::ESC, 0x45, on ? 0x01 : 0x00}));
}

void ReceiptBuilder::feed(int count) {
    if (count > 0)
        bytes.append(QByteArray(count, escpos::LF));
}

void ReceiptBuilder::cut() {
    bytes.append(QByteArray(3, escpos::LF));
    bytes.append(seq({escpos::GS, 0x56, 0x42, 0x00}));
}

void ReceiptBuilder::appendLines(const QStringList& cleaned, bool bold) {
    if (bold)
        setBold(true);
    for (const QString& line : cleaned) {
        appendAscii(line);
        bytes.append(escpos::LF);
    }
    if (bold)
        setBold(false);
}

void ReceiptBuilder::textLine(const QString& text, bool bold) {
    alignLeft();
    appendLines(wrapText(cleanText(text), width), bold);
}

void ReceiptBuilder::textCenter(const QString& text, bool bold) {
    alignCenter();
    appendLines(wrapText(cleanText(text), width), bold);
    alignLeft();
}

void ReceiptBuilder::divider(const QString& character) {
    alignLeft();
    // Callers pass "-" or "="; anything else still leaves as ASCII only.
    appendAscii(character.repeated(std::max(width, 0)));
    bytes.append(escpos::LF);
}

void ReceiptBuilder::row2Cols(const QString& left, const QString& right, bool bold) {
    alignLeft();
    appendLines(twoColumnLines(left, right, width), bold);
}

void ReceiptBuilder::productHeader() {
    alignLeft();
    textLine(productHeaderText(width), true);
}

void ReceiptBuilder::productRow(double quantity, const QString& name, double unitPrice, double lineTotal) {
    alignLeft();
    appendLines(productLines(quantity, name, unitPrice, lineTotal, width), false);
}

void ReceiptBuilder::qrCode(const QString& data, int moduleSize) {
    if (data.isEmpty())
        return;
    const QByteArray payload = data.toUtf8();
    const int size = std::clamp(moduleSize, 1, 8);
    const int storeLength = int(payload.size()) + 3;
    alignCenter();
    bytes.append(seq({escpos::GS, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00}));
    bytes.append(seq({escpos::GS, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, size}));
    bytes.append(seq({escpos::GS, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31}));
    bytes.append(
        seq({escpos::GS, 0x28, 0x6B, storeLength & 0xFF, (storeLength >> 8) & 0xFF, 0x31, 0x50, 0x30}));
    bytes.append(payload);
    bytes.append(seq({escpos::GS, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}));
    bytes.append(escpos::LF);
}

void ReceiptBuilder::addRawBytes(const QByteArray& raw) {
    bytes.append(raw);
}

QString ReceiptBuilder::cleanText(const QString& text) {
    struct Fold {
        char16_t from;
        const char* to;
    };
    static constexpr Fold folds[] = {
        {u'á', "a"},  {u'é', "e"},  {u'í', "i"},  {u'ó', "o"}, {u'ú', "u"}, {u'Á', "A"},  {u'É', "E"},
        {u'Í', "I"},  {u'Ó', "O"},  {u'Ú', "U"},  {u'ñ', "n"}, {u'Ñ', "N"}, {u'ü', "u"},  {u'Ü', "U"},
        {u'°', "o."}, {u'º', "o."}, {u'ª', "a."}, {u'¿', ""},  {u'¡', ""},  {u'“', "\""}, {u'”', "\""},
        {u'‘', "'"},  {u'’', "'"},  {u'—', "-"},  {u'–', "-"}, {u'•', "*"},
    };
    QString out;
    out.reserve(text.size());
    // Where a character went without a trace between blanks ("Cafe ☕ con"), one blank stays.
    bool gap = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && c <= 0x7E) {
            if (c == u' ' && gap)
                continue;
            gap = false;
            out.append(ch);
            continue;
        }
        const char* to = "";
        for (const Fold& f : folds) {
            if (f.from == c) {
                to = f.to;
                break;
            }
        }
        if (*to) {
            gap = false;
            out.append(QLatin1String(to));
        } else if (out.isEmpty() || out.back() == u' ') {
            gap = true;
        }
    }
    return out;
}

QStringList ReceiptBuilder::wrapText(const QString& cleaned, int width) {
    if (width <= 0 || cleaned.size() <= width)
        return {cleaned};
    const qsizetype n = cleaned.size();
    const auto blanksFrom = [&](qsizetype at) {
        while (at < n && cleaned[at] == u' ')
            ++at;
        return at;
    };
    // Continuation lines keep the text's own indentation ("  Obs: ..."), unless it eats the line.
    qsizetype indentSize = blanksFrom(0);
    if (indentSize > width / 2)
        indentSize = 0;
    const QString indent(indentSize, u' ');

    QStringList out;
    qsizetype pos = 0;
    bool first = true;
    while (pos < n) {
        const QString prefix = first ? QString() : indent;
        const qsizetype room = width - prefix.size();
        if (n - pos <= room) {
            out.append(prefix + cleaned.mid(pos));
            break;
        }
        // The last blank that leaves the line no longer than its room, past the line's own
        // indentation.
        const qsizetype wordsFrom = first ? blanksFrom(pos) : pos;
        qsizetype end = pos + room; // a word longer than the whole line has to be cut somewhere
        for (qsizetype i = pos + room; i > wordsFrom; --i)
            // The blank of an amount ("$ 500") holds it together.
            if (cleaned[i] == u' ' && cleaned[i - 1] != u'$') {
                end = i;
                break;
            }
        QString line = prefix + cleaned.mid(pos, end - pos);
        while (line.endsWith(u' '))
            line.chop(1);
        out.append(line);
        pos = blanksFrom(end);
        first = false;
    }
    return out;
}

QStringList ReceiptBuilder::twoColumnLines(const QString& left, const QString& right, int width) {
    const QString l = cleanText(left);
    const QString r = cleanText(right);
    if (l.size() + 1 + r.size() <= width || (l.isEmpty() && r.size() <= width))
        return {padRight(l, std::max<qsizetype>(0, width - r.size())) + r};
    // The label takes its own lines and the value goes whole, flush right, below it.
    QStringList out = l.isEmpty() ? QStringList() : wrapText(l, width);
    for (const QString& piece : wrapText(r, width))
        out.append(padLeft(piece, width));
    return out;
}

QString ReceiptBuilder::productHeaderText(int width) {
    if (width < 42)
        return QStringLiteral("CANT DESCRIPCION           TOTAL");
    return QStringLiteral("CANT") + padRight(QStringLiteral("  DESCRIPCION"), 20) +
           padLeft(QStringLiteral("PRECIO"), 9) + padLeft(QStringLiteral("TOTAL"), 9);
}

QString ReceiptBuilder::quantityText(double quantity) {
    if (std::isfinite(quantity) && std::floor(quantity) == quantity)
        return QString::number(quantity, 'f', 0);
    return QString::number(quantity, 'f', 3);
}

QStringList ReceiptBuilder::productLines(double quantity, const QString& name, double unitPrice,
                                         double lineTotal, int width) {
    const QString qty = quantityText(quantity);
    const QString cleanName = cleanText(name).trimmed();
    const QString total = AppFormatters::formatCurrency(lineTotal);
    const QString unit = AppFormatters::formatCurrency(unitPrice);
    const bool wide = width >= 42;
    // Each column keeps at least one blank before the next, whatever the length of its text: a weighed
    // quantity or a long amount takes its room from the name.
    const int qtyWidth = std::max(wide ? 4 : 3, int(qty.size()) + 1);
    const int unitWidth = wide ? std::max(9, int(unit.size()) + 1) : 0;
    const int totalWidth = std::max(wide ? 9 : 14, int(total.size()) + 1);
    const int nameWidth = width - qtyWidth - unitWidth - totalWidth;
    const QString amounts = (wide ? padLeft(unit, unitWidth) : QString()) + padLeft(total, totalWidth);
    if (nameWidth < 4) {
        // No room for a name column: quantity and name first, the amounts whole below.
        QStringList out = wrapText(qty + u' ' + cleanName, width);
        for (const QString& piece : wrapText(amounts.trimmed(), width))
            out.append(padLeft(piece, width));
        return out;
    }
    const QStringList names = wrapText(cleanName, nameWidth);
    QStringList out{padRight(qty, qtyWidth) + padRight(names.first(), nameWidth) + amounts};
    for (qsizetype i = 1; i < names.size(); ++i)
        out.append(QString(qtyWidth, u' ') + names[i]);
    return out;
}

void ReceiptBuilder::appendAscii(const QString& cleaned) {
    for (const QChar ch : cleaned) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && c <= 0x7E)
            bytes.append(char(c));
    }
}

} // namespace orvia
