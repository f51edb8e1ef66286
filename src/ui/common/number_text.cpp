/*
 * Text is cut into runs of words and numbers, and each run is measured and drawn in its own font
 * along a shared baseline. Measuring and drawing use the same cutting and the same metrics, so a
 * widget sized by size() has room for what draw() paints. drawFitted() adds line breaking and the
 * search for a font size on top of these. The label and the button replace only the text part of
 * their Qt painting.
 */
#include "ui/common/number_text.h"

#include "ui/common/fit_label.h"
#include "ui/common/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace orvia {

namespace NumberText {

namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char(':');
}

// Where the number starting at `i` ends, or `i` when none starts there.
qsizetype numberEnd(const QString& text, qsizetype i) {
    // `i` must lie inside the text. For "$ 12.990)" from 0, the "$" and its space are passed, the
    // dot is kept because a digit follows, and the result is 8, just before the bracket.
    const qsizetype n = text.size();
    qsizetype j = i;
    if (text.at(j) == QLatin1Char('$')) {
        ++j;
        if (j < n && text.at(j) == QLatin1Char(' '))
            ++j;
        // A "$" with no digit after it, or with two spaces between, stays with the words.
        if (j >= n || !text.at(j).isDigit())
            return i;
    }
    if (!text.at(j).isDigit())
        return i;
    while (j < n) {
        if (text.at(j).isDigit())
            ++j;
        else if (isSeparator(text.at(j)) && j + 1 < n && text.at(j + 1).isDigit())
            j += 2;
        else
            break;
    }
    // Only a "%" touching the digits belongs to the number: "50 %" leaves it to the words.
    if (j < n && text.at(j) == QLatin1Char('%'))
        ++j;
    return j;
}

// The order of the fields matters: the two metrics are built from the fonts declared above them.
struct Metrics {
    QFont display;
    QFont number;
    QFontMetricsF dfm;
    QFontMetricsF nfm;
    explicit Metrics(const QFont& d)
        : display(d), number(Theme::numberFontFor(d)), dfm(display), nfm(number) {}
    // Taking the larger of both faces keeps height and baseline the same whether or not a text
    // contains numbers, so neighbouring labels line up.
    qreal ascent() const { return std::max(dfm.ascent(), nfm.ascent()); }
    qreal descent() const { return std::max(dfm.descent(), nfm.descent()); }
    qreal width(const Run& r) const { return (r.number ? nfm : dfm).horizontalAdvance(r.text); }
};

} // namespace

// "12 ÍTEMS" gives the number "12" and the words " ÍTEMS". Joined together the runs restore the
// text exactly, spaces included; an empty text gives no runs. Two number runs can be neighbours,
// as in "5%3".
QList<Run> runs(const QString& text) {
    QList<Run> out;
    QString words;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype end = numberEnd(text, i);
        if (end == i) {
            words += text.at(i++);
            continue;
        }
        if (!words.isEmpty())
            out.append({words, false});
        words.clear();
        out.append({text.mid(i, end - i), true});
        i = end;
    }
    if (!words.isEmpty())
        out.append({words, false});
    return out;
}

// An empty text has no width but still a full line's height.
QSizeF size(const QString& text, const QFont& display) {
    const Metrics m(display);
    qreal w = 0;
    for (const Run& r : runs(text))
        w += m.width(r);
    return {w, m.ascent() + m.descent()};
}

void draw(QPainter* p, const QRectF& rect, Qt::Alignment alignment, const QString& text,
          const QFont& display) {
    const Metrics m(display);
    const QList<Run> parts = runs(text);
    qreal w = 0;
    for (const Run& r : parts)
        w += m.width(r);
    const qreal h = m.ascent() + m.descent();
    qreal x = rect.left();
    // Without a horizontal flag the text starts at the left. Text wider than the rectangle is
    // neither cut nor shortened here; when centred it sticks out equally on both sides.
    if (alignment & Qt::AlignRight)
        x = rect.right() - w;
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - w) / 2;
    // Centred unless the top or bottom is asked for, so an alignment with no vertical flag is
    // centred too.
    qreal top = rect.top() + (rect.height() - h) / 2;
    if (alignment & Qt::AlignTop)
        top = rect.top();
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - h;
    const qreal baseline = top + m.ascent();
    // Only the font changes in between, and the caller gets its own back.
    p->save();
    for (const Run& r : parts) {
        p->setFont(r.number ? m.number : m.display);
        p->drawText(QPointF(x, baseline), r.text);
        x += m.width(r);
    }
    p->restore();
}

void drawFitted(QPainter* p, const QRect& rect, const QString& text, const QFont& display, int maxPx,
                int minPx, int maxLines, Qt::Alignment alignment) {
    // The lines are found in the display face; a size at which a line's numbers make it wider than
    // the room in the number face is passed over for a smaller one.
    FitText f;
    QFont font = display;
    // Each round lowers the largest size allowed and lets the lines be broken afresh. At minPx the
    // result is accepted even if a line is still too wide, which also ends the loop.
    for (int top = maxPx;; --top) {
        f = FitLabel::fit(text, display, rect.width(), top, minPx, maxLines);
        font.setPixelSize(f.pixelSize);
        const bool wide = std::any_of(f.lines.cbegin(), f.lines.cend(), [&](const QString& line) {
            // Half a pixel of excess is tolerated, so fractional advances do not cost a whole font
            // size.
            return size(line, font).width() > rect.width() + 0.5;
        });
        if (!wide || top <= minPx)
            break;
    }
    qreal y = rect.top();
    // The digit is only a sample: size() takes its height from both faces, so a number face taller
    // than the fitted line widens the spacing.
    const qreal lineHeight = std::max<qreal>(f.lineHeight, size(QStringLiteral("0"), font).height());
    const qreal whole = lineHeight * qreal(f.lines.size());
    if (alignment & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - whole) / 2;
    else if (alignment & Qt::AlignBottom)
        y = rect.bottom() + 1 - whole;
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    for (const QString& line : f.lines) {
        draw(p, QRectF(rect.left(), y, rect.width(), lineHeight), horizontal | Qt::AlignVCenter, line, font);
        y += lineHeight;
    }
}

} // namespace NumberText

NumberLabel::NumberLabel(QWidget* parent) : QLabel(parent) {
    // The label is measured and drawn from its raw text(), so markup must not be interpreted by
    // QLabel either.
    setTextFormat(Qt::PlainText);
}

QSize NumberLabel::sizeHint() const {
    const QSizeF s = NumberText::size(text(), font());
    const QMargins m = contentsMargins();
    const int pad = 2 * margin();
    // Rounded up so that a fraction of a pixel does not cut the last character.
    return {int(std::ceil(s.width())) + m.left() + m.right() + pad,
            std::max(int(std::ceil(s.height())) + m.top() + m.bottom() + pad, QLabel::sizeHint().height())};
}

// The text is drawn on one line without wrapping or eliding, so the hint is also the smallest
// useful size.
QSize NumberLabel::minimumSizeHint() const {
    return sizeHint();
}

void NumberLabel::paintEvent(QPaintEvent* e) {
    // QLabel's own painting is bypassed, as it would draw the text a second time; only the frame
    // is wanted.
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    QRectF area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // draw() knows only physical sides, so a leading alignment is first turned into left or right
    // for the layout direction.
    NumberText::draw(&p, area, QStyle::visualAlignment(layoutDirection(), alignment()), text(), font());
}

NumberButton::NumberButton(QWidget* parent) : QPushButton(parent) {}

QSize NumberButton::sizeHint() const {
    const QSize base = QPushButton::sizeHint();
    const int plain = fontMetrics().horizontalAdvance(text());
    const int mixed = int(std::ceil(NumberText::size(text(), font()).width()));
    // The base hint already holds the style's padding around the plain text, so only the
    // difference is added: 80 plain and 92 mixed widen it by 12. Narrower numbers do not shrink
    // it.
    return {base.width() + std::max(0, mixed - plain), base.height()};
}

void NumberButton::paintEvent(QPaintEvent*) {
    // The style draws the button without its label; the label follows with its numbers in their face.
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString label = option.text;
    const QIcon icon = option.icon;
    const QSize iconSize = option.iconSize;
    // Text and icon are saved above and then emptied, or the style would paint them under ours.
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);
    const QRect inside = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QSizeF textSize = NumberText::size(label, font());
    const int gap = icon.isNull() || label.isEmpty() ? 0 : 4;
    const qreal iconWidth = icon.isNull() ? 0 : iconSize.width();
    // Icon, gap and text are centred as one block; the gap exists only when both are present.
    const qreal whole = iconWidth + gap + textSize.width();
    qreal x = inside.left() + (inside.width() - whole) / 2;
    if (!icon.isNull()) {
        const QRect at(int(std::round(x)), inside.top() + (inside.height() - iconSize.height()) / 2,
                       iconSize.width(), iconSize.height());
        icon.paint(&p, at, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += iconWidth + gap;
    }
    // draw() uses the painter's current pen, so the colour has to be set here.
    p.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    NumberText::draw(&p, QRectF(x, inside.top(), textSize.width() + 1, inside.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label, font());
}

} // namespace orvia
