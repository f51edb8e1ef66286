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
QString cutOrPad(const QString& text, int size) {
    return text.leftJustified(size, QLatin1Char(' '), true);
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

void ReceiptBuilder::appendLine(const QString& cleaned, bool bold) {
    if (bold)
        setBold(true);
    appendAscii(cleaned);
    bytes.append(escpos::LF);
    if (bold)
        setBold(false);
}

void ReceiptBuilder::textLine(const QString& text, bool bold) {
    alignLeft();
    appendLine(cleanText(text), bold);
}

void ReceiptBuilder::textCenter(const QString& text, bool bold) {
    alignCenter();
    appendLine(cleanText(text), bold);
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
    appendLine(twoColumnLine(left, right, width), bold);
}

void ReceiptBuilder::productHeader() {
    alignLeft();
    textLine(productHeaderText(width), true);
}

void ReceiptBuilder::productRow(double quantity, const QString& name, double unitPrice, double lineTotal) {
    alignLeft();
    appendAscii(productLine(quantity, name, unitPrice, lineTotal, width));
    bytes.append(escpos::LF);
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
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && c <= 0x7E) {
            out.append(ch);
            continue;
        }
        for (const Fold& f : folds) {
            if (f.from == c) {
                out.append(QLatin1String(f.to));
                break;
            }
        }
    }
    return out;
}

QString ReceiptBuilder::twoColumnLine(const QString& left, const QString& right, int width) {
    QString l = cleanText(left);
    const QString r = cleanText(right);
    const int room = width - int(r.size());
    if (room <= 0)
        return (l + QLatin1Char(' ') + r).left(std::max(width, 0));
    if (l.size() > room)
        l.truncate(room);
    return padRight(l, room) + r;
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

QString ReceiptBuilder::productLine(double quantity, const QString& name, double unitPrice, double lineTotal,
                                    int width) {
    const QString qty = quantityText(quantity);
    const QString cleanName = cleanText(name);
    const QString total = AppFormatters::formatCurrency(lineTotal);
    if (width < 42)
        return padRight(qty, 3) + cutOrPad(cleanName, 15) + padLeft(total, 14);
    return padRight(qty, 4) + cutOrPad(cleanName, 20) + padLeft(AppFormatters::formatCurrency(unitPrice), 9) +
           padLeft(total, 9);
}

void ReceiptBuilder::appendAscii(const QString& cleaned) {
    for (const QChar ch : cleaned) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && c <= 0x7E)
            bytes.append(char(c));
    }
}

} // namespace orvia
