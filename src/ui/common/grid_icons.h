#pragma once

// Line icons of the product grid, the category sidebar and the product dialogs, drawn in code so
// they take any colour and size and can be painted straight into a tile.

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace orvia {

enum class GridIcon {
    Scanner,  // barcode scanner
    Close,    // cross
    Box,      // box of goods (empty grid)
    FastFood, // picture that cannot be shown
    Sliders,  // product with options
    Scale,    // weighed product
    ChevronRight,
    Edit,
    Cart,
    Check,
    Refresh,
    Checklist,
    RadioOn,
    RadioOff,
    CheckCircle,
    Minus,
    Plus,
};

// Draws the icon into `box` (any size; the drawing keeps a square in its centre).
void paintGridIcon(QPainter& p, GridIcon kind, const QRectF& box, const QColor& color);
QIcon gridIcon(GridIcon kind, const QColor& color, int size = 24);

} // namespace orvia
