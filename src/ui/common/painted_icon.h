#pragma once

// An icon drawn by code on a 24x24 grid, at the given size and at twice that for sharp screens.

#include <QIcon>
#include <functional>

class QPainter;

namespace orvia {

QIcon paintedIcon(int size, const std::function<void(QPainter&)>& draw24);

} // namespace orvia
