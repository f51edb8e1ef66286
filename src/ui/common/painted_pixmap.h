#pragma once

// Icons drawn in code: a transparent square at twice its size, so it stays sharp on dense screens,
// handed to `draw` with antialiasing on and in logical pixels.

#include <QPainter>
#include <QPixmap>
#include <functional>

namespace orvia {

QPixmap paintedPixmap(int size, const std::function<void(QPainter&)>& draw);

} // namespace orvia
