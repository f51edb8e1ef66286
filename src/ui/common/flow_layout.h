/*
 * Declares a QLayout whose height depends on its width; placing the items and asking for a height
 * share one routine.
 */
#pragma once

// Lays its items out left to right and wraps onto further lines, like chips in a row.

#include <QLayout>
#include <QList>

namespace orvia {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    // value() gives null past the end, which is how QLayout's callers find the last item.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), true); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Returns the height used, margins included; with testOnly no item is moved.
    int doLayout(const QRect& rect, bool testOnly) const;

    // Owned here until takeAt hands an item to its caller.
    QList<QLayoutItem*> m_items;
    int m_hSpacing;
    int m_vSpacing;
};

} // namespace orvia
