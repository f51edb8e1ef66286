#include "ui/common/scrolling_content.h"

#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace orvia {

ScrollingContent::ScrollingContent(QWidget* dialog, QWidget* content)
    : QScrollArea(dialog), m_dialog(dialog) {
    setObjectName(QStringLiteral("scrollingContent"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    setWidget(content);
}

int ScrollingContent::contentHeight(int width) const {
    const QWidget* content = widget();
    if (!content)
        return 0;
    // Measured as if the scroll bar were there: wrapped texts then never need the bar to fit, so
    // it does not stay for a few pixels.
    const int narrow = std::max(1, width - verticalScrollBar()->sizeHint().width());
    const int preferred =
        content->hasHeightForWidth() ? content->heightForWidth(narrow) : content->sizeHint().height();
    return std::max(preferred, content->minimumSizeHint().height());
}

void ScrollingContent::setFooter(QWidget* footer) {
    if (m_footer == footer)
        return;
    if (m_footer) {
        m_footer->hide();
        m_footer->deleteLater();
    }
    m_footer = footer;
    if (footer) {
        footer->setParent(m_dialog);
        m_dialog->layout()->addWidget(footer);
        footer->show();
    }
    contentChanged();
}

int ScrollingContent::dialogHeight(int width) const {
    int h = contentHeight(width);
    if (m_footer) {
        const int f = m_footer->hasHeightForWidth() ? m_footer->heightForWidth(width) : -1;
        h += f >= 0 ? f : m_footer->sizeHint().height();
    }
    return h;
}

void ScrollingContent::contentChanged() {
    updateScrollPolicy();
    updateGeometry();
}

void ScrollingContent::resizeEvent(QResizeEvent* e) {
    updateScrollPolicy();
    QScrollArea::resizeEvent(e);
}

// The bar shows only when the content really is taller than the dialog: left to itself the area
// keeps a bar it needed for a moment while the dialog was still being placed.
void ScrollingContent::updateScrollPolicy() {
    setVerticalScrollBarPolicy(contentHeight(width()) > height() ? Qt::ScrollBarAsNeeded
                                                                 : Qt::ScrollBarAlwaysOff);
}

} // namespace orvia
