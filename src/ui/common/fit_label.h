#pragma once

// Text that shrinks to fit: the largest font size, from the maximum down to the minimum, at which
// the text fits the width in at most maxLines lines; at the minimum it is cut with an ellipsis.

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace orvia {

struct FitText {
    int pixelSize = 0;
    QStringList lines; // as drawn; the last one ends in "…" when elided
    bool elided = false;
    int lineHeight = 0;
    int height() const { return int(lines.size()) * lineHeight; }
};

class FitLabel : public QWidget {
    Q_OBJECT
public:
    explicit FitLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setPixelSizeRange(int maxPx, int minPx);
    int maxPixelSize() const { return m_maxPx; }
    int minPixelSize() const { return m_minPx; }
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    void setAlignment(Qt::Alignment a);
    void setColor(const QColor& c);

    // The outcome at the current width.
    FitText fitted() const { return fit(m_text, font(), width(), m_maxPx, m_minPx, m_maxLines); }
    int fittedPixelSize() const { return fitted().pixelSize; }
    bool isElided() const { return fitted().elided; }

    // For painters that draw text without a widget (list delegates).
    static FitText fit(const QString& text, const QFont& base, int width, int maxPx, int minPx, int maxLines);
    static void draw(QPainter* p, const QRect& rect, const QString& text, const QFont& base, int maxPx,
                     int minPx, int maxLines, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    // As fit, within a box: no more lines than its height holds at a size (one at least), so a
    // name takes a second line only where there is room for it.
    static FitText fitIn(const QString& text, const QFont& base, const QSize& box, int maxPx, int minPx,
                         int maxLines);
    // Draws a fit's lines centred in `rect`, each line placed by `horizontal`.
    static void drawLines(QPainter* p, const QRectF& rect, const FitText& f, const QFont& base,
                          Qt::Alignment horizontal = Qt::AlignHCenter);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_text;
    int m_maxPx = 16;
    int m_minPx = 12;
    int m_maxLines = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor m_color;
};

} // namespace orvia
