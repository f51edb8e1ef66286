#pragma once

#include <QColor>
#include <QIcon>

namespace orvia {

enum class MesasIcon {
    Table,     // a table with its chairs
    Map,       // the free plan view
    Grid,      // the compact grid view
    Move,      // move mode
    Add,       // new table / zone
    Refresh,   // reload the room
    Deck,      // a zone
    Dashboard, // all tables
    Place,     // the sidebar's heading
    ChevronLeft,
    ChevronRight,
    Trash,
    People,
    Key,
    Swap,
    Check,
    Layers, // no zones yet
    Edit,
    Restaurant,
    Note,
    ZoomIn,
    ZoomOut,
};

QIcon mesasIcon(MesasIcon kind, const QColor& color, int size = 24);

} // namespace orvia
