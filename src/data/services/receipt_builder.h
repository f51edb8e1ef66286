#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orvia {

// The ESC/POS bytes that begin commands, and the line feed that prints a line.
namespace escpos {
inline constexpr char ESC = 0x1B;
inline constexpr char GS = 0x1D;
inline constexpr char FS = 0x1C;
inline constexpr char LF = 0x0A;
} // namespace escpos

// Turns printed text into ESC/POS bytes for one document. It knows nothing of printers or
// connections: every operation only appends to `bytes`, and all text goes out as printable ASCII.
class ReceiptBuilder {
public:
    explicit ReceiptBuilder(int width) : width(width) {}

    int width;        // characters per line: 32 (58 mm paper) or 42
    QByteArray bytes; // the growing stream, sent whole when the document is finished

    void init();
    void alignLeft();
    void alignCenter();
    void setBold(bool on);
    void feed(int count);
    void cut();
    void textLine(const QString& text, bool bold = false);
    void textCenter(const QString& text, bool bold = false);
    void divider(const QString& character = QStringLiteral("-"));
    void row2Cols(const QString& left, const QString& right, bool bold = false);
    void productHeader();
    void productRow(double quantity, const QString& name, double unitPrice, double lineTotal);
    void qrCode(const QString& data, int moduleSize);
    void addRawBytes(const QByteArray& raw);

    // Folds any text to printable 7-bit ASCII (Spanish letters lose their accents).
    static QString cleanText(const QString& text);

    // The pieces of the fixed layouts, exposed for the documents that build their own rows. Each
    // answers the printed lines, none longer than width: text gives way at blanks, amounts stay whole.
    static QStringList wrapText(const QString& cleaned, int width);
    static QStringList twoColumnLines(const QString& left, const QString& right, int width);
    static QStringList productLines(double quantity, const QString& name, double unitPrice, double lineTotal,
                                    int width);
    static QString productHeaderText(int width);
    static QString quantityText(double quantity);

private:
    void appendAscii(const QString& cleaned);
    // Printed lines, bold only for themselves.
    void appendLines(const QStringList& cleaned, bool bold);
};

} // namespace orvia
