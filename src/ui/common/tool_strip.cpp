/*
 * Puts a row of tools in a scroll area that moves only sideways. After a resize or a call to
 * fitTools(), showRightEnd() brings the scroll range up to date and jumps to its maximum.
 */
#include "ui/common/tool_strip.h"

#include <QScrollBar>
#include <QScroller>
#include <QWheelEvent>

#include <cstdlib>

namespace orvia {

ToolStrip::ToolStrip(QWidget* tools, QWidget* parent) : QScrollArea(parent) {
    // The scroll area must not stretch or squeeze the tools; fitTools() sets their size instead.
    setWidgetResizable(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:horizontal { height: 4px; }"));
    setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // The scroll area takes ownership of the tools.
    setWidget(tools);
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);
}

void ToolStrip::fitTools() {
    QWidget* tools = widget();
    // Marks the size each tool reported earlier as outdated, so that adjustSize() measures anew.
    for (QWidget* tool : tools->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        tool->updateGeometry();
    tools->adjustSize();
    showRightEnd();
}

void ToolStrip::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    showRightEnd();
}

void ToolStrip::showRightEnd() {
    // The range follows the content's new size only once the scroll area has looked at it.
    QEvent relayout(QEvent::LayoutRequest);
    QScrollArea::event(&relayout);
    horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
}

int ToolStrip::toolsWidth() const {
    return widget()->sizeHint().width();
}

bool ToolStrip::viewportEvent(QEvent* e) {
    // The row has no height to scroll: an upright wheel turn moves it sideways.
    if (e->type() == QEvent::Wheel) {
        const QPoint d = static_cast<QWheelEvent*>(e)->angleDelta();
        // The axis that turned further wins. A usual notch towards the user is -120 and moves the
        // row 60 pixels to the right.
        const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - step / 2);
        e->accept();
        return true;
    }
    return QScrollArea::viewportEvent(e);
}

} // namespace orvia
