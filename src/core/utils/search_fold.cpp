#include "core/utils/search_fold.h"

namespace orvia {

namespace {
// The base letter of a lower-case character: canonical decompositions followed to their first
// character (ǘ -> ü -> u).
char32_t baseOf(char32_t c) {
    while (QChar::decompositionTag(c) == QChar::Canonical) {
        const QString parts = QChar::decomposition(c);
        if (parts.isEmpty())
            break;
        const char32_t first = parts.at(0).isHighSurrogate() && parts.size() > 1
                                   ? QChar::surrogateToUcs4(parts.at(0), parts.at(1))
                                   : char32_t(parts.at(0).unicode());
        if (first == c)
            break;
        c = first;
    }
    return c;
}
} // namespace

QString foldForSearch(QStringView text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            // Names are mostly plain letters: no table look-up for them.
            out.append(QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit));
            continue;
        }
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, text[++i].unicode());
        c = baseOf(QChar::toLower(c));
        // Marks typed apart from their letter ("e" followed by a combining acute) go too.
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }
    return out;
}

} // namespace orvia
