#pragma once

// Reads an ESC/POS byte stream back into what a person would see on the paper: lines of text with
// their alignment and emphasis, the printer's own QR symbols with their payloads, pictures (GS v 0
// rasters and ESC * column bitmaps) as images, cuts and drawer pulses. Used by the tests and by the
// printer stand-in; it shares no code with the terminal's own builder on purpose.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvia {

class EscPosReader {
public:
    enum class Align { Left, Center, Right };

    struct Line {
        enum class Kind { Text, Image, Qr, Cut, Drawer };
        Kind kind = Kind::Text;
        QString text; // Text: the characters; Qr: the payload; Drawer: the pin number
        Align align = Align::Left;
        bool bold = false;
        int image = -1;     // Image: index into Document::images
        int moduleSize = 0; // Qr: the module size the commands asked for (the printer's 3 when none)
    };

    struct Picture {
        enum class Source { Raster, Column };
        Source source = Source::Raster;
        QImage image; // black dots on white, Format_RGB32
        int bands = 0;
        int maxBandRows = 0; // the tallest band that built it
        Align align = Align::Left;
    };

    struct Document {
        QList<Line> lines;
        QList<Picture> images;
        QStringList qrCodes; // native QR payloads, in print order
        int inits = 0;
        int cuts = 0;
        QList<int> drawerPins;
        QStringList problems; // bytes a printer would print as garbage, unknown or cut-short commands

        // The text of the text lines, in order (empty lines included).
        QStringList texts() const;
        // Text lines without the empty ones (feeds).
        QStringList nonEmptyTexts() const;
        // Index of the first text line equal to text (or containing it when contains is true); -1 if none.
        int indexOf(const QString& text, bool contains = false) const;
        const Line* findLine(const QString& text, bool contains = false) const;
        // A readable rendering for people: centred lines centred within width, pictures and QR codes
        // as bracketed notes, cuts as a dashed line.
        QString toText(int width = 42) const;
    };

    static Document read(const QByteArray& bytes);
};

} // namespace orvia
