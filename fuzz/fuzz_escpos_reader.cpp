// Printer bytes as the printer stand-in and the tests read them back.

#include "escpos_reader.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

namespace orvia::fuzz {

void readEscPos(const QByteArray& bytes) {
    const EscPosReader::Document doc = EscPosReader::read(bytes);
    (void)doc.toText();
    (void)doc.toText(32);
    (void)doc.nonEmptyTexts();
    (void)doc.indexOf(QStringLiteral("TOTAL"), true);
    for (const EscPosReader::Line& line : doc.lines)
        if (line.kind == EscPosReader::Line::Kind::Image &&
            (line.image < 0 || line.image >= doc.images.size()))
            fail("a picture line points past the pictures");
}

} // namespace orvia::fuzz

ORVIA_FUZZ_TARGET(orvia::fuzz::readEscPos)
