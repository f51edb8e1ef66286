/*
 * Places items in rows and starts a new row when the next item no longer fits. One pass in
 * doLayout serves two purposes: setGeometry runs it to move the items, and the height query runs
 * it in test mode to learn what height a width needs. The size hints are worked out apart from it.
 * The layout owns its items and deletes those it still holds when it goes.
 */
#include "ui/common/flow_layout.h"

#include <QWidget>

namespace orvia {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

// Wide enough for the widest single item, because any item can stand on a line of its own.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // As wide as all items on one line; the height follows the width given.
    int w = 0;
    int h = 0;
    for (const QLayoutItem* item : m_items) {
        w += item->sizeHint().width() + (w > 0 ? m_hSpacing : 0);
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        // Visibility is asked relative to the parent, so items still count while the window itself
        // is not yet shown.
        if (item->widget() && !item->widget()->isVisibleTo(item->widget()->parentWidget()))
            continue;
        const QSize hint = item->sizeHint();
        const int w = std::min(hint.width(), std::max(1, area.width()));
        // The first item of a line never wraps, however wide. QRect::right() is x + width - 1,
        // hence the + 1: in a width of 100 with spacing 8, items of 40 and 52 end at exactly 100
        // and share a line, while 40 and 53 do not.
        if (x > area.x() && x + w > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_vSpacing;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), QSize(w, hint.height())));
        x += w + m_hSpacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace orvia
