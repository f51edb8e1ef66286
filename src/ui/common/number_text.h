#pragma once

// Text in the display face whose numbers are drawn in the number face (Theme::numberFontFor):
// "12 ÍTEMS", "COBRAR ($ 12.990)". A number is a run of digits with the separators between them, a
// "$" just before it and a "%" just after it. The widgets keep the whole text as their text().

#include <QFont>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>

class QPainter;

namespace orvia {

namespace NumberText {

struct Run {
    QString text;
    bool number = false;
};

QList<Run> runs(const QString& text);
QSizeF size(const QString& text, const QFont& display);
// One line at a common baseline, placed in `rect` by `alignment`; the pen is the caller's.
void draw(QPainter* p, const QRectF& rect, Qt::Alignment alignment, const QString& text,
          const QFont& display);
// As FitLabel::draw (the largest size from maxPx down to minPx at which the text fits in maxLines
// lines), each line drawn as above.
void drawFitted(QPainter* p, const QRect& rect, const QString& text, const QFont& display, int maxPx,
                int minPx, int maxLines, Qt::Alignment alignment);

} // namespace NumberText

class NumberLabel : public QLabel {
    Q_OBJECT
public:
    explicit NumberLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class NumberButton : public QPushButton {
    Q_OBJECT
public:
    explicit NumberButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace orvia
