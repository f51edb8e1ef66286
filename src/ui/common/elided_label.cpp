/*
 * Lets a label shrink below its text: the minimum width drops to one ellipsis, and painting cuts
 * the text to the current width on each call, so nothing is stored that could go stale.
 */
#include "ui/common/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace orvia {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* e) {
    // Calls QFrame's painting, not QLabel's, which would draw the whole text under the cut one.
    QFrame::paintEvent(e);
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

} // namespace orvia
