/*
 * Finds the largest font size at which a text fits its space, and draws it. fit() lays the text
 * out from the largest size down and, at the smallest, breaks words and then elides; fitIn()
 * repeats this for a box, deriving the line limit from its height. draw() and the widget's
 * height-for-width both go through fit() with the same settings, so the measured height matches
 * what is painted. The static functions keep no state and serve painters outside the widget too.
 */
#include "ui/common/fit_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace orvia {

namespace {

struct Laid {
    QStringList lines;
    QList<int> starts;     // where each line begins in the text
    bool overflow = false; // more lines than allowed, or a word wider than the width
    int lineHeight = 0;
};

// Wraps the text at one size and reports whether it fits. A line past the limit sets overflow and
// ends the loop without being stored, so `lines` holds at most maxLines entries.
Laid layOut(const QString& text, const QFont& font, int width, int maxLines, QTextOption::WrapMode wrap) {
    Laid out;
    const QFontMetrics fm(font);
    out.lineHeight = fm.lineSpacing();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++count;
        // A single word wider than the width still gets a line of its own under WordWrap, which
        // shows here. The half pixel absorbs rounding in the fractional text widths.
        if (line.naturalTextWidth() > width + 0.5)
            out.overflow = true;
        if (count > maxLines) {
            out.overflow = true;
            break;
        }
        out.lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        // Kept so that the elided last line can be cut from the original text, including what the
        // layout never reached.
        out.starts.append(line.textStart());
    }
    layout.endLayout();
    return out;
}

} // namespace

FitText FitLabel::fit(const QString& text, const QFont& base, int width, int maxPx, int minPx, int maxLines) {
    FitText result;
    maxLines = std::max(1, maxLines);
    // A minimum above the maximum is lowered to it: 18 with a maximum of 14 becomes 14. Pixel
    // sizes must be above zero.
    minPx = std::max(1, std::min(minPx, maxPx));
    QFont font = base;
    // Nothing to wrap: an empty text gives no lines but still a line height, and a text without
    // width comes back whole as one line at the largest size.
    if (text.isEmpty() || width <= 0) {
        font.setPixelSize(maxPx);
        result.pixelSize = maxPx;
        result.lineHeight = QFontMetrics(font).lineSpacing();
        if (!text.isEmpty())
            result.lines = QStringList{text};
        return result;
    }
    // Lays out once per pixel size, from the largest down: a range of 20 to 12 takes up to nine
    // passes, and the first that fits wins.
    for (int px = maxPx; px >= minPx; --px) {
        font.setPixelSize(px);
        const Laid laid = layOut(text, font, width, maxLines, QTextOption::WordWrap);
        if (!laid.overflow) {
            result.pixelSize = px;
            result.lines = laid.lines;
            result.lineHeight = laid.lineHeight;
            return result;
        }
    }
    // Still too long at the smallest size: fill the allowed lines and cut the last one.
    font.setPixelSize(minPx);
    const QFontMetrics fm(font);
    // Now a word may be broken anywhere, so a long word fills the lines instead of overflowing
    // one.
    Laid laid = layOut(text, font, width, maxLines, QTextOption::WrapAtWordBoundaryOrAnywhere);
    result.pixelSize = minPx;
    result.lineHeight = laid.lineHeight;
    // Broken inside words but complete counts as fitted; only text left over is elided.
    result.elided = laid.overflow;
    // last() below needs an entry in both lists.
    if (laid.lines.isEmpty()) {
        laid.lines.append(QString());
        laid.starts.append(0);
    }
    // The last line takes everything left over and ends in an ellipsis.
    if (laid.overflow)
        laid.lines.last() = fm.elidedText(text.mid(laid.starts.last()).trimmed(), Qt::ElideRight, width);
    result.lines = laid.lines;
    return result;
}

void FitLabel::draw(QPainter* p, const QRect& rect, const QString& text, const QFont& base, int maxPx,
                    int minPx, int maxLines, Qt::Alignment alignment) {
    const FitText f = fit(text, base, rect.width(), maxPx, minPx, maxLines);
    QFont font = base;
    font.setPixelSize(f.pixelSize);
    // The painter's pen is left as the caller set it, so that gives the text colour; the font
    // change is undone at the end.
    p->save();
    p->setFont(font);
    int y = rect.top();
    // Without a vertical flag the text starts at the top. For the bottom, QRect::bottom() is top +
    // height - 1, hence the added 1.
    if (alignment & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - f.height()) / 2;
    else if (alignment & Qt::AlignBottom)
        y = rect.bottom() + 1 - f.height();
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    for (const QString& line : f.lines) {
        p->drawText(QRect(rect.left(), y, rect.width(), f.lineHeight), int(horizontal | Qt::AlignVCenter),
                    line);
        y += f.lineHeight;
    }
    p->restore();
}

FitText FitLabel::fitIn(const QString& text, const QFont& base, const QSize& box, int maxPx, int minPx,
                        int maxLines) {
    minPx = std::max(1, std::min(minPx, maxPx));
    QFont font = base;
    // Lines of this size that the box can hold, from 1 up to maxLines: a height of 50 with a line
    // spacing of 20 gives 2.
    const auto linesAt = [&](int px) {
        font.setPixelSize(px);
        return std::clamp(box.height() / std::max(1, QFontMetrics(font).lineSpacing()), 1,
                          std::max(1, maxLines));
    };
    // Lines broken only at blanks: a word cut in two is left for the floor, as a last resort.
    const QString words = text.simplified();
    for (int top = maxPx; top >= minPx; --top) {
        // Same maximum and minimum, so fit() tests this one size with the line count that belongs
        // to it.
        const FitText f = fit(text, base, box.width(), top, top, linesAt(top));
        // fit() does not mark broken words as elided, so the lines are joined by blanks and
        // compared: "Cappuccino" split as "Cappu" and "ccino" gives "Cappu ccino", which differs,
        // and a smaller size is tried.
        if (!f.elided && f.height() <= box.height() && f.lines.join(QLatin1Char(' ')).simplified() == words)
            return f;
    }
    return fit(text, base, box.width(), minPx, minPx, linesAt(minPx));
}

void FitLabel::drawLines(QPainter* p, const QRectF& rect, const FitText& f, const QFont& base,
                         Qt::Alignment horizontal) {
    QFont font = base;
    font.setPixelSize(f.pixelSize);
    p->save();
    p->setFont(font);
    // Centred in the box; a text taller than the box sticks out equally above and below.
    qreal y = rect.top() + (rect.height() - f.height()) / 2;
    for (const QString& line : f.lines) {
        p->drawText(QRectF(rect.left(), y, rect.width(), f.lineHeight), int(horizontal | Qt::AlignVCenter),
                    line);
        y += f.lineHeight;
    }
    p->restore();
}

FitLabel::FitLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth(), and wrapped lines would get the
    // height of one.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FitLabel::setText(const QString& text) {
    m_text = text;
    updateGeometry();
    update();
}

void FitLabel::setPixelSizeRange(int maxPx, int minPx) {
    m_maxPx = maxPx;
    m_minPx = minPx;
    updateGeometry();
    update();
}

void FitLabel::setMaxLines(int lines) {
    m_maxLines = std::max(1, lines);
    updateGeometry();
    update();
}

void FitLabel::setAlignment(Qt::Alignment a) {
    m_alignment = a;
    // Alignment moves the text without changing its size, so a repaint is enough; the text, size
    // range and line limit also need updateGeometry().
    update();
}

void FitLabel::setColor(const QColor& c) {
    m_color = c;
    update();
}

QSize FitLabel::sizeHint() const {
    QFont f = font();
    f.setPixelSize(m_maxPx);
    const QFontMetrics fm(f);
    // The preferred width is the whole text on one line at the largest size; in less room,
    // wrapping and shrinking begin.
    const int w = fm.horizontalAdvance(m_text) + 2;
    return {w, fm.lineSpacing()};
}

QSize FitLabel::minimumSizeHint() const {
    QFont f = font();
    f.setPixelSize(m_minPx);
    return {QFontMetrics(f).horizontalAdvance(QStringLiteral("…")) + 2, QFontMetrics(f).lineSpacing()};
}

int FitLabel::heightForWidth(int w) const {
    // A narrower width can raise the height by adding lines or lower it by forcing a smaller size.
    return std::max(1, fit(m_text, font(), w, m_maxPx, m_minPx, m_maxLines).height());
}

void FitLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An unset colour follows the palette.
    p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    draw(&p, rect(), m_text, font(), m_maxPx, m_minPx, m_maxLines, m_alignment);
}

} // namespace orvia
